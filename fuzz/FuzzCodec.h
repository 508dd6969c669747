#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "imaging/CodecRegistry.h"
#include "imaging/PictureError.h"

// Feeds one input to the header reader and the full reader of the codec registered for ext.
// A PictureError is the expected answer to a bad file; anything else (a crash, a sanitizer
// report, another exception) is a finding.
inline int FuzzCodec(const char* ext, const std::uint8_t* data, std::size_t size) {
  const Codec* codec = CodecRegistry::Instance().ForExtension(QString::fromLatin1(ext));
  if (!codec) std::abort();
  const ByteView bytes(data, size);
  try {
    // Decoding costs time in proportion to the pixels, and under the sanitizers a picture of a
    // few hundred megapixels (legal up to the library's limit, and cheap to describe in a few
    // bytes) takes minutes: beyond kMaxFuzzPixels only the header is read. The limit itself is
    // tested by the hostile-file tests.
    constexpr long long kMaxFuzzPixels = 16LL * 1000 * 1000;
    const HeaderFacts facts = codec->ReadHeader(bytes);
    if (static_cast<long long>(facts.Width) * facts.Height > kMaxFuzzPixels) return 0;
  } catch (const PictureError&) {
  }
  try {
    const Picture picture = codec->Read(bytes, {});
    if (picture.IsNull()) std::abort();
  } catch (const PictureError&) {
  }
  return 0;
}

// The target's entry point, and the extension of its codec (for the replay of fuzz_replay).
#define QUILLOMAR_FUZZ_CODEC(ext)                                                     \
  extern "C" const char* QuillomarFuzzExtension() { return ext; }                     \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
    return FuzzCodec(ext, data, size);                                                \
  }
