#pragma once

#include <QMutex>
#include <QWaitCondition>
#include <QtGlobal>

// A memory budget shared by the work that holds pictures at once: each work takes its share (its
// estimate, in bytes) before it starts and gives it back when it ends. A share is given while
// the shares taken and it stay within the budget; with nothing taken a share is always given,
// whatever its size, so that no work waits for nothing. The memory in work thus stays within the
// budget, or is one work alone.
//
// Threads: every member may be called from any thread.
class MemoryGate {
 public:
  explicit MemoryGate(qint64 budget);
  MemoryGate(const MemoryGate&) = delete;
  MemoryGate& operator=(const MemoryGate&) = delete;

  qint64 Budget() const { return Limit; }
  // The bytes of the shares taken and not yet given back.
  qint64 Taken() const;

  // Takes bytes when they fit beside the shares taken, or when none is taken; false (nothing
  // taken) otherwise.
  bool TryTake(qint64 bytes);
  // Takes bytes whatever is taken: for work that must go ahead now.
  void Force(qint64 bytes);
  // Waits until TryTake(bytes) succeeds.
  void Take(qint64 bytes);
  // Gives back bytes taken before; waiting takers try again.
  void Give(qint64 bytes);

  // A share held for as long as the object lives (none when bytes is 0).
  class Share {
   public:
    Share() = default;
    Share(MemoryGate& gate, qint64 bytes) : Gate(&gate), Bytes(bytes) { gate.Take(bytes); }
    ~Share() {
      if (Gate) Gate->Give(Bytes);
    }
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;

   private:
    MemoryGate* Gate = nullptr;
    qint64 Bytes = 0;
  };

 private:
  const qint64 Limit;
  mutable QMutex Lock;
  QWaitCondition Freed;
  qint64 InUse = 0;
  int Holders = 0;  // shares taken and not given back
};

// The memory budget of a process when none is given: a quarter of the physical memory (the
// work on a picture holds several times its decoded size at its peak), at least 256 MB.
qint64 DefaultMemoryBudget();

// The budget of the window's picture work: its previews, its result viewer and its runs take
// their shares here. DefaultMemoryBudget(), made at its first use.
MemoryGate& WindowMemory();
