#include "link/SerialTransport.h"

#include <QFile>
#include <QSerialPort>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/ioctl.h>
#include <time.h>
#endif

#include "link/Rs485.h"
#include "protocol/wire_time.h"

namespace orlenta {

#ifdef Q_OS_LINUX
constexpr bool kReadsItself = true;
#else
constexpr bool kReadsItself = false;
#endif

TSerialTransport::TSerialTransport(TClock& clock, QObject* parent)
    : TTransport(parent), clock_(clock), port_(new QSerialPort(this)), deaf_until_(clock) {
  connect(&deaf_until_, &TFineTimer::timeout, this, &TSerialTransport::Listen);
  connect(port_, &QSerialPort::bytesWritten, this, &TSerialTransport::OnBytesWritten);
  connect(port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) { OnError(e); });
  if (!kReadsItself) {
    connect(port_, &QSerialPort::readyRead, this, [this] {
      received_ += port_->readAll();
      if (!received_.isEmpty()) emit Readable();
    });
  }
}

TSerialTransport::~TSerialTransport() { Close(); }

bool TSerialTransport::IsOpen() const { return port_->isOpen(); }

void TSerialTransport::Open(const QString& device, std::int32_t baud, bool rs485) {
  if (IsOpen()) return;
  port_->setPortName(device);
  // Reading itself, the transport leaves Qt's port to write: opened for reading too, Qt
  // would read every byte that comes before the transport could.
  if (!port_->open(kReadsItself ? QIODevice::WriteOnly : QIODevice::ReadWrite))
    throw ETransportOpenFailed(ClassifyOpenFailure(device, port_->error(), port_->errorString()));
  const bool configured = port_->setBaudRate(baud) && port_->setDataBits(QSerialPort::Data8) &&
                          port_->setParity(QSerialPort::NoParity) && port_->setStopBits(QSerialPort::OneStop) &&
                          port_->setFlowControl(QSerialPort::NoFlowControl);
  if (!configured) {
    const QString reason = port_->errorString();
    port_->close();
    throw EComPortError(
        QStringLiteral("Cannot set up %1 for %2 Bd, 8N1: %3").arg(device).arg(baud).arg(reason).toStdString());
  }
#ifdef Q_OS_UNIX
  const int descriptor = port_->handle();
#else
  const int descriptor = -1;  // the mode is Linux's alone
#endif
  if (std::string why; rs485 && !EnableKernelRs485(descriptor, why)) {
    port_->close();
    throw EComPortError(
        QStringLiteral("Cannot switch %1 to RS-485 mode: %2").arg(device, QString::fromStdString(why)).toStdString());
  }
  // The converter may draw its power from these lines. A pseudo-terminal has neither
  // and refuses them, which must not make opening fail.
  port_->setDataTerminalReady(true);
  port_->setRequestToSend(true);
  port_->clearError();
  device_ = device;
  baud_ = baud;
  if (kReadsItself) {
    try {
      OpenReader(device);
    } catch (...) {
      port_->close();
      throw;
    }
  }
}

#ifdef Q_OS_LINUX
void TSerialTransport::OpenReader(const QString& device) {
  // Qt keeps others from opening the device while it has it open (TIOCEXCL): lifted for
  // the moment of this open, then set again.
  const int writer = port_->handle();
  const bool exclusive = ::ioctl(writer, TIOCNXCL) == 0;
  reader_ = ::open(QFile::encodeName(device).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  const int open_error = errno;
  if (exclusive) ::ioctl(writer, TIOCEXCL);
  if (reader_ < 0) {
    const TOpenFailure kind = open_error == ENOENT  ? TOpenFailure::Missing
                              : open_error == EBUSY ? TOpenFailure::Busy
                              : open_error == EACCES ? TOpenFailure::NoPermission
                                                     : TOpenFailure::Other;
    throw ETransportOpenFailed({kind, {}, QString::fromLocal8Bit(std::strerror(open_error))});
  }
  read_watch_ = new QSocketNotifier(static_cast<qintptr>(reader_), QSocketNotifier::Read, this);
  connect(read_watch_, &QSocketNotifier::activated, this, &TSerialTransport::ReadLine);
}
#else
void TSerialTransport::OpenReader(const QString&) {}
#endif

void TSerialTransport::CloseReader() {
  delete read_watch_;  // before its descriptor goes
  read_watch_ = nullptr;
#ifdef Q_OS_UNIX
  if (reader_ >= 0) ::close(reader_);
#endif
  reader_ = -1;
}

void TSerialTransport::Close() {
  deaf_until_.stop();
  CloseReader();
  if (port_->isOpen()) port_->close();
  received_.clear();
}

void TSerialTransport::SetBaud(std::int32_t baud) {
  baud_ = baud;
  if (IsOpen() && !port_->setBaudRate(baud))
    throw EComPortError(
        QStringLiteral("Cannot set %1 Bd on %2: %3").arg(baud).arg(device_, port_->errorString()).toStdString());
}

void TSerialTransport::DiscardInput() {
  // The system's queue is the device's, whichever descriptor reads it.
  port_->clear(QSerialPort::Input);
  received_.clear();
}

void TSerialTransport::DiscardOutput() {
  if (IsOpen()) port_->clear(QSerialPort::Output);
}

QByteArray TSerialTransport::TakeReceived() { return std::exchange(received_, {}); }

#ifdef Q_OS_UNIX
namespace {

bool HungUp(int descriptor) {
  pollfd line{descriptor, POLLIN, 0};
  return ::poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLERR)) != 0;
}

}  // namespace
#endif

void TSerialTransport::ReadLine() {
#ifdef Q_OS_UNIX
  char buffer[4096];
  bool came = false;
  for (;;) {
    const ssize_t n = ::read(reader_, buffer, sizeof buffer);
    if (n > 0) {
      received_.append(buffer, static_cast<qsizetype>(n));
      came = true;
      if (static_cast<std::size_t>(n) < sizeof buffer) break;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if ((n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) || (n == 0 && !HungUp(reader_))) {
      // Nothing more; a read of nothing is also what a line emptied meanwhile gives.
      break;
    } else {
      // A converter pulled out reads EIO, a pseudo-terminal whose other end closed
      // reads nothing and reports a hang-up: the line is gone either way.
      if (came) emit Readable();
      GoneAway();
      return;
    }
  }
  if (came) emit Readable();
#endif
}

void TSerialTransport::Write(const std::uint8_t* data, std::size_t len) {
#ifdef Q_OS_UNIX
  // When nothing of an earlier write still waits in Qt's buffer, the bytes go straight
  // to the system: Qt's way, through its buffer and a write notifier, keeps the line
  // waiting some tens of microseconds more. What the system does not take at once (a
  // full driver buffer) waits in Qt's buffer, after these bytes, until there is room;
  // pushing it now would only fail.
  if (port_->bytesToWrite() == 0) {
    const std::size_t taken = WriteToSystem(data, len);
    if (taken > 0) last_written_us_ = clock_.NowUs();
    if (taken < len) QueueInQt(data + taken, len - taken);
    return;
  }
#endif
  QueueInQt(data, len);
  // Handed to the system now, not when the event loop next looks at the port: a repaint
  // asked for by the reply before may come first, and the line would wait for it.
  port_->flush();
}

void TSerialTransport::QueueInQt(const std::uint8_t* data, std::size_t len) {
  const auto written = port_->write(reinterpret_cast<const char*>(data), static_cast<qint64>(len));
  if (written != static_cast<qint64>(len)) FailWrite(port_->errorString());
}

void TSerialTransport::FailWrite(const QString& reason) const {
  throw EComPortError(QStringLiteral("Cannot write to %1: %2").arg(device_, reason).toStdString());
}

#ifdef Q_OS_UNIX
std::size_t TSerialTransport::WriteToSystem(const std::uint8_t* data, std::size_t len) {
  std::size_t taken = 0;
  while (taken < len) {
    const ssize_t n = ::write(port_->handle(), data + taken, len - taken);
    if (n > 0) {
      taken += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      FailWrite(QString::fromLocal8Bit(std::strerror(errno)));
    } else {
      break;  // the driver's buffer is full: Qt writes the rest when there is room
    }
  }
  return taken;
}
#else
std::size_t TSerialTransport::WriteToSystem(const std::uint8_t*, std::size_t) { return 0; }
#endif

namespace {

// The last bytes of a wait are heard one by one: the wait may end some tens of
// microseconds late, and at least this much of the line's time is left to make up for it.
std::chrono::nanoseconds Tail(std::int32_t baud) {
  constexpr std::chrono::microseconds kLateWake{300};
  return std::max<std::chrono::nanoseconds>(WireTime(2, baud), kLateWake);
}

}  // namespace

void TSerialTransport::ExpectMore(std::size_t count) {
  // Waking for each byte of a reply that comes at the line's rate costs more than the
  // work it brings: the watch on the line is paused until all but the last few have had
  // time to come, those are taken in one read, and the last ones are heard as they
  // come, so that the reply's end is seen as soon as it is there. A shorter wait saves
  // no wake.
  constexpr std::chrono::microseconds kShortestWait{200};
  using std::chrono::nanoseconds;
  const nanoseconds wait = std::min<nanoseconds>(WireTime(count, baud_) - Tail(baud_), kLongestDeafWait);
  if (count == 0 || wait < kShortestWait || !read_watch_ || !IsOpen()) {
    Listen();
    return;
  }
  read_watch_->setEnabled(false);
  deaf_until_.StartFor(wait);
}

void TSerialTransport::Listen() {
  deaf_until_.stop();
  // Enabled again, the watch reports at once whatever came meanwhile.
  if (read_watch_ && IsOpen() && !read_watch_->isEnabled()) read_watch_->setEnabled(true);
}

bool TSerialTransport::Listening() const { return !deaf_until_.isActive(); }

#ifdef Q_OS_LINUX
namespace {

timespec AsTimespec(std::chrono::nanoseconds span) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span);
  return {static_cast<time_t>(seconds.count()), static_cast<long>((span - seconds).count())};
}

}  // namespace

std::size_t TSerialTransport::TakeDueSoon(std::size_t count, QByteArray& into) {
  // Rather than go back to the event loop, which would wake for each of the last bytes
  // at a cost far above the line's pace, the rest of a reply due very soon is waited
  // for here, until it is in or a little longer than its wire time has passed.
  using namespace std::chrono;
  const nanoseconds due = WireTime(count, baud_);
  if (count == 0 || due > kLongestWaitInPlace || reader_ < 0 || !Listening()) return 0;
  const nanoseconds tail = Tail(baud_);
  const auto start = steady_clock::now();
  // A device slower than its line gets this much more, then the event loop hears the rest.
  const auto give_up = start + due + tail;
  if (due > tail) std::this_thread::sleep_until(start + due - tail);
  std::size_t taken = 0;
  char buffer[256];
  while (taken < count) {
    const auto now = steady_clock::now();
    if (now >= give_up) break;
    pollfd line{reader_, POLLIN, 0};
    const timespec left = AsTimespec(give_up - now);
    const int ready = ::ppoll(&line, 1, &left, nullptr);
    if (ready < 0 && errno == EINTR) continue;
    // A line that fails or hangs up is left to the watch on the line, which reports it;
    // so is nothing at all.
    if (ready <= 0 || (line.revents & POLLIN) == 0) break;
    const ssize_t n = ::read(line.fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    taken += static_cast<std::size_t>(n);
    into.append(buffer, static_cast<qsizetype>(n));
  }
  return taken;
}
#else
std::size_t TSerialTransport::TakeDueSoon(std::size_t, QByteArray&) { return 0; }
#endif

void TSerialTransport::OnBytesWritten() {
  if (port_->bytesToWrite() == 0) last_written_us_ = clock_.NowUs();
}

void TSerialTransport::OnError(int error) {
  // A pseudo-terminal whose other end closed reports ReadError over and over, a real
  // converter ResourceError once. Either way the line is gone: close it, or the event
  // loop spins; the next request opens it again if the device is back.
  if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError) return;
  GoneAway();
}

void TSerialTransport::GoneAway() {
  if (!port_->isOpen()) return;
  Close();
  emit Lost();
}

}  // namespace orlenta
