#pragma once
// The serial port component: a COM number and a baud rate, 8N1 without flow control,
// opened at first use. Received bytes are kept in a buffer of our own, so that the
// reply worker can count and take them while the user-interface thread owns the port.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "link/FineTimer.h"
#include "link/PortTable.h"

class QSerialPort;
class QSocketNotifier;

namespace orlenta {

class EComPortError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The longest the port stays deaf in one go (ExpectMore): on a slow line a long reply
// takes seconds, and a silence time-out must never run out while bytes it has not
// heard of keep coming.
inline constexpr std::chrono::milliseconds kLongestDeafWait{50};

// The longest a reply's rest may take on the line to be waited for in place (TakeDueSoon):
// far below what a user notices, and at 115200 Bd a whole value reply.
inline constexpr std::chrono::microseconds kLongestWaitInPlace{2500};

class TComPort : public QObject {
  Q_OBJECT

 public:
  // Asks the user for a device when the COM number is 0 at opening; nullopt is a cancel.
  // A front end that can ask gives one; without it COM0 cannot be opened.
  using PortPrompt = std::function<std::optional<QString>(const TPortTable&)>;

  explicit TComPort(QObject* parent = nullptr);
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
  // begin another. 0 listens again at once. Where the platform's port has no notifier of
  // its own (Windows), every notification comes as before.
  void ExpectMore(std::size_t count);
  bool Listening() const;

  // Count more bytes are due within kLongestWaitInPlace: rather than go back to the
  // event loop, which would wake for each of them at a cost far above the line's pace,
  // wait here, sleeping until all but the last few can have come and then taking each
  // as it comes, until they are all in or a little longer than their wire time has
  // passed. Returns how many came; they wait with the others and count as received when
  // read. 0 at once when the rest is due later, and on systems other than Linux.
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
  std::int64_t LastWrittenUs() const { return last_written_us_; }

 signals:
  // New bytes have arrived (the OnTrigger notification); on the user-interface thread.
  void Trigger();
  // The open line went away (a converter unplugged); the port is closed.
  void LineLost(const QString& device);

 private:
  void EnsureOpen();
  // Writes what the system takes now, without waiting; returns how much that was.
  std::size_t WriteToSystem(const std::uint8_t* data, std::size_t len);
  // Puts the bytes in Qt's buffer, which writes them when the line has room.
  void QueueInQt(const std::uint8_t* data, std::size_t len);
  [[noreturn]] void FailWrite(const QString& reason) const;
  void OnReadyRead();
  // Adds received bytes to those waiting, as received now.
  void Keep(const char* data, std::size_t len);
  void Listen();
  void OnBytesWritten();
  void OnError(int error);
  QString ChooseDevice();
  [[noreturn]] void FailOpen(const QString& device, int error, const QString& detail);
  // The COM number that names the port in messages; none for a device named by its path.
  std::optional<std::uint16_t> NamingNumber() const;

  QSerialPort* port_;
  TPortTable ports_;
  PortPrompt prompt_;
  std::uint16_t com_number_ = 7;
  QString device_path_;
  std::int32_t baud_ = 9600;
  bool rs485_ = false;
  QString device_;
  QByteArray last_received_;
  std::int64_t last_received_us_ = 0;
  std::int64_t last_written_us_ = 0;

  // QSerialPort's own watch on the line for received bytes, and the end of a wait
  // without it (ExpectMore).
  QPointer<QSocketNotifier> read_notifier_;
  TFineTimer deaf_until_;

  mutable std::mutex rx_mutex_;
  std::deque<std::uint8_t> rx_;
};

}  // namespace orlenta
