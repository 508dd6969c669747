#pragma once

#include <QObject>
#include <functional>
#include <memory>

// Work for a window that must not wait on it: each request runs off the window thread, and only
// the newest request's result reaches the window. A request made while another is in work
// supersedes it (its result is dropped) and replaces any request waiting before it. How many
// may be in work at once is the object's choice: with one (the default) a newer request waits
// for the one in work to end, so that two of its requests never run together; with more, a
// newer request starts at once while the superseded ones run to their end in the background,
// and only when that many are still running does it wait.
//
// The work returns a delivery, which runs on the thread that owns this object (the window
// thread): the work computes, the delivery shows. Destroying the object never waits: the work
// in progress is abandoned, runs to its end on its thread, and its result (the delivery with
// whatever it holds) is released there as soon as it ends. The work must therefore own
// everything it reads (copies, shared pointers), never the window's members. The program's exit
// waits for abandoned work (see WaitForAllWork), so no thread outlives the application object.
class NewestRequest : public QObject {
  Q_OBJECT

 public:
  using Delivery = std::function<void()>;
  using Work = std::function<Delivery()>;

  // maxInWork: how many requests may be in work at once (at least 1), superseded ones included.
  explicit NewestRequest(QObject* parent = nullptr, int maxInWork = 1);
  // Abandons the work in progress and drops the waiting request; returns at once.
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

  // Waits until the work of every NewestRequest of the program has ended, abandoned work
  // included, at most msecs milliseconds (-1: no limit); returns whether it all ended. Runs
  // by itself when the application object is destroyed.
  static bool WaitForAllWork(int msecs = -1);

 signals:
  // Busy() changed; false after the delivery has run.
  void BusyChanged(bool busy);

 private:
  struct Flight;
  struct Link;
  void Start(Work work);
  void Landed(const std::shared_ptr<Flight>& flight);
  void SetBusy(bool busy);
  bool StillWanted() const;

  std::shared_ptr<Link> Owner;      // how the work finds this object, until it is destroyed
  std::shared_ptr<Flight> Current;  // the request started last, while it is in work
  Work Waiting;                     // the newest request not yet started
  int MaxInWork = 1;
  int InWork = 0;  // started and not yet landed here, superseded ones included
  bool BusyState = false;
};
