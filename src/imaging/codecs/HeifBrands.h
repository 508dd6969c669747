#pragma once

#include <optional>

#include "imaging/Codec.h"

// HEIF files (HEIC, AVIF) begin with a file type box whose brands name the coding.
enum class HeifFamily { Heic, Avif };

// The family that a file's first bytes declare: the major brand, else the first compatible
// brand that names a coding; a file that is only declared HEIF ("mif1", "msf1") counts as HEIC.
// Nothing for a file without a HEIF file type box.
std::optional<HeifFamily> HeifFamilyOf(ByteView head);
