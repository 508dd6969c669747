#pragma once

#include <QFuture>
#include <QPromise>
#include <QStringList>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "processing/work/PictureWork.h"
#include "util/MemoryGate.h"

// How many pictures a run works on at once, and how much of them it may hold.
struct QueueOptions {
  int Jobs = 0;  // pictures worked on at once; 0 for one per core
  // The work never runs on the owner's thread, even with one job (see PictureQueue::RunStep).
  bool KeepCallerFree = false;
  // Bytes that the work of the pictures in work may hold at once; 0 for DefaultMemoryBudget().
  qint64 MemoryBudget = 0;
  // A budget shared with other work of the process (the window's previews), which the queue
  // takes its shares from instead of a budget of its own; MemoryBudget is then not used.
  MemoryGate* Memory = nullptr;
};

// The scheduler of a run's picture work. The run commits the entries of its list one by one,
// in list order; the queue works on the entries ahead of the one being committed on a thread
// pool of its own: at most Jobs + 1 entries (the one committed included), and fewer while the
// memory their work holds at its most (WorkMemoryEstimate) would pass the memory budget. The
// run asks for each entry's work when it commits it (Await) and gives it back after (Release).
//
// Threads: every member is called on the thread that owns the queue (the run's), as are the
// work maker and the waiter. A work on the pool reads only its own PictureWork; it stops at its
// next step once the queue is cancelled or destroyed, and the destructor waits for the pool.
class PictureQueue {
 public:
  // Makes the work of list entry index with the job's options as they are now; the queue sets
  // its Cancelled flag.
  using WorkMaker = std::function<PictureWork(int index)>;
  // Waits until done has finished, as BatchHost::WaitWhileWorking does (a window runs its
  // events meanwhile).
  using Waiter = std::function<void(QFuture<void> done)>;

  PictureQueue(const QStringList& paths, const QueueOptions& options, WorkMaker makeWork,
               Waiter wait);
  ~PictureQueue();
  PictureQueue(const PictureQueue&) = delete;
  PictureQueue& operator=(const PictureQueue&) = delete;

  // Hands the entries from the next one not yet handed over up to index + Jobs to the pool, as
  // far as the memory budget allows; an entry held back is tried again at the next call. With
  // nothing in work an entry always goes, whatever its size. Entries that the commit turns away
  // unread (no file, an extension no reader reads) get no work.
  void Dispatch(int index);

  // The work of entry index, waited for (through the waiter) or done now; loaded at least,
  // unless the file is unreadable. Valid until Release(index).
  PictureWork& Await(int index);

  // Drops the committed entry's work and its share of the memory budget.
  void Release(int index);

  // Runs a step that takes time (reading, resizing, encoding, writing) for the owner: on the
  // owner's thread with one job and an owner that may block; otherwise on the pool, ahead of
  // the queued pictures, while the waiter waits. An exception of the step is thrown here.
  void RunStep(const std::function<void()>& step);

  // Tells every work in progress to stop at its next step.
  void Cancel() { Cancelled = true; }

  // The entries handed to the pool and not yet released.
  int InWork() const { return InFlight; }

 private:
  // The work of one list entry and the signal of its end.
  struct Slot {
    PictureWork Work;
    QPromise<void> Finished;
    QFuture<void> Done;
    qint64 Estimate = 0;   // bytes taken from the memory budget
    bool Counted = false;  // handed to the pool and counted in InFlight
  };

  std::shared_ptr<Slot> NewSlot(int index);
  // Starts task on the pool at priority, with the resampler kept to the task's own thread
  // when pictures are worked on side by side.
  void Start(std::function<void()> task, int priority = 0);

  const QStringList Paths;
  const WorkMaker WorkOf;
  const Waiter WaitFor;
  int Jobs = 1;
  // Whether the steps of a commit run on the owner's thread: with one job and an owner that may
  // block, the one worker works on the picture ahead while the owner writes (and waits for the
  // disk) the one before. Otherwise they run on the pool, ahead of the queued pictures.
  bool StepsOnOwner = false;
  int Window = 0;  // entries worked on ahead of the one being committed, itself included
  std::unique_ptr<MemoryGate> OwnMemory;  // the budget, unless QueueOptions::Memory shares one
  MemoryGate* Memory = nullptr;
  int NextToDispatch = 0;
  int InFlight = 0;  // entries handed to the pool and not yet released
  std::atomic<bool> Cancelled{false};
  // By list index; empty once released. A pool task holds its own reference, so a slot
  // outlives both the task's last step and the commit, whichever ends last.
  std::vector<std::shared_ptr<Slot>> Slots;
  QThreadPool Pool;
};
