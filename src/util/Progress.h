#pragma once

// The percent a progress display shows after item index (0-based) of count:
// trunc(100 / count x index), computed in floating point with a 64-bit significand (100 / count
// rounded to 64 significant bits, the product rounded again, then truncated toward zero), as
// the run's and the loading's progress bars show it: 35 items give 59, not 60, after the 22nd.
// 0 for a count that is not positive.
int ProgressPercent(int index, int count);
