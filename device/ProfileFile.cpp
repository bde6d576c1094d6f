/*
 * Moves a profile between disk and memory and reports each failure as an EProfileError with no
 * field. Reading returns raw bytes, left for ProfileFromJson to check.
 */
#include "device/ProfileFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace orlenta {
namespace {

// No profile comes near this; anything larger is not one.
constexpr qint64 kMaxProfileBytes = 1 << 20;

[[noreturn]] void Fail(const std::string& message) { throw EProfileError(message); }

}  // namespace

QByteArray ReadProfileFile(const QString& name) {
  const QFileInfo info(name);
  if (!info.exists()) Fail("Cannot open file " + name.toStdString() + ": it does not exist");
  if (!info.isFile()) Fail("Cannot open file " + name.toStdString() + ": not a regular file");
  if (info.size() > kMaxProfileBytes) Fail("profile " + name.toStdString() + ": too large to be a profile");
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) Fail("Cannot open file " + name.toStdString());
  // The read is bounded as well, since the file can grow after its size was taken.
  return file.read(kMaxProfileBytes + 1);
}

void SaveProfileFile(const QString& name, const TProfile& profile) {
  QSaveFile file(name);
  if (!file.open(QIODevice::WriteOnly)) Fail("Cannot create file " + name.toStdString());
  file.write(ProfileToJson(profile));
  // A failed write also makes commit fail, so this one test covers both, and a file already there
  // keeps its contents.
  if (!file.commit()) Fail("Cannot create file " + name.toStdString());
}

}  // namespace orlenta
