#pragma once
// "Запись в CSV…": every value shown on the digits as one line of a CSV file,
// written through to the system as it is shown, so that a crash or a killed
// program leaves every line that was on the screen.

#include <QDateTime>
#include <QFile>
#include <QString>
#include <cstdint>
#include <stdexcept>

namespace orlenta {

class ERecordingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TReadingsRecorder {
 public:
  // What a line holds: the readings page's values, or those of every meter of a
  // line, with the meter's address.
  enum class TColumns { Readings, Line };

  // Creates the file (an existing one is replaced) and writes the header. A
  // file that cannot be created throws "Cannot create file <name>." with the
  // system's reason; recording then has not started.
  void Start(const QString &file_name, TColumns columns = TColumns::Readings);
  void Stop();
  bool Recording() const { return file_.isOpen(); }
  QString FileName() const { return file_.fileName(); }

  // One line, of a value taken at this time. A line the system refuses (a full disk, a pulled stick) stops the
  // recording and throws, so that the user hears of it once.
  void Record(const QDateTime &at, std::uint8_t param, std::uint8_t dp, std::uint8_t unit, double value);
  // The same for a file of a line's meters: the value of this meter, taken at this time.
  void RecordMeter(const QDateTime &at, std::uint16_t address, std::uint8_t param, std::uint8_t dp,
                   std::uint8_t unit, double value);

 private:
  void Write(const std::string &line);

  QFile file_;
};

}  // namespace orlenta
