#pragma once

#include <QObject>
#include <QThreadPool>
#include <functional>
#include <memory>

// Work for a window that must not wait on it: each request runs on a thread of its own, one at
// a time, and only the newest request's result reaches the window. A request made while
// another is in work waits for it (so two never write the same temporary file at once) and
// replaces any request waiting before it; the result of a request that a newer one has
// superseded is dropped.
//
// The work returns a delivery, which runs on the thread that owns this object (the window
// thread): the work computes, the delivery shows.
class NewestRequest : public QObject {
  Q_OBJECT

 public:
  using Delivery = std::function<void()>;
  using Work = std::function<Delivery()>;

  explicit NewestRequest(QObject* parent = nullptr);
  // Waits for the work in progress; its delivery is dropped.
  ~NewestRequest() override;

  // Asks for work to be done. When nothing else is in work and the work ends within waitMs
  // milliseconds, its delivery runs before Request returns, so quick work shows at once and
  // never flickers through a busy state; otherwise it is delivered later from the event loop.
  // The work must not throw (an escaping exception drops its result).
  void Request(Work work, int waitMs = 0);

  // Drops the waiting request and the result of the one in work (which runs to its end), for
  // when the window shows something else in their place.
  void Cancel();

  // Whether a request is waiting or in work whose result is still wanted.
  bool Busy() const;

 signals:
  // Busy() changed; false after the delivery has run.
  void BusyChanged(bool busy);

 private:
  struct Flight;
  void Start(Work work);
  void Landed(const std::shared_ptr<Flight>& flight);
  void SetBusy(bool busy);
  bool StillWanted() const;

  QThreadPool Pool;
  std::shared_ptr<Flight> Current;  // the work in progress, if any
  Work Waiting;                     // the newest request not yet started
  bool BusyState = false;
};
