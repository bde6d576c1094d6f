#include "settings/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "link/PortTable.h"
#include "settings/LineMeters.h"
#include "protocol/convert.h"

namespace orlenta {

void TSettingsFile::Load(TSettings& settings, TPortTable& ports) {
  doc_.Load(file_name_);
  main_ = FirstChild(doc_.DocumentElement(), "Main");
  if (!main_) throw ESettingsError(file_name_.toStdString() + ": the root element holds no element Main");
  ReadPortsTable(doc_, ports);
  settings.MonitorPlace = ReadWindowPlace(doc_, kMonitorElement);
  settings.LineMeters = ReadLineMeters(doc_);
  settings.PortNum = StrToInt(AttributeText(main_, "Port"));
  settings.BaudRate = StrToInt(AttributeText(main_, "Baud"));
  settings.PollPause = StrToInt(AttributeText(main_, "Pause"));
}

void ReadPortsTable(const TSettingsDocument& doc, TPortTable& ports) {
  for (pugi::xml_node port : FirstChild(doc.DocumentElement(), "Ports").children("Port")) {
    const std::string device = AttributeText(port, "Device");
    try {
      const std::int32_t number = StrToInt(AttributeText(port, "Number"));
      if (number > 0 && number <= 0xFFFF && !device.empty()) ports.Map(number, QString::fromStdString(device));
    } catch (const EConvertError&) {
    }
  }
}

void TSettingsFile::Save(TSettings& settings, std::int32_t port_in_use, std::int32_t baud_in_use,
                         const RetryQuestion& retry) {
  // Start-up found nothing to write into. A file that is there but was not usable
  // is kept beside the new one, so nothing the user had is lost.
  const bool keep_old_file = !main_ && QFile::exists(file_name_);
  if (!main_) {
    StartFreshDocument();
    // Zeros would make a file that opens no port at the next start: the settings were
    // never loaded, so write what the port component really uses.
    if (settings.PortNum == 0) settings.PortNum = port_in_use;
    if (settings.BaudRate == 0) settings.BaudRate = baud_in_use;
  }
  SetAttribute(main_, "Port", IntToStr(settings.PortNum));
  SetAttribute(main_, "Baud", IntToStr(settings.BaudRate));
  SetAttribute(main_, "Pause", IntToStr(settings.PollPause));
  if (settings.MonitorPlace) WriteWindowPlace(doc_, kMonitorElement, *settings.MonitorPlace);
  if (settings.LineMetersUsed) WriteLineMeters(doc_, settings.LineMeters.value_or(std::vector<std::uint16_t>{}));
  WriteWithRetry(!keep_old_file, retry);
}

void TSettingsFile::StartFreshDocument() {
  doc_.Xml().reset();
  pugi::xml_node declaration = doc_.Xml().append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  main_ = doc_.Xml().append_child("Orlenta").append_child("Main");
}

void TSettingsFile::WriteWithRetry(bool backed_up, const RetryQuestion& retry) {
  for (;;) {
    try {
      // Before the backup: a device named like the file is neither copied nor replaced.
      CheckReplaceable(file_name_);
      // The user's configuration folder is made by the first save.
      QDir().mkpath(QFileInfo(file_name_).absolutePath());
      if (!backed_up) {
        const QString backup = file_name_ + QStringLiteral(".bak");
        QFile::remove(backup);
        if (!QFile::copy(file_name_, backup)) throw ESettingsError("Cannot create file " + backup.toStdString());
        backed_up = true;
      }
      doc_.Save(file_name_);
      return;
    } catch (const ESettingsError& e) {
      if (!retry || !retry(QString::fromUtf8(e.what()))) return;
    }
  }
}

}  // namespace orlenta
