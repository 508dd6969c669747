// libFuzzer target: the AVIF reader (header and full read) on arbitrary bytes.
#include "FuzzCodec.h"

QUILLOMAR_FUZZ_CODEC("avif")
