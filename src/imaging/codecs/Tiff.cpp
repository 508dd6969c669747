// TIFF through libtiff: the codec's signature, extensions and entry points. The work is split
// the way the format splits: TiffGlue (libtiff's in-memory file and error handlers), TiffRead
// and TiffWrite; the EXIF goes through the metadata library (Metadata.h).

#include "imaging/codecs/Tiff.h"

#include <QIODevice>

#include "imaging/PictureError.h"
#include "imaging/PictureLimits.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/codecs/TiffGlue.h"

namespace {

class TiffCodec final : public Codec {
 public:
  int FileType() const override { return PictureFileType::Tiff; }
  QString Description() const override { return Tiff::kDescription; }
  QStringList Extensions() const override {
    // Fax files (.fax .g3n .g3f) are offered with TIFF: those in a TIFF wrapper read by their
    // content; a bare fax stream has no size and is refused when read.
    return {QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("fax"),
            QStringLiteral("g3n"), QStringLiteral("g3f")};
  }

  bool MatchesSignature(ByteView head) const override {
    if (head.size() < 4) return false;
    const bool little =
        head[0] == 'I' && head[1] == 'I' && head[3] == 0 && (head[2] == 42 || head[2] == 43);
    const bool big =
        head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43);
    return little || big;
  }

  HeaderFacts ReadHeader(ByteView data) const override { return Tiff::ReadTiffHeader(data); }

  Picture Read(ByteView data, const ReadOptions&) const override { return Tiff::ReadTiff(data); }

  bool HoldsFrames() const override { return true; }  // the pages of a multi-page file
  FrameCount CountFrames(ByteView data) const override { return Tiff::CountPages(data); }

  bool CanWrite() const override { return true; }
  // LZW may write more than the rows hold (a third more for noise); libtiff's in-memory file
  // and the device's copy both hold it.
  qint64 WriteMemoryEstimate(int width, int height, bool alpha) const override {
    return 3 * qint64(width) * (alpha ? 4 : 3) * height + (1 << 20);
  }
  bool CarriesIccProfile() const override { return true; }
  bool CarriesMetadata() const override { return true; }

  void Write(const Picture& picture, QIODevice& out) const override {
    if (picture.IsNull()) throw PictureError(QStringLiteral("There is no picture to write."));
    CheckPictureSize(picture.Width(), picture.Height());
    // libtiff writes into memory, where it can also read back what it wrote (it does so when it
    // links directories); the finished file then goes to the device in one piece.
    QByteArray bytes;
    Tiff::WriteTiff(picture, bytes);
    if (out.write(bytes) != bytes.size())
      throw PictureError(QStringLiteral("Cannot write the TIFF file: %1").arg(out.errorString()));
  }
};

}  // namespace

std::unique_ptr<Codec> MakeTiffCodec() { return std::make_unique<TiffCodec>(); }
