#pragma once
// The link's tap: any number of listeners, told of every exchange in order. Events are
// queued and handed out when the event loop next turns, and held back while the reply
// worker is busy, so that a slow listener never keeps the worker waiting for its
// hand-over; with no listener nothing is built at all.

#include <QAbstractEventDispatcher>
#include <QObject>
#include <QPointer>
#include <functional>
#include <variant>
#include <vector>

#include "link/Exchange.h"

namespace orlenta {

class TExchangeTap : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // The listener is told from the next event on, until it unsubscribes. It is not owned.
  void Subscribe(TExchangeListener* listener);
  void Unsubscribe(TExchangeListener* listener);
  // True when someone listens: the link builds an event only then.
  bool Listened() const { return !listeners_.empty(); }

  // While this holds, events wait; the link holds them while its worker is busy.
  void SetHold(std::function<bool()> hold) { hold_ = std::move(hold); }
  // The hold may have ended: what waits is handed out at the next turn of the loop.
  void Resume();

  void Post(TRequestWritten event);
  void Post(TExchangeEnd event);
  void Post(TStrayBytes event);

 private:
  using TEvent = std::variant<TRequestWritten, TExchangeEnd, TStrayBytes>;

  void Queue(TEvent event);
  void ScheduleDelivery();
  void DeliverOnTurn();
  void Deliver();

  std::vector<TExchangeListener*> listeners_;
  std::vector<TEvent> pending_;
  bool delivery_posted_ = false;
  std::function<bool()> hold_;
  // The loop whose turns hand events out; without one, each delivery is posted.
  QPointer<QAbstractEventDispatcher> turns_;
};

}  // namespace orlenta
