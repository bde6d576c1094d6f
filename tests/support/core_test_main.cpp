// GoogleTest main for tests of the parts without widgets: a QCoreApplication, which
// needs no display, so that nothing under test can reach for a window.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
