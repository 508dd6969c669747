/*
 * Reads and writes picture files through the codec that CodecRegistry gives for a file: chosen by
 * its first 64 bytes, by extension when no signature matches, and always by extension for camera
 * RAW. A file is held by MappedFile, mapped or else copied, and its bytes go to the codec as a
 * ByteView. Every failure of a codec's Read or Write passes through Guarded and comes out as
 * PictureError, while the header, estimate and file type functions give empty facts or 0 instead.
 * Writing encodes the whole file into memory first, in sRGB where the format carries no colour
 * profile, and only then replaces the file on disk.
 */
#include "imaging/PictureIO.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <new>

#include "imaging/CodecRegistry.h"
#include "imaging/ColorConversion.h"
#include "imaging/PictureError.h"
#include "imaging/PictureLimits.h"
#include "util/FileWrite.h"

namespace {

// Only the text after the last dot of the file name counts: "a.tar.gz" gives "gz", and
// "dir.v2/photo" gives an empty string because the dot lies in the directory.
QString ExtensionOf(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : name.mid(dot + 1);
}

// A file's bytes, memory-mapped where possible so that a header read touches only the pages
// it needs.
class MappedFile {
 public:
  // The QFile stays open as a member because the mapping lives only as long as it does, so a
  // ByteView from Bytes() must not outlive this object.
  explicit MappedFile(const QString& path) : File(path) {
    if (!File.open(QIODevice::ReadOnly))
      throw PictureError(QStringLiteral("Cannot open %1: %2").arg(path, File.errorString()));
    const qint64 size = File.size();
    // An empty file is refused here, and a mapping of zero bytes could not be made anyway.
    if (size <= 0) throw PictureError(QStringLiteral("The file %1 is empty.").arg(path));
    if (uchar* p = File.map(0, size)) {
      Data = ByteView(p, static_cast<std::size_t>(size));
    } else {
      // When mapping fails the whole file is copied, and a short read throws rather than handing a
      // codec a truncated file.
      Copy = File.readAll();
      if (Copy.size() != size) throw PictureError(QStringLiteral("Cannot read %1.").arg(path));
      Data = ByteView(reinterpret_cast<const std::uint8_t*>(Copy.constData()),
                      static_cast<std::size_t>(Copy.size()));
    }
  }
  ByteView Bytes() const { return Data; }

 private:
  QFile File;
  QByteArray Copy;
  ByteView Data;
};

// The codec that reads data: by content first, by extension when no signature matches. A
// camera RAW extension wins over the TIFF container that many RAW formats use.
const Codec* ReaderFor(ByteView data, const QString& ext) {
  const CodecRegistry& registry = CodecRegistry::Instance();
  const Codec* byExt = registry.ForExtension(ext);
  if (byExt && byExt->FileType() == PictureFileType::CameraRaw) return byExt;
  // A signature is matched against at most 64 bytes; shorter data is offered whole.
  const Codec* byContent = registry.ForContent(data.first(std::min<std::size_t>(data.size(), 64)));
  return byContent ? byContent : byExt;
}

// Runs a codec call, turning every failure into PictureError.
template <typename F>
auto Guarded(F&& f) -> decltype(f()) {
  // A PictureError passes through unchanged and a failed allocation gets a memory message, while
  // any other std::exception keeps its own text; throws of other kinds are not caught here.
  try {
    return f();
  } catch (const PictureError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw PictureError(QStringLiteral("Not enough memory to read the picture."));
  } catch (const std::exception& e) {
    throw PictureError(QString::fromLocal8Bit(e.what()));
  }
}

}  // namespace

// Either a bare extension or a path is accepted: "photo.jpg" and "dir/photo" are read as paths,
// while "jpg" is looked up as it stands.
bool CanReadExtension(const QString& pathOrExtension) {
  QString ext = pathOrExtension;
  if (ext.contains(QLatin1Char('/')) || ext.contains(QLatin1Char('\\')) ||
      ext.lastIndexOf(QLatin1Char('.')) > 0)
    ext = ExtensionOf(pathOrExtension);
  return CodecRegistry::Instance().ForExtension(ext) != nullptr;
}

bool WriterCarriesMetadata(const QString& extension) {
  const Codec* codec = CodecRegistry::Instance().ForExtension(extension);
  return codec && codec->CanWrite() && codec->CarriesMetadata();
}

Picture ReadPictureFromMemory(ByteView data, const QString& extensionHint,
                              const ReadOptions& options) {
  if (data.empty()) throw PictureError(QStringLiteral("The file is empty."));
  const Codec* codec = ReaderFor(data, extensionHint);
  if (!codec) throw PictureError(QStringLiteral("Unknown picture format."));
  return Guarded([&] { return codec->Read(data, options); });
}

// Any throw from the codec yields empty facts, so a damaged header never stops a caller that only
// lists files.
HeaderFacts ReadHeaderFactsFromMemory(ByteView data, const QString& extensionHint) {
  if (data.empty()) return {};
  const Codec* codec = ReaderFor(data, extensionHint);
  if (!codec) return {};
  try {
    return codec->ReadHeader(data);
  } catch (...) {
    return {};
  }
}

Picture ReadPicture(const QString& path, const ReadOptions& options) {
  const MappedFile file(path);
  return ReadPictureFromMemory(file.Bytes(), ExtensionOf(path), options);
}

// The file is mapped once and read twice: chooseOptions sees the header facts, or empty facts when
// they cannot be read, and its options drive the full read.
Picture ReadPicture(const QString& path,
                    const std::function<ReadOptions(const HeaderFacts&)>& chooseOptions) {
  const MappedFile file(path);
  const QString ext = ExtensionOf(path);
  const ReadOptions options = chooseOptions(ReadHeaderFactsFromMemory(file.Bytes(), ext));
  return ReadPictureFromMemory(file.Bytes(), ext, options);
}

HeaderFacts ReadHeaderFacts(const QString& path) {
  try {
    const MappedFile file(path);
    return ReadHeaderFactsFromMemory(file.Bytes(), ExtensionOf(path));
  } catch (...) {
    return {};
  }
}

qint64 ReadMemoryEstimate(const QString& path,
                          const std::function<ReadOptions(const HeaderFacts&)>& chooseOptions,
                          HeaderFacts* facts) {
  // The facts are cleared first so that every early return of 0 leaves them empty.
  if (facts) *facts = {};
  try {
    const MappedFile file(path);
    const ByteView data = file.Bytes();
    const Codec* codec = ReaderFor(data, ExtensionOf(path));
    if (!codec) return 0;
    const HeaderFacts header = codec->ReadHeader(data);
    if (header.Width <= 0 || header.Height <= 0) return 0;
    if (facts) *facts = header;
    // The estimate is the size of the file's bytes plus what the codec expects to allocate with
    // the chosen options.
    return qint64(data.size()) + codec->ReadMemoryEstimate(data, header, chooseOptions(header));
  } catch (...) {
    if (facts) *facts = {};
    return 0;
  }
}

qint64 WriteMemoryEstimate(const QString& extension, int width, int height, bool alpha) {
  const Codec* codec = CodecRegistry::Instance().ForExtension(extension);
  if (!codec || !codec->CanWrite()) return 0;
  // A format without a colour profile may need the sRGB copy that EncodePicture makes, so that
  // copy's bytes are counted.
  const qint64 srgbCopy = codec->CarriesIccProfile() ? 0 : PictureBytes(width, height, alpha);
  return codec->WriteMemoryEstimate(width, height, alpha) + srgbCopy;
}

int ContentFileType(const QString& path) { return ContentFileType(path, nullptr); }

int ContentFileType(const QString& path, FrameCount* frames) {
  // Frames are cleared first, so the count stays empty whenever the type is unknown or no count is
  // made.
  if (frames) *frames = {};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return 0;
  // Every signature is decided within the first 64 bytes.
  const QByteArray head = file.read(64);
  if (head.isEmpty()) return 0;
  const ByteView headView(reinterpret_cast<const std::uint8_t*>(head.constData()),
                          static_cast<std::size_t>(head.size()));
  const Codec* codec = ReaderFor(headView, ExtensionOf(path));
  if (!codec) return 0;
  // The frames of a format that can hold several: its own count, on a small file read whole
  // (one read costs less than mapping it), on a larger one mapped into memory, so that only the
  // pages the count looks at are read.
  if (frames && codec->HoldsFrames() && codec->MatchesSignature(headView)) {
    constexpr qint64 kReadWhole = 64 << 10;
    const qint64 size = file.size();
    // Past 64 KiB the file is mapped; if mapping fails it is read from the start instead.
    uchar* mapped = size > kReadWhole ? file.map(0, size) : nullptr;
    if (mapped) {
      *frames = codec->CountFrames(ByteView(mapped, static_cast<std::size_t>(size)));
      file.unmap(mapped);
    } else if (size <= kReadWhole || file.seek(0)) {
      // Here the file position lies after the 64-byte head, so a small file is the head plus the
      // rest of it.
      const QByteArray whole = size <= kReadWhole ? head + file.readAll() : file.readAll();
      *frames =
          codec->CountFrames(ByteView(reinterpret_cast<const std::uint8_t*>(whole.constData()),
                                      static_cast<std::size_t>(whole.size())));
    }
  }
  return codec->FileType();
}

QByteArray EncodePicture(const Picture& picture, const QString& extension) {
  const Codec* codec = CodecRegistry::Instance().ForExtension(extension);
  if (!codec || !codec->CanWrite())
    throw PictureError(QStringLiteral("Cannot write .%1 files.").arg(extension));
  return EncodePicture(picture, *codec);
}

QByteArray EncodePicture(const Picture& picture, const Codec& codec) {
  if (!codec.CanWrite())
    throw PictureError(QStringLiteral("Cannot write %1 files.").arg(codec.Description()));
  if (picture.IsNull()) throw PictureError(QStringLiteral("There is no picture to write."));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!codec.CarriesIccProfile() && !picture.Params.IccProfile.isEmpty()) {
    // The format cannot say what colours the pixels mean: they become sRGB's, which every
    // viewer assumes.
    Picture srgb = picture;
    Guarded([&] { ConvertPictureToSrgb(srgb); });
    Guarded([&] { codec.Write(srgb, buffer); });
  } else {
    Guarded([&] { codec.Write(picture, buffer); });
  }
  return bytes;
}

QString UnwritableExtensionText(const QString& path, const QString& extension) {
  // A typed name such as "..", made "__", or "photo" chooses no format at all.
  if (extension.isEmpty())
    return QStringLiteral(
               "Cannot write %1: the name has no extension (.jpg, .png, ...) to choose the "
               "picture format by.")
        .arg(path);
  return QStringLiteral("Cannot write %1: .%2 files cannot be written.").arg(path, extension);
}

void WritePicture(const Picture& picture, const QString& path) {
  const QString ext = ExtensionOf(path);
  const Codec* codec = CodecRegistry::Instance().ForExtension(ext);
  if (!codec || !codec->CanWrite()) throw PictureError(UnwritableExtensionText(path, ext));
  // An encoder that produced nothing is treated as a failure, so an existing file is never
  // replaced by an empty one.
  const QByteArray bytes = EncodePicture(picture, *codec);
  if (bytes.isEmpty())
    throw PictureError(QStringLiteral("Cannot write %1: nothing was written.").arg(path));
  WriteFileReplacing(path, bytes);
}
