// Program entry: the main window, then the hidden port dialog, then the event loop.
#include <functional>

#include "app/Application.h"
#include "app/Unit1.h"
#include "app/main.h"

int main(int argc, char** argv) {
  orlenta::TApplication app(argc, argv);
  orlenta::TApplication::setApplicationName(QStringLiteral("orlenta"));
  orlenta::Tz z;
  orlenta::TForm1 Form1(std::bind_front(&orlenta::Tz::ApplyPort, &z), &z);
  z.SetForm1(&Form1);
  z.show();
  return orlenta::TApplication::exec();
}
