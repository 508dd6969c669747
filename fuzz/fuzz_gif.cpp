// libFuzzer target: the GIF reader (header and full read, and the walk that counts the frames)
// on arbitrary bytes.
#include "FuzzCodec.h"

QUILLOMAR_FUZZ_CODEC("gif")
