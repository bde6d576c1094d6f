#include "link/PortErrors.h"

#include <QFileInfo>
#include <QSerialPort>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orlenta {
namespace {

#ifdef Q_OS_UNIX
QString OwningGroup(const QString& device) {
  struct stat st {};
  if (::stat(QFile::encodeName(device).constData(), &st) != 0) return {};
  const group* g = ::getgrgid(st.st_gid);
  return g ? QString::fromLocal8Bit(g->gr_name) : QString::number(st.st_gid);
}

bool MayReadAndWrite(const QString& device) {
  return ::access(QFile::encodeName(device).constData(), R_OK | W_OK) == 0;
}
#else
QString OwningGroup(const QString&) { return {}; }
bool MayReadAndWrite(const QString&) { return true; }
#endif

}  // namespace

TOpenProblem ClassifyOpenFailure(const QString& device, int serial_port_error, const QString& detail) {
  switch (serial_port_error) {
    case QSerialPort::DeviceNotFoundError:
      return {TOpenFailure::Missing, {}, detail};
    case QSerialPort::PermissionError:
      // Qt says "permission" both for a device locked by another program and for one
      // the user may not open; only the latter is cured by a group membership.
      if (QFileInfo::exists(device) && !MayReadAndWrite(device))
        return {TOpenFailure::NoPermission, OwningGroup(device), detail};
      return {TOpenFailure::Busy, {}, detail};
    case QSerialPort::OpenError:
      return {TOpenFailure::Busy, {}, detail};
    default:
      return {TOpenFailure::Other, {}, detail};
  }
}

QString OpenErrorText(std::optional<std::uint16_t> com_number, const QString& device, const TOpenProblem& problem) {
  const QString head = com_number ? QStringLiteral("Cannot open serial port COM%1 (%2): ").arg(*com_number).arg(device)
                                  : QStringLiteral("Cannot open serial port %1: ").arg(device);
  switch (problem.Kind) {
    case TOpenFailure::Missing:
      if (!com_number)
        return head + QStringLiteral("the device does not exist. Check that the converter is plugged in.");
      return head + QStringLiteral("the device does not exist. Check that the converter is plugged in, "
                                   "or map the COM number to its device in the Ports table of cfg.xml.");
    case TOpenFailure::Busy:
      return head + QStringLiteral("the port is in use by another program.");
    case TOpenFailure::NoPermission: {
      const QString group = problem.Group.isEmpty() ? QStringLiteral("dialout") : problem.Group;
      return head + QStringLiteral("permission denied. The user must be a member of the group '%1' that owns "
                                   "the device (sudo usermod -aG %1 $USER, then log in again).")
                        .arg(group);
    }
    case TOpenFailure::Other:
      break;
  }
  return head + (problem.Detail.isEmpty() ? QStringLiteral("unknown error.") : problem.Detail);
}

}  // namespace orlenta
