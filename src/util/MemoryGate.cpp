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

void MemoryGate::Take(qint64 bytes) {
  QMutexLocker locked(&Lock);
  while (Holders > 0 && InUse + bytes > Limit) Freed.wait(&Lock);
  InUse += bytes;
  ++Holders;
}

void MemoryGate::Give(qint64 bytes) {
  QMutexLocker locked(&Lock);
  InUse -= bytes;
  --Holders;
  Freed.wakeAll();
}

qint64 DefaultMemoryBudget() {
  constexpr qint64 kMinimum = qint64(256) << 20;
  return std::max(kMinimum, PhysicalMemoryBytes() / 4);
}

MemoryGate& WindowMemory() {
  static MemoryGate gate(DefaultMemoryBudget());
  return gate;
}
