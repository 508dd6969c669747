// PNG through libpng: the codec's signature, extensions and entry points. Reading (PngRead) and
// writing (PngWrite) share the error handling of PngGlue; the image data goes through
// libdeflate (PngImageData).

#include "imaging/codecs/Png.h"

#include <cstring>

#include "imaging/PictureError.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/codecs/PngGlue.h"

namespace {

// Holds no fields: each method returns a constant or forwards to a function of the Png namespace.
class PngCodec final : public Codec {
 public:
  int FileType() const override { return PictureFileType::Png; }
  QString Description() const override { return Png::kDescription; }
  QStringList Extensions() const override { return {QStringLiteral("png")}; }

  bool MatchesSignature(ByteView head) const override {
    // The size check comes first, so memcmp never reads past a head shorter than the 8 signature
    // bytes; a head of 7 bytes gives false without comparing.
    return head.size() >= sizeof Png::kSignature &&
           std::memcmp(head.data(), Png::kSignature, 8) == 0;
  }

  HeaderFacts ReadHeader(ByteView data) const override { return Png::ReadPngHeader(data); }

  Picture Read(ByteView data, const ReadOptions& options) const override {
    // Only the scale denominator of the options reaches the reader; any other option is not passed
    // on.
    return Png::ReadPng(data, options.ScaleDenominator);
  }

  qint64 ReadMemoryEstimate(ByteView data, const HeaderFacts& facts,
                            const ReadOptions& options) const override {
    return Png::ReadPngMemoryEstimate(data, facts, options.ScaleDenominator);
  }

  // True for every PNG, animated or not: CountFrames reports one frame for a file without
  // animation control.
  bool HoldsFrames() const override { return true; }  // an animated PNG (APNG)
  FrameCount CountFrames(ByteView data) const override { return Png::AnimationFrames(data); }

  bool CanWrite() const override { return true; }
  qint64 WriteMemoryEstimate(int width, int height, bool alpha) const override {
    return Png::WritePngMemoryEstimate(width, height, alpha);
  }
  bool CarriesIccProfile() const override { return true; }
  bool CarriesMetadata() const override { return true; }

  void Write(const Picture& picture, QIODevice& out) const override { Png::WritePng(picture, out); }
};

}  // namespace

// Each call makes a new codec owned by the caller.
std::unique_ptr<Codec> MakePngCodec() { return std::make_unique<PngCodec>(); }
