/*
 * Turns a count of missing rows or pixels out of a total into the damage wording that readers
 * share.
 */
#include "imaging/Damage.h"

#include <algorithm>

int MissingPercent(long long missing, long long total) {
  if (total <= 0 || missing <= 0) return 0;
  if (missing >= total) return 100;
  // Rounds to the nearest percent. 1 of 300 gives (100 + 150) / 300 = 0, which the clamp raises to
  // 1. 299 of 300 gives 100, which the clamp lowers to 99.
  const long long percent = (missing * 100 + total / 2) / total;
  return int(std::clamp<long long>(percent, 1, 99));
}

QString EndsEarlyDamage(long long missing, long long total) {
  return QStringLiteral("the file ends early, %1% of the picture is missing")
      .arg(MissingPercent(missing, total));
}

QString CorruptDamage(long long missing, long long total) {
  return QStringLiteral("the data is damaged, %1% of the picture is missing")
      .arg(MissingPercent(missing, total));
}
