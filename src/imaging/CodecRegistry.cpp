/*
 * Holds the default implementations of Codec's optional operations and the process-wide codec
 * registry. The registry is built once on first use and owns every codec a factory yields. It
 * answers lookups by extension, by leading bytes and by file type, walking the codecs in
 * construction order and returning the first that fits.
 */
#include "imaging/CodecRegistry.h"

#include "imaging/PictureError.h"
#include "imaging/PictureLimits.h"
#include "imaging/codecs/Codecs.h"

qint64 Codec::ReadMemoryEstimate(ByteView, const HeaderFacts& facts, const ReadOptions&) const {
  // Twice the picture at the header's size, with alpha counted when the facts allow it.
  return 2 * PictureBytes(facts.Width, facts.Height, MayHaveAlpha(facts));
}

qint64 Codec::WriteMemoryEstimate(int width, int height, bool alpha) const {
  return 2 * PictureBytes(width, height, alpha);
}

void Codec::Write(const Picture&, QIODevice&) const {
  throw PictureError(QStringLiteral("Writing %1 files is not supported.").arg(Description()));
}

FrameCount Codec::CountFrames(ByteView data) const {
  try {
    // Any exception from the header read gives a default-constructed FrameCount.
    return ReadHeader(data).Frames;
  } catch (...) {
    return {};
  }
}

const CodecRegistry& CodecRegistry::Instance() {
  // A function-local static is constructed once, even when several threads ask for it first.
  static const CodecRegistry registry;
  return registry;
}

CodecRegistry::CodecRegistry() {
  // Content detection tries the codecs in this order; formats with strong signatures first,
  // those with weak or no signature (TGA, WBMP, RAW) last.
  std::unique_ptr<Codec> (*const factories[])() = {
      MakeJpegCodec, MakePngCodec,  MakeGifCodec,  MakeTiffCodec, MakeBmpCodec,
      MakeHeicCodec, MakeAvifCodec, MakeWebpCodec, MakeJxlCodec,  MakeJp2Codec,
      MakeJ2kCodec,  MakeIcoCodec,  MakeCurCodec,  MakePcxCodec,  MakeDcxCodec,
      MakePnmCodec,  MakeRawCodec,  MakeTgaCodec,  MakeWbmpCodec};
  for (auto factory : factories) {
    // A factory may return null; that format is then absent from every lookup.
    if (auto codec = factory()) {
      All.push_back(codec.get());
      Owned.push_back(std::move(codec));
    }
  }
}

const Codec* CodecRegistry::ForExtension(const QString& ext) const {
  QString e = ext.toLower();
  // Case and one leading dot are ignored, so ".JPG" and "jpg" find the same codec.
  if (e.startsWith(QLatin1Char('.'))) e.remove(0, 1);
  if (e.isEmpty()) return nullptr;
  for (const Codec* codec : All)
    if (codec->Extensions().contains(e)) return codec;
  return nullptr;
}

const Codec* CodecRegistry::ForContent(ByteView head) const {
  if (head.empty()) return nullptr;
  // The order matters: the first codec whose signature matches wins.
  for (const Codec* codec : All)
    if (codec->MatchesSignature(head)) return codec;
  return nullptr;
}

const Codec* CodecRegistry::ForFileType(int fileType) const {
  for (const Codec* codec : All)
    if (codec->FileType() == fileType) return codec;
  return nullptr;
}
