/*
 * Keeps the shared budget with one mutex over the byte total and the holder counts. TryTake and
 * Force never block. A Share's constructor waits on the condition until its bytes fit or no other
 * Share is held, and each release wakes every waiter to check again.
 */
#include "util/MemoryGate.h"

#include <QMutexLocker>
#include <algorithm>

#include "util/MemoryTuning.h"

MemoryGate::MemoryGate(qint64 budget) : Limit(std::max<qint64>(0, budget)) {}

qint64 MemoryGate::Taken() const {
  QMutexLocker locked(&Lock);
  return InUse;
}

bool MemoryGate::TryTake(qint64 bytes) {
  QMutexLocker locked(&Lock);
  // With no holders, any size is let through, so a picture larger than the whole budget still runs
  // alone.
  if (Holders > 0 && InUse + bytes > Limit) return false;
  InUse += bytes;
  ++Holders;
  return true;
}

void MemoryGate::Force(qint64 bytes) {
  QMutexLocker locked(&Lock);
  InUse += bytes;
  ++Holders;
}

void MemoryGate::Give(qint64 bytes) {
  QMutexLocker locked(&Lock);
  InUse -= bytes;
  --Holders;
  Freed.wakeAll();
}

MemoryGate::Share::Share(MemoryGate& gate, qint64 bytes) : Gate(gate), Bytes(bytes) {
  if (Bytes <= 0) return;
  QMutexLocker locked(&Gate.Lock);
  while (Gate.ShareHolders > 0 && Gate.InUse + Bytes > Gate.Limit) Gate.Freed.wait(&Gate.Lock);
  Gate.InUse += Bytes;
  ++Gate.Holders;
  ++Gate.ShareHolders;
}

MemoryGate::Share::~Share() {
  if (Bytes <= 0) return;
  QMutexLocker locked(&Gate.Lock);
  Gate.InUse -= Bytes;
  --Gate.Holders;
  --Gate.ShareHolders;
  Gate.Freed.wakeAll();
}

qint64 DefaultMemoryBudget() {
  constexpr qint64 kMinimum = qint64(256) << 20;
  return std::max(kMinimum, PhysicalMemoryBytes() / 4);
}

MemoryGate& WindowMemory() {
  static MemoryGate gate(DefaultMemoryBudget());
  return gate;
}
