#pragma once

#include "imaging/Codec.h"
#include "imaging/HeaderFacts.h"

// Read options for a picture that is only to be looked at: a view needs no more pixels than a
// screen can show, so a JPEG much larger than a screen (both sides at least twice 1600 x 1200)
// is decoded already reduced by DCT scaling, by 1/2, 1/4 or 1/8. Other formats read whole.
ReadOptions ScreenReadOptions(const HeaderFacts& facts);
