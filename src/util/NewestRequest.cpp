#include "util/NewestRequest.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QThreadPool>
#include <algorithm>
#include <utility>

namespace {

// Threads enough for every window's requests together with the abandoned work still running;
// each object keeps its own limit (its maxInWork), so this is only a ceiling.
constexpr int kMostThreads = 256;

void WaitAtExit() { NewestRequest::WaitForAllWork(); }

// The threads of every NewestRequest. The pool outlives all of them (it is never destroyed, and
// empty once WaitForAllWork has returned), so abandoned work always has a thread to end on.
QThreadPool& WorkPool() {
  static QThreadPool* const pool = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(kMostThreads);
    // A thread stays for the next request a while, instead of being made anew each time.
    p->setExpiryTimeout(30000);
    // The application object's end waits for the work, so no thread outlives it.
    qAddPostRoutine(WaitAtExit);
    return p;
  }();
  return *pool;
}

}  // namespace

struct NewestRequest::Flight {
  Work Job;
  Delivery Result;
  QSemaphore Done;
  bool Wanted = true;  // false once superseded or cancelled (read on the owner's thread only)
};

// The work's way back to its object: the object clears it under the lock when it is destroyed,
// and the work posts its notice under the same lock, so a notice is either posted to a living
// object (and dropped by Qt if the object goes before it runs) or not posted at all.
struct NewestRequest::Link {
  QMutex Lock;
  NewestRequest* Object = nullptr;
};

NewestRequest::NewestRequest(QObject* parent, int maxInWork)
    : QObject(parent), Owner(std::make_shared<Link>()), MaxInWork(std::max(1, maxInWork)) {
  Owner->Object = this;
  WorkPool();
}

NewestRequest::~NewestRequest() {
  {
    QMutexLocker locked(&Owner->Lock);
    Owner->Object = nullptr;
  }
  // The work in progress keeps its flight; the flight and its result go when the work ends.
  Current.reset();
  Waiting = nullptr;
}

bool NewestRequest::WaitForAllWork(int msecs) { return WorkPool().waitForDone(msecs); }

void NewestRequest::Request(Work work, int waitMs) {
  if (Current) {
    // Superseded: the one in work is no longer wanted. This one starts beside it when the
    // object allows that many at once, and otherwise waits.
    Current->Wanted = false;
    if (InWork < MaxInWork) {
      Waiting = nullptr;
      Start(std::move(work));
    } else {
      Waiting = std::move(work);
    }
    SetBusy(true);
    return;
  }
  Start(std::move(work));
  const std::shared_ptr<Flight> flight = Current;
  if (waitMs > 0 && flight->Done.tryAcquire(1, waitMs)) {
    // Ended in time: shown now; the notice of its end that is on its way finds it handled.
    Current.reset();
    if (flight->Result) flight->Result();
    // The delivery may have asked for more (a message box runs the event loop).
    SetBusy(StillWanted());
    return;
  }
  SetBusy(true);
}

void NewestRequest::Cancel() {
  Waiting = nullptr;
  if (Current) Current->Wanted = false;
  SetBusy(false);
}

bool NewestRequest::Busy() const { return BusyState; }

void NewestRequest::Start(Work work) {
  auto flight = std::make_shared<Flight>();
  flight->Job = std::move(work);
  Current = flight;
  ++InWork;
  WorkPool().start([link = Owner, flight] {
    try {
      flight->Result = flight->Job();
    } catch (...) {
      flight->Result = nullptr;
    }
    flight->Job = nullptr;
    flight->Done.release();
    QMutexLocker locked(&link->Lock);
    if (NewestRequest* object = link->Object)
      QMetaObject::invokeMethod(
          object, [object, flight] { object->Landed(flight); }, Qt::QueuedConnection);
    // Otherwise the object is gone: the flight, with its result, is released here, on this
    // thread, as this task ends.
  });
}

void NewestRequest::Landed(const std::shared_ptr<Flight>& flight) {
  --InWork;
  const bool current = flight == Current;  // not: superseded, or delivered before Request returned
  if (current) Current.reset();
  if (Waiting && InWork < MaxInWork) {
    // A newer request was waiting for room, so this one's result is not wanted.
    Start(std::exchange(Waiting, nullptr));
    return;
  }
  if (current && flight->Wanted && flight->Result) flight->Result();
  SetBusy(StillWanted());
}

bool NewestRequest::StillWanted() const { return (Current && Current->Wanted) || Waiting; }

void NewestRequest::SetBusy(bool busy) {
  if (busy == BusyState) return;
  BusyState = busy;
  emit BusyChanged(busy);
}
