#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "imaging/CodecRegistry.h"
#include "imaging/PictureError.h"

// Feeds one input to the frame count, the header reader and the full reader of the codec
// registered for ext.
// A PictureError is the expected answer to a bad file; anything else (a crash, a sanitizer
// report, another exception) is a finding.
//
// For a codec that decodes reduced (scaled true: ReadOptions::ScaleDenominator), the input's
// last byte also picks a reduction (its two low bits: none, 1/2, 1/4 or 1/8), so that every
// input, a seed as much as a file the fuzzer made, is read the same way each time it is fed.
// The reduced picture must then have each side of the full one divided by the reduction,
// rounded up.
inline int FuzzCodec(const char* ext, const std::uint8_t* data, std::size_t size,
                     bool scaled = false) {
  const Codec* codec = CodecRegistry::Instance().ForExtension(QString::fromLatin1(ext));
  if (!codec) std::abort();
  const ByteView bytes(data, size);
  // The count of the frames alone never fails (a file it cannot walk has one frame).
  if (codec->CountFrames(bytes).Count < 1) std::abort();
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
  QSize full;
  try {
    const Picture picture = codec->Read(bytes, {});
    if (picture.IsNull()) std::abort();
    full = picture.Image.size();
  } catch (const PictureError&) {
  }
  const int denominator = scaled && size > 0 ? 1 << (data[size - 1] & 3) : 1;
  if (denominator == 1) return 0;
  try {
    ReadOptions options;
    options.ScaleDenominator = denominator;
    const Picture reduced = codec->Read(bytes, options);
    if (reduced.IsNull()) std::abort();
    const auto side = [denominator](int length) {
      return (length + denominator - 1) / denominator;
    };
    if (full.isValid() && reduced.Image.size() != QSize(side(full.width()), side(full.height())))
      std::abort();
  } catch (const PictureError&) {
  }
  return 0;
}

// The target's entry point, and the extension of its codec (for the replay of fuzz_replay);
// QUILLOMAR_FUZZ_SCALED_CODEC for a codec that also decodes reduced.
#define QUILLOMAR_FUZZ_CODEC_WITH(ext, scaled)                                        \
  extern "C" const char* QuillomarFuzzExtension() { return ext; }                     \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
    return FuzzCodec(ext, data, size, scaled);                                        \
  }
#define QUILLOMAR_FUZZ_CODEC(ext) QUILLOMAR_FUZZ_CODEC_WITH(ext, false)
#define QUILLOMAR_FUZZ_SCALED_CODEC(ext) QUILLOMAR_FUZZ_CODEC_WITH(ext, true)
