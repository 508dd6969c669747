// JPEG reading and writing through libjpeg-turbo.
//
// libjpeg reports errors by calling error_exit, which must not return. Here it longjmps back to
// a setjmp placed by Protected(); the C++ side then throws PictureError. Every call into the
// library runs inside a Protected() lambda that holds only trivially destructible locals, so
// the longjmp never skips a destructor; objects with destructors (QImage, vectors, the library
// structs' owner) live in the caller, outside the jump.

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "imaging/ColorConversion.h"
#include "imaging/Damage.h"
#include "imaging/JpegMarkers.h"
#include "imaging/Orientation.h"
#include "imaging/PictureError.h"
#include "imaging/PictureLimits.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/codecs/JpegQuality.h"

namespace {

const QString kDescription = QStringLiteral("JPEG image");

// A progressive file may hold any number of scans, each re-read over the whole coefficient
// buffer; a hostile file uses that to make decoding take hours. Real files have a dozen.
constexpr int kMaxScans = 1000;

constexpr char kExifPrefix[] = "Exif\0\0";  // 6 bytes

struct ErrorManager {
  jpeg_error_mgr Pub;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
  // Damage the decoder worked around: where it met the end of the data or corrupt data first
  // (the output row, and the scan, at that moment). -1 when it met none.
  int EndRow = -1, EndScan = -1;
  int CorruptRow = -1, CorruptScan = -1;
};

void ErrorExit(j_common_ptr info) {
  auto* err = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, err->Message);
  std::longjmp(err->Jump, 1);
}

// Warnings and trace messages are never printed. The warnings that mean lost picture data (the
// data ends early, or is corrupt) are recorded with the row the decoder had reached; others
// (extraneous bytes before a marker, odd but harmless headers) are not damage.
void EmitMessage(j_common_ptr info, int level) {
  if (level >= 0 || !info->is_decompressor) return;
  auto* err = reinterpret_cast<ErrorManager*>(info->err);
  const auto* d = reinterpret_cast<j_decompress_ptr>(info);
  const int row = int(d->output_scanline);
  const int scan = d->input_scan_number;
  switch (info->err->msg_code) {
    case JWRN_JPEG_EOF:
      if (err->EndRow < 0) err->EndRow = row, err->EndScan = scan;
      break;
    case JWRN_HIT_MARKER:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
      if (err->CorruptRow < 0) err->CorruptRow = row, err->CorruptScan = scan;
      break;
    default:
      break;
  }
}
void OutputMessage(j_common_ptr) {}

void InitErrorManager(ErrorManager& err) {
  jpeg_std_error(&err.Pub);
  err.Pub.error_exit = ErrorExit;
  err.Pub.emit_message = EmitMessage;
  err.Pub.output_message = OutputMessage;
  err.Message[0] = '\0';
}

// Runs f with err's jump buffer armed; false when libjpeg failed inside it. f must not own
// objects with destructors.
template <typename F>
bool Protected(ErrorManager& err, F&& f) {
  if (setjmp(err.Jump)) return false;
  f();
  return true;
}

void LimitScans(j_common_ptr info) {
  if (!info->is_decompressor) return;
  if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number <= kMaxScans) return;
  auto* err = reinterpret_cast<ErrorManager*>(info->err);
  std::snprintf(err->Message, sizeof err->Message, "The file has more than %d scans.", kMaxScans);
  std::longjmp(err->Jump, 1);
}

// Owns a decompressor and what libjpeg allocated for it.
struct Decompressor {
  ErrorManager Err;
  jpeg_decompress_struct Info{};
  jpeg_progress_mgr Progress{};

  Decompressor() { InitErrorManager(Err); }
  ~Decompressor() {
    jpeg_destroy_decompress(&Info);  // harmless on a struct that was never created
  }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;

  [[noreturn]] void Fail() const {
    throw PictureError(QStringLiteral("Cannot read the JPEG picture: %1")
                           .arg(QString::fromLocal8Bit(Err.Message)));
  }
};

// What OpenAndReadHeader keeps of the markers before the first scan.
enum class Markers { Exif, All };

// Opens data and reads the header (up to the first scan). The APP1 markers are kept (the EXIF
// block gives the orientation); with Markers::All also APP2 (ICC), APP13 and COM. Throws
// PictureError.
void OpenAndReadHeader(Decompressor& d, ByteView data, Markers markers) {
  const bool metadata = markers == Markers::All;
  const bool ok = Protected(d.Err, [&] {
    d.Info.err = &d.Err.Pub;
    jpeg_create_decompress(&d.Info);
    d.Info.err = &d.Err.Pub;
    d.Progress.progress_monitor = LimitScans;
    d.Info.progress = &d.Progress;
    jpeg_mem_src(&d.Info, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_save_markers(&d.Info, JPEG_APP0 + 1, 0xFFFF);
    if (metadata) {
      jpeg_save_markers(&d.Info, JPEG_APP0 + 2, 0xFFFF);
      jpeg_save_markers(&d.Info, JPEG_APP0 + 13, 0xFFFF);
      jpeg_save_markers(&d.Info, JPEG_COM, 0xFFFF);
    }
    jpeg_read_header(&d.Info, TRUE);
  });
  if (!ok) d.Fail();
}

// Dots per inch from the JFIF density; unit 1 is inches, 2 centimetres.
std::pair<int, int> DensityDpi(const jpeg_decompress_struct& info) {
  if (!info.saw_JFIF_marker || info.X_density == 0 || info.Y_density == 0)
    return {kDefaultDpi, kDefaultDpi};
  if (info.density_unit == 1) return {info.X_density, info.Y_density};
  if (info.density_unit == 2)
    return {int(std::lround(info.X_density * 2.54)), int(std::lround(info.Y_density * 2.54))};
  return {kDefaultDpi, kDefaultDpi};
}

// The facts of the file whose header info holds, with the picture's size given.
HeaderFacts FactsOf(const jpeg_decompress_struct& info, QSize size) {
  const auto [dpiX, dpiY] = DensityDpi(info);
  return {.FileType = PictureFileType::Jpeg,
          .FormatDescription = kDescription,
          .Width = size.width(),
          .Height = size.height(),
          .BitsPerSample = info.data_precision,
          .SamplesPerPixel = info.num_components,
          .DpiX = dpiX,
          .DpiY = dpiY,
          .Frames = {}};
}

bool StartsWith(const jpeg_marker_struct* m, const char* prefix, unsigned length) {
  return m->data_length >= length && std::memcmp(m->data, prefix, length) == 0;
}

QByteArray MarkerBytes(const jpeg_marker_struct* m, unsigned skip) {
  return QByteArray(reinterpret_cast<const char*>(m->data) + skip, int(m->data_length - skip));
}

// The markers libjpeg saved, read as every JPEG path reads them (JpegMarkers.h).
void ReadMetadata(const Decompressor& d, PictureParams& params) {
  std::vector<JpegMarkerData> markers;
  for (const jpeg_marker_struct* m = d.Info.marker_list; m; m = m->next)
    markers.push_back({std::uint8_t(m->marker), m->data, m->data_length});
  ReadJpegMetadata(markers, params);
}

// The orientation of the file's EXIF block (the first APP1 marker that holds one).
int OrientationOf(const Decompressor& d) {
  const unsigned exifLength = sizeof kExifPrefix - 1;
  for (const jpeg_marker_struct* m = d.Info.marker_list; m; m = m->next)
    if (m->marker == JPEG_APP0 + 1 && StartsWith(m, kExifPrefix, exifLength))
      return ExifOrientation(MarkerBytes(m, exifLength));
  return kUpright;
}

// What the decoder had to work around, in words for the user; empty for an intact file.
QString DamageOf(const ErrorManager& err, const jpeg_decompress_struct& info, int height) {
  if (err.EndRow < 0 && err.CorruptRow < 0) return {};
  const bool ended = err.EndRow >= 0;
  const int row = ended ? err.EndRow : err.CorruptRow;
  // A progressive file is decoded whole before the first row comes out: what is lost is the
  // detail of the scans from the damaged one on, all over the picture.
  if (info.progressive_mode)
    return QStringLiteral("%1, the picture lacks the detail of scan %2 and the scans after it")
        .arg(ended ? QStringLiteral("the file ends early") : QStringLiteral("the data is damaged"))
        .arg(ended ? err.EndScan : err.CorruptScan);
  return ended ? EndsEarlyDamage(height - row, height) : CorruptDamage(height - row, height);
}

// The quality the file's tables were most likely made with.
int QualityOf(const jpeg_decompress_struct& info) {
  auto table = [&](int component) -> const std::uint16_t* {
    if (component >= info.num_components) return nullptr;
    const int slot = info.comp_info[component].quant_tbl_no;
    if (slot < 0 || slot >= NUM_QUANT_TBLS || !info.quant_tbl_ptrs[slot]) return nullptr;
    return info.quant_tbl_ptrs[slot]->quantval;
  };
  const std::uint16_t* luminance = table(0);
  if (!luminance) return PictureParams{}.JpegQuality;
  // Colour files use a second table for the colour-difference components; Adobe RGB or CMYK
  // files may share the first one for all.
  const std::uint16_t* chrominance = table(1);
  if (chrominance == luminance) chrominance = nullptr;
  return EstimateJpegQuality(luminance, chrominance);
}

int ScaleDenominatorFor(int requested) {
  for (int d : {8, 4, 2})
    if (requested >= d) return d;
  return 1;
}

// Destination that streams the compressed bytes to a QIODevice through a fixed buffer.
struct DeviceDestination {
  jpeg_destination_mgr Pub{};
  QIODevice* Device = nullptr;
  JOCTET* Buffer = nullptr;
  std::size_t Size = 0;
  bool WriteFailed = false;
};

// Writes n bytes without letting a C++ exception escape into libjpeg.
bool WriteToDevice(DeviceDestination* dest, std::size_t n) noexcept {
  try {
    return dest->Device->write(reinterpret_cast<const char*>(dest->Buffer), qint64(n)) == qint64(n);
  } catch (...) {
    return false;
  }
}

void InitDestination(j_compress_ptr info) {
  auto* dest = reinterpret_cast<DeviceDestination*>(info->dest);
  dest->Pub.next_output_byte = dest->Buffer;
  dest->Pub.free_in_buffer = dest->Size;
}

boolean EmptyOutputBuffer(j_compress_ptr info) {
  auto* dest = reinterpret_cast<DeviceDestination*>(info->dest);
  if (!WriteToDevice(dest, dest->Size)) {
    dest->WriteFailed = true;
    ERREXIT(info, JERR_FILE_WRITE);
  }
  dest->Pub.next_output_byte = dest->Buffer;
  dest->Pub.free_in_buffer = dest->Size;
  return TRUE;
}

void TermDestination(j_compress_ptr info) {
  auto* dest = reinterpret_cast<DeviceDestination*>(info->dest);
  const std::size_t n = dest->Size - dest->Pub.free_in_buffer;
  if (n > 0 && !WriteToDevice(dest, n)) {
    dest->WriteFailed = true;
    ERREXIT(info, JERR_FILE_WRITE);
  }
}

struct Compressor {
  ErrorManager Err;
  jpeg_compress_struct Info{};
  DeviceDestination Dest;
  std::unique_ptr<JOCTET[]> Buffer;

  explicit Compressor(QIODevice& device) : Buffer(new JOCTET[65536]) {
    InitErrorManager(Err);
    Dest.Device = &device;
    Dest.Buffer = Buffer.get();
    Dest.Size = 65536;
    Dest.Pub.init_destination = InitDestination;
    Dest.Pub.empty_output_buffer = EmptyOutputBuffer;
    Dest.Pub.term_destination = TermDestination;
  }
  ~Compressor() { jpeg_destroy_compress(&Info); }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
};

// Whether every pixel of a 24-bit picture has equal red, green and blue.
bool IsGrey(const QImage& bgr) {
  for (int y = 0; y < bgr.height(); ++y) {
    const uchar* p = bgr.constScanLine(y);
    for (int x = 0; x < bgr.width(); ++x, p += 3)
      if (p[0] != p[1] || p[1] != p[2]) return false;
  }
  return true;
}

class JpegCodec final : public Codec {
 public:
  int FileType() const override { return PictureFileType::Jpeg; }
  QString Description() const override { return kDescription; }
  QStringList Extensions() const override {
    return {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jpe"),
            QStringLiteral("jfif")};
  }

  bool MatchesSignature(ByteView head) const override {
    return head.size() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
  }

  HeaderFacts ReadHeader(ByteView data) const override {
    Decompressor d;
    OpenAndReadHeader(d, data, Markers::Exif);
    const QSize upright =
        UprightSize(QSize(int(d.Info.image_width), int(d.Info.image_height)), OrientationOf(d));
    return FactsOf(d.Info, upright);
  }

  // The picture at the reduced size (and its turned copy when the EXIF orientation turns it);
  // a progressive or other multi-scan file also holds every coefficient of the stored picture
  // (two bytes a sample) until its last scan.
  qint64 ReadMemoryEstimate(ByteView data, const HeaderFacts& facts,
                            const ReadOptions& options) const override {
    Decompressor d;
    OpenAndReadHeader(d, data, Markers::Exif);
    const jpeg_decompress_struct& info = d.Info;
    const qint64 k = ScaleDenominatorFor(options.ScaleDenominator);
    const qint64 picture =
        PictureBytes((facts.Width + k - 1) / k, (facts.Height + k - 1) / k, false);
    qint64 coefficients = 0;
    bool multiScan = false;
    Protected(d.Err, [&] { multiScan = jpeg_has_multiple_scans(&d.Info); });
    if (multiScan) {
      int maxH = 1, maxV = 1;
      for (int c = 0; c < info.num_components; ++c) {
        maxH = std::max(maxH, info.comp_info[c].h_samp_factor);
        maxV = std::max(maxV, info.comp_info[c].v_samp_factor);
      }
      for (int c = 0; c < info.num_components; ++c) {
        const qint64 w =
            (qint64(info.image_width) * info.comp_info[c].h_samp_factor + maxH * 8 - 1) /
            (maxH * 8);
        const qint64 h =
            (qint64(info.image_height) * info.comp_info[c].v_samp_factor + maxV * 8 - 1) /
            (maxV * 8);
        // Rounded up to whole MCUs.
        coefficients +=
            (w + info.comp_info[c].h_samp_factor) * (h + info.comp_info[c].v_samp_factor) * 128;
      }
    }
    const qint64 turned = OrientationOf(d) > 1 ? picture : 0;
    return picture + turned + coefficients + (1 << 20);
  }

  Picture Read(ByteView data, const ReadOptions& options) const override {
    Decompressor d;
    OpenAndReadHeader(d, data, Markers::All);
    jpeg_decompress_struct& info = d.Info;
    CheckPictureSize(info.image_width, info.image_height);

    Picture picture;
    PictureParams& params = picture.Params;
    // The saved markers live until the decompressor finishes.
    ReadMetadata(d, params);
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    if (!Protected(d.Err, [&] {
          info.scale_num = 1;
          info.scale_denom = unsigned(ScaleDenominatorFor(options.ScaleDenominator));
          info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
          jpeg_calc_output_dimensions(&info);
        }))
      d.Fail();

    picture.Image = NewPictureImage(int(info.output_width), int(info.output_height));
    PreferHugePages(picture.Image.bits(), std::size_t(picture.Image.sizeInBytes()));
    const int width = int(info.output_width);
    const int height = int(info.output_height);
    std::vector<JSAMPROW> rows(std::size_t(height), nullptr);
    for (int y = 0; y < height; ++y) rows[std::size_t(y)] = picture.Image.scanLine(y);
    std::vector<JSAMPLE> cmykRow(cmyk ? std::size_t(width) * 4 : 0);
    // Adobe writers store CMYK inverted (0 = full ink); the others store it plainly. The file's
    // own profile, where it has one, turns the inks into sRGB.
    std::optional<SrgbConverter> cmykToSrgb;
    if (cmyk)
      cmykToSrgb.emplace(info.saw_Adobe_marker ? SourceSpace::Cmyk8Adobe : SourceSpace::Cmyk8,
                         params.IccProfile);

    if (!Protected(d.Err, [&] {
          jpeg_start_decompress(&info);
          while (info.output_scanline < info.output_height) {
            const JDIMENSION y = info.output_scanline;
            if (cmyk) {
              JSAMPROW row = cmykRow.data();
              if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
              cmykToSrgb->Convert(row, rows[y], width);
            } else if (jpeg_read_scanlines(&info, rows.data() + y, info.output_height - y) == 0) {
              break;
            }
          }
        }))
      d.Fail();
    // Rows the library could not deliver stay black rather than uninitialised.
    for (int y = int(info.output_scanline); y < height; ++y)
      std::memset(rows[std::size_t(y)], 0, std::size_t(width) * 3);
    params.Facts() = FactsOf(info, QSize(int(info.image_width), int(info.image_height)));
    params.JpegQuality = QualityOf(info);
    const int orientation = OrientationOf(d);
    // Trailing damage after the last row does not spoil the picture.
    Protected(d.Err, [&] { jpeg_finish_decompress(&info); });
    params.Damage = DamageOf(d.Err, info, height);
    if (int(info.output_scanline) < height && params.Damage.isEmpty())
      params.Damage = EndsEarlyDamage(height - int(info.output_scanline), height);
    // The pixels are sRGB now; a CMYK profile no longer describes them.
    if (cmyk) params.IccProfile.clear();
    OrientUpright(picture, orientation);
    return picture;
  }

  bool CanWrite() const override { return true; }
  // The coded bytes, at most about as many as the 24-bit pixels at quality 100; rows are handed
  // to libjpeg from the picture itself.
  qint64 WriteMemoryEstimate(int width, int height, bool) const override {
    return 3 * qint64(width) * height + (1 << 20);
  }
  bool CarriesIccProfile() const override { return true; }
  bool CarriesMetadata() const override { return true; }

  void Write(const Picture& picture, QIODevice& out) const override {
    const PictureParams& params = picture.Params;
    QImage source = picture.Image;
    if (source.format() != QImage::Format_BGR888)
      source = source.convertToFormat(QImage::Format_BGR888);
    if (source.isNull()) throw PictureError(QStringLiteral("There is no picture to write."));
    const int width = source.width();
    const int height = source.height();
    const bool grey = params.SamplesPerPixel == 1 && IsGrey(source);
    std::vector<JSAMPLE> greyRow(grey ? std::size_t(width) : 0);

    // The picture is upright: the written EXIF block says so, whatever the source's said.
    const std::vector<JpegPayload> payloads = JpegMetadataPayloads(params, true);

    Compressor c(out);
    jpeg_compress_struct& info = c.Info;
    auto marker = [&info](int code, const QByteArray& payload) {
      if (!payload.isEmpty())
        jpeg_write_marker(&info, code, reinterpret_cast<const JOCTET*>(payload.constData()),
                          unsigned(payload.size()));
    };
    const bool ok = Protected(c.Err, [&] {
      info.err = &c.Err.Pub;
      jpeg_create_compress(&info);
      info.err = &c.Err.Pub;
      info.dest = &c.Dest.Pub;
      info.image_width = JDIMENSION(width);
      info.image_height = JDIMENSION(height);
      info.input_components = grey ? 1 : 3;
      info.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
      jpeg_set_defaults(&info);
      jpeg_set_quality(&info, std::clamp(params.JpegQuality, 1, 100), TRUE);
      info.optimize_coding = params.JpegOptimizeCoding ? TRUE : FALSE;
      info.write_JFIF_header = TRUE;
      info.density_unit = 1;
      info.X_density = UINT16(std::clamp(params.DpiX, 1, 65535));
      info.Y_density = UINT16(std::clamp(params.DpiY, 1, 65535));
      jpeg_start_compress(&info, TRUE);
      for (const JpegPayload& payload : payloads) marker(payload.Marker, payload.Data);
      for (int y = 0; y < height; ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(source.constScanLine(y));
        if (grey) {
          for (int x = 0; x < width; ++x) greyRow[std::size_t(x)] = row[3 * x + 1];
          row = greyRow.data();
        }
        jpeg_write_scanlines(&info, &row, 1);
      }
      jpeg_finish_compress(&info);
    });
    if (!ok) {
      if (c.Dest.WriteFailed)
        throw PictureError(
            QStringLiteral("Cannot write the JPEG picture: %1").arg(out.errorString()));
      throw PictureError(QStringLiteral("Cannot write the JPEG picture: %1")
                             .arg(QString::fromLocal8Bit(c.Err.Message)));
    }
  }
};

}  // namespace

std::unique_ptr<Codec> MakeJpegCodec() { return std::make_unique<JpegCodec>(); }
