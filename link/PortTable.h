#pragma once
// Which device a COM number opens.

#include <QString>
#include <map>

namespace orlenta {

class TPortTable {
 public:
  // The platform's own name for COMn: "COMn" on Windows, /dev/ttyS(n-1) elsewhere.
  static QString DefaultDevice(int number);

  // COMn opens device from now on (cfg.xml's Ports table, or a choice in the port prompt).
  void Map(int number, const QString& device);
  QString DeviceFor(int number) const;
  // The COM number that opens device, or 0 when none does.
  int NumberFor(const QString& device) const;
  // The lowest number with no entry of its own whose platform device does not exist.
  int FreeNumber() const;
  const std::map<int, QString>& Entries() const { return entries_; }

 private:
  std::map<int, QString> entries_;
};

}  // namespace orlenta
