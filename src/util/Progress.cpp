#include "util/Progress.h"

#include <limits>

// The percentages depend on quotients rounded to a 64-bit significand; a compiler whose long
// double is a plain double would silently change them.
static_assert(std::numeric_limits<long double>::digits == 64,
              "the progress arithmetic needs the x87 extended long double");

int ProgressPercent(int index, int count) {
  if (count <= 0) return 0;
  // The volatile stores keep the compiler from carrying a quotient in any other precision.
  volatile long double step = 100.0L / count;
  volatile long double value = step * index;
  return static_cast<int>(value);
}
