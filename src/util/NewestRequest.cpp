#include "util/NewestRequest.h"

#include <QSemaphore>
#include <utility>

struct NewestRequest::Flight {
  Work Job;
  Delivery Result;
  QSemaphore Done;
  bool Wanted = true;  // false once superseded or cancelled
};

NewestRequest::NewestRequest(QObject* parent) : QObject(parent) {
  Pool.setMaxThreadCount(1);
  // The thread stays for the next request a while, instead of being made anew each time.
  Pool.setExpiryTimeout(30000);
}

NewestRequest::~NewestRequest() {
  if (Current) Current->Wanted = false;
  Waiting = nullptr;
  Pool.waitForDone();
}

void NewestRequest::Request(Work work, int waitMs) {
  if (Current) {
    // Superseded: the one in work is no longer wanted, and this one waits for it.
    Current->Wanted = false;
    Waiting = std::move(work);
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
  Pool.start([this, flight] {
    try {
      flight->Result = flight->Job();
    } catch (...) {
      flight->Result = nullptr;
    }
    flight->Job = nullptr;
    flight->Done.release();
    // This object outlives the work (its destructor waits for the pool), and a call queued to
    // it is dropped if it is destroyed before the call runs.
    QMetaObject::invokeMethod(
        this, [this, flight] { Landed(flight); }, Qt::QueuedConnection);
  });
}

void NewestRequest::Landed(const std::shared_ptr<Flight>& flight) {
  if (flight != Current) return;  // delivered already, before Request returned
  Current.reset();
  if (Waiting) {
    Start(std::exchange(Waiting, nullptr));
    return;
  }
  if (flight->Wanted && flight->Result) flight->Result();
  SetBusy(StillWanted());
}

bool NewestRequest::StillWanted() const { return (Current && Current->Wanted) || Waiting; }

void NewestRequest::SetBusy(bool busy) {
  if (busy == BusyState) return;
  BusyState = busy;
  emit BusyChanged(busy);
}
