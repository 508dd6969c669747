#include "processing/run/PictureQueue.h"

#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <exception>

#include "imaging/PictureIO.h"
#include "imaging/Resample.h"
#include "processing/work/PictureSteps.h"
#include "processing/work/WorkMemory.h"
#include "util/MemoryTuning.h"

PictureQueue::PictureQueue(const QStringList& paths, const QueueOptions& options,
                           WorkMaker makeWork, Waiter wait)
    : Paths(paths), WorkOf(std::move(makeWork)), WaitFor(std::move(wait)) {
  Jobs = options.Jobs > 0 ? options.Jobs : std::max(1, QThread::idealThreadCount());
  if (options.Memory) {
    Memory = options.Memory;
  } else {
    OwnMemory = std::make_unique<MemoryGate>(options.MemoryBudget > 0 ? options.MemoryBudget
                                                                      : DefaultMemoryBudget());
    Memory = OwnMemory.get();
  }
  Slots.resize(static_cast<std::size_t>(Paths.size()));
  StepsOnOwner = Jobs == 1 && !options.KeepCallerFree;
  KeepBuffersBetweenPictures(Jobs);
  // One more than the workers, so that a worker never waits for the commit of the picture
  // before; the finished pictures waiting for their turn stay few.
  Window = Jobs + 1;
  Pool.setMaxThreadCount(Jobs);
}

PictureQueue::~PictureQueue() {
  // The pool's tasks stop at their next step; their slots live until they have.
  Cancelled = true;
  Pool.waitForDone();
  // Shares of entries never released (a run that stopped) go back to a budget that outlives
  // the queue.
  for (const std::shared_ptr<Slot>& slot : Slots)
    if (slot && slot->Counted) Memory->Give(slot->Estimate);
  if (Jobs == 1) ReturnFreedMemoryPromptly();
}

std::shared_ptr<PictureQueue::Slot> PictureQueue::NewSlot(int index) {
  auto slot = std::make_shared<Slot>();
  slot->Work = WorkOf(index);
  slot->Work.Cancelled = &Cancelled;
  slot->Done = slot->Finished.future();
  slot->Finished.start();
  return slot;
}

void PictureQueue::Start(std::function<void()> task, int priority) {
  Pool.start(
      [task = std::move(task), sideBySide = Jobs > 1] {
        // Pictures worked on side by side resample each on its own thread.
        if (sideBySide) SetResampleThreadsForThisThread(1);
        task();
      },
      priority);
}

void PictureQueue::Dispatch(int index) {
  const int end = std::min(static_cast<int>(Paths.size()), index + Window);
  for (; NextToDispatch < end; ++NextToDispatch) {
    const QString& path = Paths[NextToDispatch];
    // Entries that the commit turns away without reading need no work.
    if (!QFileInfo(path).isFile() || !CanReadExtension(path)) continue;
    std::shared_ptr<Slot> s = NewSlot(NextToDispatch);
    s->Estimate = WorkMemoryEstimate(path, s->Work.Settings);
    // Held back while the pictures in work would pass the budget, and tried again after the
    // next commit. With nothing of the run in work a picture goes ahead whatever its size and
    // whatever else holds the budget: the run never waits for nothing.
    if (InFlight == 0)
      Memory->Force(s->Estimate);
    else if (!Memory->TryTake(s->Estimate))
      return;
    s->Counted = true;
    ++InFlight;
    Slots[static_cast<std::size_t>(NextToDispatch)] = s;
    Start([s] {
      DoPictureWork(s->Work);
      s->Finished.finish();
    });
  }
}

void PictureQueue::Release(int index) {
  std::shared_ptr<Slot>& slot = Slots[static_cast<std::size_t>(index)];
  if (slot && slot->Counted) {
    --InFlight;
    Memory->Give(slot->Estimate);
  }
  slot.reset();
}

void PictureQueue::RunStep(const std::function<void()>& step) {
  if (StepsOnOwner) {
    step();
    return;
  }
  // Shared with the task: it still touches the promise after the wait has seen it finish.
  struct Away {
    QPromise<void> Promise;
    std::exception_ptr Error;
  };
  const auto away = std::make_shared<Away>();
  QFuture<void> done = away->Promise.future();
  away->Promise.start();
  // Ahead of the pictures queued for the pool: the commit waits for this one.
  Start(
      [away, &step] {
        try {
          step();
        } catch (...) {
          away->Error = std::current_exception();
        }
        away->Promise.finish();
      },
      1);
  WaitFor(done);
  done.waitForFinished();
  if (away->Error) std::rethrow_exception(away->Error);
}

PictureWork& PictureQueue::Await(int index) {
  std::shared_ptr<Slot>& slot = Slots[static_cast<std::size_t>(index)];
  if (slot) {
    WaitFor(slot->Done);
    slot->Done.waitForFinished();
  } else {
    slot = NewSlot(index);
    PictureWork& work = slot->Work;
    RunStep([&work] { DoPictureWork(work); });
  }
  PictureWork& work = slot->Work;
  // Work dropped on the way (cancelled, or short of memory on the pool) is done again now.
  if (work.Out.Reached == PictureWork::Stage::NotStarted)
    RunStep([&work] { LoadPictureWork(work); });
  return work;
}
