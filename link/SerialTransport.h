#pragma once
// The transport over a serial port, on QSerialPort: Qt opens and locks the device, sets
// it up and writes. On Linux the transport reads the line itself, on a descriptor of
// its own: Qt's port wakes for every notification and reads at once, while a reply that
// streams in at the line's rate is cheaper taken in few reads (ExpectMore, TakeDueSoon),
// which needs a watch on the line that can be paused and a read that can wait in
// place. Elsewhere Qt's port reads, and every byte is heard as it comes.

#include <QByteArray>
#include <QPointer>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "link/Clock.h"
#include "link/FineTimer.h"
#include "link/Transport.h"

class QSerialPort;
class QSocketNotifier;

namespace orlenta {

// The longest the port stays deaf in one go (ExpectMore): on a slow line a long reply
// takes seconds, and a silence time-out must never run out while bytes it has not
// heard of keep coming.
inline constexpr std::chrono::milliseconds kLongestDeafWait{50};

// The longest a reply's rest may take on the line to be waited for in place (TakeDueSoon):
// far below what a user notices, and at 115200 Bd a whole value reply.
inline constexpr std::chrono::microseconds kLongestWaitInPlace{2500};

class TSerialTransport final : public TTransport {
  Q_OBJECT

 public:
  explicit TSerialTransport(TClock& clock = SystemClock(), QObject* parent = nullptr);
  ~TSerialTransport() override;

  void Open(const QString& device, std::int32_t baud, bool rs485) override;
  void Close() override;
  bool IsOpen() const override;
  void SetBaud(std::int32_t baud) override;
  void DiscardInput() override;
  void DiscardOutput() override;
  void Write(const std::uint8_t* data, std::size_t len) override;
  std::int64_t LastWrittenUs() const override { return last_written_us_; }
  QByteArray TakeReceived() override;

  // Stops listening until all but the last few of count bytes have had time to come,
  // for kLongestDeafWait at most; 0 listens again at once.
  void ExpectMore(std::size_t count) override;
  bool Listening() const override;
  // Waits here for count bytes due within kLongestWaitInPlace, sleeping until all but
  // the last few can have come; returns how many came, appended to into.
  std::size_t TakeDueSoon(std::size_t count, QByteArray& into) override;

 private:
  // Writes what the system takes now, without waiting; returns how much that was.
  std::size_t WriteToSystem(const std::uint8_t* data, std::size_t len);
  // Puts the bytes in Qt's buffer, which writes them when the line has room.
  void QueueInQt(const std::uint8_t* data, std::size_t len);
  [[noreturn]] void FailWrite(const QString& reason) const;
  // The descriptor the transport reads from, beside Qt's, which writes.
  void OpenReader(const QString& device);
  void CloseReader();
  void ReadLine();
  void Listen();
  void OnBytesWritten();
  void OnError(int error);
  void GoneAway();

  TClock& clock_;
  QSerialPort* port_;
  QString device_;
  std::int32_t baud_ = 9600;
  std::int64_t last_written_us_ = 0;
  QByteArray received_;

  int reader_ = -1;
  QSocketNotifier* read_watch_ = nullptr;
  TFineTimer deaf_until_;
};

}  // namespace orlenta
