// libFuzzer target: the JPEG reader (header, full read, and a reduced read picked by the input's
// last byte) on arbitrary bytes.
#include "FuzzCodec.h"

QUILLOMAR_FUZZ_SCALED_CODEC("jpg")
