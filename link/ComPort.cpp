#include "link/ComPort.h"

#include <QSerialPort>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <poll.h>
#include <time.h>
#endif

#include "link/Exchange.h"
#include "link/PortErrors.h"
#include "link/Rs485.h"
#include "protocol/wire_time.h"

namespace orlenta {

TComPort::TComPort(QObject* parent) : QObject(parent), port_(new QSerialPort(this)) {
  connect(port_, &QSerialPort::readyRead, this, &TComPort::OnReadyRead);
  connect(&deaf_until_, &TFineTimer::timeout, this, &TComPort::Listen);
  connect(port_, &QSerialPort::bytesWritten, this, &TComPort::OnBytesWritten);
  connect(port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) { OnError(e); });
}

TComPort::~TComPort() { Close(); }

bool TComPort::IsOpen() const { return port_->isOpen(); }

void TComPort::SetComNumber(std::uint16_t number) {
  if (number == com_number_) return;
  com_number_ = number;
  if (IsOpen()) {
    Close();
    Open();
  }
}

void TComPort::SetDevicePath(const QString& path) {
  if (path == device_path_) return;
  device_path_ = path;
  if (IsOpen()) {
    Close();
    Open();
  }
}

std::optional<std::uint16_t> TComPort::NamingNumber() const {
  if (!device_path_.isEmpty()) return std::nullopt;
  return com_number_;
}

void TComPort::SetBaud(std::int32_t baud) {
  baud_ = baud;
  if (IsOpen() && !port_->setBaudRate(baud))
    throw EComPortError(
        QStringLiteral("Cannot set %1 Bd on %2: %3").arg(baud).arg(device_, port_->errorString()).toStdString());
}

QString TComPort::ChooseDevice() {
  if (!device_path_.isEmpty()) return device_path_;
  if (com_number_ != 0) return ports_.DeviceFor(com_number_);
  if (!PromptForPort || !prompt_) throw EComPortError("No serial port chosen (COM0).");
  const std::optional<QString> chosen = prompt_(ports_);
  if (!chosen || chosen->isEmpty()) throw EComPortError("No serial port chosen: the port selection was cancelled.");
  int number = ports_.NumberFor(*chosen);
  if (number == 0) {
    number = ports_.FreeNumber();
    ports_.Map(number, *chosen);
  }
  com_number_ = static_cast<std::uint16_t>(number);
  return *chosen;
}

void TComPort::Open() {
  if (IsOpen()) return;
  const QString device = ChooseDevice();
  port_->setPortName(device);
  if (!port_->open(QIODevice::ReadWrite)) FailOpen(device, port_->error(), port_->errorString());
  const bool configured = port_->setBaudRate(baud_) && port_->setDataBits(QSerialPort::Data8) &&
                          port_->setParity(QSerialPort::NoParity) && port_->setStopBits(QSerialPort::OneStop) &&
                          port_->setFlowControl(QSerialPort::NoFlowControl);
  if (!configured) {
    const QString reason = port_->errorString();
    port_->close();
    throw EComPortError(
        QStringLiteral("Cannot set up %1 for %2 Bd, 8N1: %3").arg(device).arg(baud_).arg(reason).toStdString());
  }
#ifdef Q_OS_UNIX
  const int descriptor = port_->handle();
#else
  const int descriptor = -1;  // the mode is Linux's alone
#endif
  if (std::string why; rs485_ && !EnableKernelRs485(descriptor, why)) {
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
  // Qt keeps the watch that tells of received bytes as a child of the port; found, it
  // can be paused while a reply streams in (ExpectMore). Not found, nothing is paused.
  read_notifier_ = nullptr;
  for (QSocketNotifier* notifier : port_->findChildren<QSocketNotifier*>(Qt::FindDirectChildrenOnly))
    if (notifier->type() == QSocketNotifier::Read) read_notifier_ = notifier;
}

void TComPort::FailOpen(const QString& device, int error, const QString& detail) {
  throw EComPortError(OpenErrorText(NamingNumber(), device, ClassifyOpenFailure(device, error, detail)).toStdString());
}

void TComPort::Close() {
  deaf_until_.stop();
  if (port_->isOpen()) port_->close();
  std::lock_guard lock(rx_mutex_);
  rx_.clear();
}

void TComPort::EnsureOpen() {
  if (IsOpen()) return;
  if (!AutoOpen) {
    const std::optional<std::uint16_t> number = NamingNumber();
    const QString name = number ? QStringLiteral("COM%1").arg(*number) : device_path_;
    throw EComPortError(QStringLiteral("Serial port %1 is not open.").arg(name).toStdString());
  }
  Open();
}

void TComPort::DiscardInput() {
  EnsureOpen();
  port_->clear(QSerialPort::Input);
  std::lock_guard lock(rx_mutex_);
  rx_.clear();
}

void TComPort::DiscardOutput() {
  if (IsOpen()) port_->clear(QSerialPort::Output);
}

void TComPort::WriteBlock(const std::uint8_t* data, std::size_t len) {
  EnsureOpen();
#ifdef Q_OS_UNIX
  // When nothing of an earlier write still waits in Qt's buffer, the bytes go straight
  // to the system: Qt's way, through its buffer and a write notifier, keeps the line
  // waiting some tens of microseconds more. What the system does not take at once (a
  // full driver buffer) waits in Qt's buffer, after these bytes, until there is room;
  // pushing it now would only fail.
  if (port_->bytesToWrite() == 0) {
    const std::size_t taken = WriteToSystem(data, len);
    if (taken > 0) last_written_us_ = MonotonicMicroseconds();
    if (taken < len) QueueInQt(data + taken, len - taken);
    return;
  }
#endif
  QueueInQt(data, len);
  // Handed to the system now, not when the event loop next looks at the port: a repaint
  // asked for by the reply before may come first, and the line would wait for it.
  port_->flush();
}

void TComPort::QueueInQt(const std::uint8_t* data, std::size_t len) {
  const auto written = port_->write(reinterpret_cast<const char*>(data), static_cast<qint64>(len));
  if (written != static_cast<qint64>(len)) FailWrite(port_->errorString());
}

void TComPort::FailWrite(const QString& reason) const {
  throw EComPortError(QStringLiteral("Cannot write to %1: %2").arg(device_, reason).toStdString());
}

#ifdef Q_OS_UNIX
std::size_t TComPort::WriteToSystem(const std::uint8_t* data, std::size_t len) {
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
#endif

namespace {

// The last bytes of a wait are heard one by one: the wait may end some tens of
// microseconds late, and at least this much of the line's time is left to make up for it.
std::chrono::nanoseconds Tail(std::int32_t baud) {
  constexpr std::chrono::microseconds kLateWake{300};
  return std::max<std::chrono::nanoseconds>(WireTime(2, baud), kLateWake);
}

}  // namespace

void TComPort::ExpectMore(std::size_t count) {
  // A shorter wait saves no wake.
  constexpr std::chrono::microseconds kShortestWait{200};
  using std::chrono::nanoseconds;
  const nanoseconds wait = std::min<nanoseconds>(WireTime(count, baud_) - Tail(baud_), kLongestDeafWait);
  if (count == 0 || wait < kShortestWait || !read_notifier_ || !IsOpen()) {
    Listen();
    return;
  }
  read_notifier_->setEnabled(false);
  deaf_until_.StartFor(wait);
}

void TComPort::Listen() {
  deaf_until_.stop();
  // Enabled again, the watch reports at once whatever came meanwhile.
  if (read_notifier_ && IsOpen() && !read_notifier_->isEnabled()) read_notifier_->setEnabled(true);
}

bool TComPort::Listening() const { return !deaf_until_.isActive(); }

#ifdef Q_OS_LINUX
namespace {

timespec AsTimespec(std::chrono::nanoseconds span) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span);
  return {static_cast<time_t>(seconds.count()), static_cast<long>((span - seconds).count())};
}

}  // namespace

std::size_t TComPort::TakeDueSoon(std::size_t count) {
  using namespace std::chrono;
  const nanoseconds due = WireTime(count, baud_);
  if (count == 0 || due > kLongestWaitInPlace || !IsOpen() || !Listening()) return 0;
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
    pollfd line{port_->handle(), POLLIN, 0};
    const timespec left = AsTimespec(give_up - now);
    const int ready = ::ppoll(&line, 1, &left, nullptr);
    if (ready < 0 && errno == EINTR) continue;
    // A line that fails or hangs up is left to the port's own notification, which
    // reports it; so is nothing at all.
    if (ready <= 0 || (line.revents & POLLIN) == 0) break;
    const ssize_t n = ::read(line.fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    taken += static_cast<std::size_t>(n);
    // Part of the notification that woke us.
    last_received_.append(buffer, static_cast<qsizetype>(n));
    Keep(buffer, static_cast<std::size_t>(n));
  }
  return taken;
}
#else
std::size_t TComPort::TakeDueSoon(std::size_t) { return 0; }
#endif

std::size_t TComPort::BytesWaiting() const {
  std::lock_guard lock(rx_mutex_);
  return rx_.size();
}

std::size_t TComPort::ReadBlock(std::uint8_t* dst, std::size_t len) {
  std::lock_guard lock(rx_mutex_);
  const std::size_t n = std::min(len, rx_.size());
  std::copy_n(rx_.begin(), n, dst);
  rx_.erase(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(n));
  return n;
}

std::vector<std::uint8_t> TComPort::PeekAll() const {
  std::lock_guard lock(rx_mutex_);
  return {rx_.begin(), rx_.end()};
}

void TComPort::OnReadyRead() {
  QByteArray bytes = port_->readAll();
  if (bytes.isEmpty()) return;
  last_received_ = std::move(bytes);
  Keep(last_received_.constData(), static_cast<std::size_t>(last_received_.size()));
  emit Trigger();
}

void TComPort::Keep(const char* data, std::size_t len) {
  last_received_us_ = MonotonicMicroseconds();
  std::lock_guard lock(rx_mutex_);
  rx_.insert(rx_.end(), data, data + len);
}

void TComPort::OnBytesWritten() {
  if (port_->bytesToWrite() == 0) last_written_us_ = MonotonicMicroseconds();
}

void TComPort::OnError(int error) {
  // A pseudo-terminal whose other end closed reports ReadError over and over, a real
  // converter ResourceError once. Either way the line is gone: close it, or the event
  // loop spins; the next request opens it again if the device is back.
  if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError) return;
  if (!port_->isOpen()) return;
  const QString device = device_;
  Close();
  emit LineLost(device);
}

}  // namespace orlenta
