#include "link/PortTable.h"

#include <QFileInfo>

namespace orlenta {
namespace {

// Links such as /dev/serial/by-id/... name the same device as their target.
QString Canonical(const QString& device) {
  const QString resolved = QFileInfo(device).canonicalFilePath();
  return resolved.isEmpty() ? device : resolved;
}

}  // namespace

QString TPortTable::DefaultDevice(int number) {
#ifdef Q_OS_WIN
  return QStringLiteral("COM%1").arg(number);
#else
  return QStringLiteral("/dev/ttyS%1").arg(number - 1);
#endif
}

void TPortTable::Map(int number, const QString& device) { entries_[number] = device; }

QString TPortTable::DeviceFor(int number) const {
  const auto it = entries_.find(number);
  return it != entries_.end() ? it->second : DefaultDevice(number);
}

int TPortTable::NumberFor(const QString& device) const {
  const QString wanted = Canonical(device);
  for (const auto& [number, mapped] : entries_)
    if (mapped == device || Canonical(mapped) == wanted) return number;
  for (int number = 1; number <= 256; ++number) {
    if (entries_.count(number)) continue;
    const QString platform = DefaultDevice(number);
    if (platform == device || (QFileInfo::exists(platform) && Canonical(platform) == wanted)) return number;
  }
  return 0;
}

int TPortTable::FreeNumber() const {
  int number = 1;
  while (entries_.count(number) || QFileInfo::exists(DefaultDevice(number))) ++number;
  return number;
}

}  // namespace orlenta
