/*
 * Puts a choice of device and a receive buffer between a replaceable transport and its users.
 * Bytes come in through OnReadable or TakeDueSoon, which both hand them to Keep, and leave through
 * ReadBlock or are dropped by Close, DiscardInput and OnLost. The mutex guards that buffer alone;
 * the other fields have no lock and belong to the thread that owns the port.
 */
#include "link/ComPort.h"

#include <algorithm>

#include "link/PortErrors.h"
#include "link/SerialTransport.h"

namespace orlenta {

TComPort::TComPort(TClock& clock, QObject* parent) : QObject(parent), clock_(clock) {
  UseTransport(std::make_unique<TSerialTransport>(clock_));
}

TComPort::~TComPort() { Close(); }

void TComPort::UseTransport(std::unique_ptr<TTransport> transport) {
  // The other overload resets owned_transport_, so ownership is taken only after it returns; taken
  // before, the new transport would be destroyed by that reset.
  UseTransport(*transport);
  owned_transport_ = std::move(transport);
}

void TComPort::UseTransport(TTransport& transport) {
  if (transport_) {
    Close();
    disconnect(transport_, nullptr, this, nullptr);
  }
  // This may destroy the transport replaced, which is why it was closed and disconnected first.
  owned_transport_.reset();
  transport_ = &transport;
  connect(transport_, &TTransport::Readable, this, &TComPort::OnReadable);
  connect(transport_, &TTransport::Lost, this, &TComPort::OnLost);
}

bool TComPort::IsOpen() const { return transport_->IsOpen(); }

void TComPort::SetComNumber(std::uint16_t number) {
  if (number == com_number_) return;
  // Stored before reopening: if Open throws, the port stays closed and keeps the new number.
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
  transport_->SetBaud(baud);
}

QString TComPort::ChooseDevice() {
  if (!device_path_.isEmpty()) return device_path_;
  if (com_number_ != 0) return ports_.DeviceFor(com_number_);
  if (!PromptForPort || !prompt_) throw EComPortError("No serial port chosen (COM0).");
  const std::optional<QString> chosen = prompt_(ports_);
  if (!chosen || chosen->isEmpty()) throw EComPortError("No serial port chosen: the port selection was cancelled.");
  // A result of 0 means the device has no number yet. If FreeNumber then gives 12, the device is
  // mapped to 12 and com_number_ becomes 12, so the next Open finds it through DeviceFor without
  // asking.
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
  try {
    transport_->Open(device, baud_, rs485_);
  } catch (const ETransportOpenFailed& e) {
    // The one place where a device that would not open is put in the user's words.
    throw EComPortError(OpenErrorText(NamingNumber(), device, e.Problem).toStdString());
  }
  // Set only once the transport has opened, and kept after closing, so OnLost can still name the
  // device.
  device_ = device;
}

void TComPort::Close() {
  transport_->Close();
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
  transport_->DiscardInput();
  std::lock_guard lock(rx_mutex_);
  rx_.clear();
}

void TComPort::DiscardOutput() {
  if (IsOpen()) transport_->DiscardOutput();
}

void TComPort::WriteBlock(const std::uint8_t* data, std::size_t len) {
  EnsureOpen();
  transport_->Write(data, len);
}

void TComPort::ExpectMore(std::size_t count) {
  if (IsOpen()) transport_->ExpectMore(count);
}

bool TComPort::Listening() const { return transport_->Listening(); }

std::size_t TComPort::TakeDueSoon(std::size_t count) {
  if (!IsOpen()) return 0;
  QByteArray came;
  const std::size_t taken = transport_->TakeDueSoon(count, came);
  if (taken == 0) return 0;
  // Part of the notification that woke us.
  last_received_.append(came);
  // No Trigger follows: the caller learns of these bytes from the return value alone.
  Keep(came.constData(), static_cast<std::size_t>(came.size()));
  return taken;
}

std::size_t TComPort::BytesWaiting() const {
  std::lock_guard lock(rx_mutex_);
  return rx_.size();
}

std::size_t TComPort::ReadBlock(std::uint8_t* dst, std::size_t len) {
  std::lock_guard lock(rx_mutex_);
  // With 5 bytes waiting and len 8, 5 are copied and the last 3 places of dst stay untouched.
  const std::size_t n = std::min(len, rx_.size());
  std::copy_n(rx_.begin(), n, dst);
  rx_.erase(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(n));
  return n;
}

std::vector<std::uint8_t> TComPort::PeekAll() const {
  std::lock_guard lock(rx_mutex_);
  return {rx_.begin(), rx_.end()};
}

void TComPort::OnReadable() {
  QByteArray bytes = transport_->TakeReceived();
  if (bytes.isEmpty()) return;
  last_received_ = std::move(bytes);
  Keep(last_received_.constData(), static_cast<std::size_t>(last_received_.size()));
  // Emitted last, when the bytes and their time are stored and Keep has released the mutex, so
  // that a slot can call ReadBlock.
  emit Trigger();
}

void TComPort::Keep(const char* data, std::size_t len) {
  last_received_us_ = clock_.NowUs();
  std::lock_guard lock(rx_mutex_);
  rx_.insert(rx_.end(), data, data + len);
}

void TComPort::OnLost() {
  {
    // The inner scope ends the lock before LineLost; a slot run directly that counts the waiting
    // bytes would otherwise lock the mutex twice.
    std::lock_guard lock(rx_mutex_);
    rx_.clear();
  }
  emit LineLost(device_);
}

}  // namespace orlenta
