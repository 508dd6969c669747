#include "imaging/ScreenRead.h"

ReadOptions ScreenReadOptions(const HeaderFacts& facts) {
  ReadOptions options;
  while (options.ScaleDenominator < 8 && facts.Width / (options.ScaleDenominator * 2) >= 1600 &&
         facts.Height / (options.ScaleDenominator * 2) >= 1200)
    options.ScaleDenominator *= 2;
  return options;
}
