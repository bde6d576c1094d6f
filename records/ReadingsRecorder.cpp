/*
 * Writes values to a CSV file line by line. Start closes an earlier recording, creates the file
 * and puts the header down; Record and RecordMeter format a value and do nothing while no file is
 * open. Every line passes through Write, and the open state of file_ is the only recording flag.
 */
#include "records/ReadingsRecorder.h"

#include <QDateTime>

#include "protocol/units.h"
#include "device/ValueCsv.h"

namespace orlenta {

void TReadingsRecorder::Start(const QString &file_name, TColumns columns) {
  Stop();
  file_.setFileName(file_name);
  // Unbuffered: each line goes to the system as it is written, nothing waits in
  // ours.
  if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
    const QString reason = file_.errorString();
    throw ERecordingError(("Cannot create file " + file_name + ".\n" + reason).toStdString());
  }
  Write(columns == TColumns::Line ? kLineValueCsvHeader : kValueCsvHeader);
}

void TReadingsRecorder::Stop() {
  if (file_.isOpen()) file_.close();
}

void TReadingsRecorder::Record(const QDateTime &at, std::uint8_t param, std::uint8_t dp, std::uint8_t unit,
                               double value) {
  if (!Recording()) return;
  Write(ValueCsvLine(at, param, dp, value, UnitLabel(unit)));
}

void TReadingsRecorder::RecordMeter(const QDateTime &at, std::uint16_t address, std::uint8_t param, std::uint8_t dp,
                                    std::uint8_t unit, double value) {
  if (!Recording()) return;
  Write(LineValueCsvLine(at, address, param, dp, value, UnitLabel(unit)));
}

// On a short write the error text and the name are copied before close(), which clears the error
// text. The file is closed before the throw, so later Record calls return quietly.
void TReadingsRecorder::Write(const std::string &line) {
  const std::string text = line + '\n';
  if (file_.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size())) return;
  const QString reason = file_.errorString();
  const QString name = file_.fileName();
  file_.close();
  throw ERecordingError(("Cannot write file " + name + ".\n" + reason).toStdString());
}

}  // namespace orlenta
