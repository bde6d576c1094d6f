#pragma once
// What carries the link's bytes to the meters and back: a serial port, the simulated
// meters in memory (a test's), a line of a running gateway. The link's port component
// (TComPort) speaks to one of these alone, so that what lies beneath it can change
// without the link knowing. A transport lives on the thread of its link and tells of
// received bytes and of a line gone through its signals.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "link/PortErrors.h"

namespace orlenta {

// A port that failed, in the words the user is shown.
class EComPortError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A device that would not open, and why; the port component names it to the user
// (by its COM number or its path), so that the words are written in one place.
class ETransportOpenFailed : public std::runtime_error {
 public:
  explicit ETransportOpenFailed(TOpenProblem problem)
      : std::runtime_error(problem.Detail.toStdString()), Problem(std::move(problem)) {}
  TOpenProblem Problem;
};

class TTransport : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Opens the device at the speed, 8N1 without flow control, in the kernel's RS-485
  // mode when asked. Throws ETransportOpenFailed when the device would not open and
  // EComPortError when it opened but could not be set up (it is closed again then).
  virtual void Open(const QString& device, std::int32_t baud, bool rs485) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // Reconfigures an open line at once; throws EComPortError.
  virtual void SetBaud(std::int32_t baud) = 0;

  // What was received and not yet taken is dropped, and so is what is still to go out.
  virtual void DiscardInput() = 0;
  virtual void DiscardOutput() = 0;
  // Sends the bytes and returns at once; throws EComPortError.
  virtual void Write(const std::uint8_t* data, std::size_t len) = 0;
  // When the last write left for the line, on the link's clock, in microseconds; 0
  // before the first.
  virtual std::int64_t LastWrittenUs() const = 0;

  // Takes what has been received since the last call; empty when nothing has.
  virtual QByteArray TakeReceived() = 0;

  // A transport that can save wakes while a reply streams in does so (see TComPort's
  // calls of the same names); the others hear every byte as it comes.
  virtual void ExpectMore(std::size_t /*count*/) {}
  virtual bool Listening() const { return true; }
  virtual std::size_t TakeDueSoon(std::size_t /*count*/, QByteArray& /*into*/) { return 0; }

 signals:
  // Bytes have been received; TakeReceived has them.
  void Readable();
  // The open line went away (a converter unplugged); the transport is closed.
  void Lost();
};

}  // namespace orlenta
