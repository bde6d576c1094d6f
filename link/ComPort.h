#pragma once
// The serial port component: a COM number and a baud rate, 8N1 without flow control,
// opened at first use. What carries the bytes is a transport beneath it: a serial port
// unless it is given another (link/Transport.h). Received bytes are kept in a buffer of
// our own, so that the reply worker can count and take them while the user-interface
// thread owns the port.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "link/Clock.h"
#include "link/PortTable.h"
#include "link/Transport.h"

namespace orlenta {

class TComPort : public QObject {
  Q_OBJECT

 public:
  // Asks the user for a device when the COM number is 0 at opening; nullopt is a cancel.
  // A front end that can ask gives one; without it COM0 cannot be opened.
  using PortPrompt = std::function<std::optional<QString>(const TPortTable&)>;

  // The clock stamps what is received; the port reads the line through the transport,
  // a serial port by default.
  explicit TComPort(TClock& clock = SystemClock(), QObject* parent = nullptr);
  ~TComPort() override;

  std::uint16_t ComNumber() const { return com_number_; }
  // A different number closes an open port and opens the new one.
  void SetComNumber(std::uint16_t number);
  // A device named by its path (a command line's --device) is opened as it is, whatever
  // the COM number; what goes wrong then names the path alone. Empty: the COM number.
  void SetDevicePath(const QString& path);
  std::int32_t Baud() const { return baud_; }
  // Reconfigures an open line at once.
  void SetBaud(std::int32_t baud);

  // The kernel's RS-485 mode, set at every opening (Linux); a port that refuses it is
  // not opened, and the reason is the error.
  void SetRs485(bool on) { rs485_ = on; }

  bool AutoOpen = true;
  bool PromptForPort = true;
  TPortTable& Ports() { return ports_; }
  void SetPrompt(PortPrompt prompt) { prompt_ = std::move(prompt); }

  // Another transport beneath the port, from now on: an open line is closed first.
  void UseTransport(std::unique_ptr<TTransport> transport);
  // The same with a transport that is not the port's and outlives it: a test's
  // simulated line, which stays as it is when a program on it is made anew.
  void UseTransport(TTransport& transport);
  TTransport& Transport() { return *transport_; }

  void Open();
  void Close();
  bool IsOpen() const;
  QString DeviceName() const { return device_; }

  // Empties the receive buffers, opening the port first when AutoOpen is on.
  void DiscardInput();
  void DiscardOutput();
  // Queues the bytes for sending and returns at once.
  void WriteBlock(const std::uint8_t* data, std::size_t len);

  // Count more bytes are on their way at the line's rate, one after another. Waking
  // for each of them costs more than the work it brings, so the port stops listening
  // until all but the last few have had time to come, takes those in one read, and
  // notifies each of the last ones as they come, so that the reply's end is seen as
  // soon as it is there. Bytes taken in one go count as received when they are read:
  // a silence that follows them is timed from a moment that may be late by up to the
  // wait, never early. A wait lasts kLongestDeafWait at most; the next notification may
  // begin another. 0 listens again at once. A transport that cannot pause (Windows, the
  // in-memory line) has every notification come as before.
  void ExpectMore(std::size_t count);
  bool Listening() const;

  // Count more bytes are due within kLongestWaitInPlace: rather than go back to the
  // event loop, which would wake for each of them at a cost far above the line's pace,
  // wait here, sleeping until all but the last few can have come and then taking each
  // as it comes, until they are all in or a little longer than their wire time has
  // passed. Returns how many came; they wait with the others and count as received when
  // read. 0 at once when the rest is due later, and where the transport cannot wait so.
  std::size_t TakeDueSoon(std::size_t count);

  // Both may be called from any thread. 0 waiting while the port is closed.
  std::size_t BytesWaiting() const;
  // Takes up to len of the oldest waiting bytes; returns how many it took.
  std::size_t ReadBlock(std::uint8_t* dst, std::size_t len);
  // A copy of what is waiting, left in place.
  std::vector<std::uint8_t> PeekAll() const;

  // For the link's listeners, on the user-interface thread: the bytes of the last
  // notification and when they came, and when the last write left Qt's buffer for the
  // system (monotonic microseconds, 0 before the first).
  const QByteArray& LastReceived() const { return last_received_; }
  std::int64_t LastReceivedUs() const { return last_received_us_; }
  std::int64_t LastWrittenUs() const { return transport_->LastWrittenUs(); }

 signals:
  // New bytes have arrived (the OnTrigger notification); on the user-interface thread.
  void Trigger();
  // The open line went away (a converter unplugged); the port is closed.
  void LineLost(const QString& device);

 private:
  void EnsureOpen();
  void OnReadable();
  // Adds received bytes to those waiting, as received now.
  void Keep(const char* data, std::size_t len);
  void OnLost();
  QString ChooseDevice();
  // The COM number that names the port in messages; none for a device named by its path.
  std::optional<std::uint16_t> NamingNumber() const;

  TClock& clock_;
  std::unique_ptr<TTransport> owned_transport_;
  TTransport* transport_ = nullptr;
  TPortTable ports_;
  PortPrompt prompt_;
  std::uint16_t com_number_ = 7;
  QString device_path_;
  std::int32_t baud_ = 9600;
  bool rs485_ = false;
  QString device_;
  QByteArray last_received_;
  std::int64_t last_received_us_ = 0;

  mutable std::mutex rx_mutex_;
  std::deque<std::uint8_t> rx_;
};

}  // namespace orlenta
