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
// Two kinds of work take shares. A run's queue never waits: it asks (TryTake), holds a picture
// back when the answer is no, and forces the picture it cannot do without (Force). Work on a
// thread of its own that may wait (a preview) takes a Share, which waits while other Shares hold
// the memory it needs; it never waits for the queue's shares, since a run may itself be paused
// by a window that waits for that work (a modal dialog opened during the run), but the queue's
// shares count against it, and the queue counts the Shares.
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
  // Gives back bytes taken by TryTake or Force.
  void Give(qint64 bytes);

  // A share held for as long as the object lives: taken once it fits beside the shares taken,
  // or once no other Share is held (the queue's shares are not waited for); none for 0 bytes.
  class Share {
   public:
    Share(MemoryGate& gate, qint64 bytes);
    ~Share();
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;

   private:
    MemoryGate& Gate;
    const qint64 Bytes;
  };

 private:
  const qint64 Limit;
  mutable QMutex Lock;
  QWaitCondition Freed;
  qint64 InUse = 0;
  int Holders = 0;       // shares taken and not given back, of either kind
  int ShareHolders = 0;  // of them, Shares
};

// The memory budget of a process when none is given: a quarter of the physical memory (the
// work on a picture holds several times its decoded size at its peak), at least 256 MB.
qint64 DefaultMemoryBudget();

// The budget of the window's picture work: its previews, its result viewer and its runs take
// their shares here. DefaultMemoryBudget(), made at its first use.
MemoryGate& WindowMemory();
