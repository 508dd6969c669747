// libFuzzer target: the TIFF reader (header and full read) on arbitrary bytes.
#include "FuzzCodec.h"

QUILLOMAR_FUZZ_CODEC("tif")
