// HEIC pictures (HEIF with HEVC coding, every iPhone photo since 2017) through libheif: the
// primary picture, with the container's transformations (clean-aperture crop, rotation,
// mirroring) applied by libheif, 10- and 12-bit samples rounded to 8 bits, alpha, EXIF, XMP and
// the colour profile (an ICC profile, or colour code points turned into one). AVIF, the same
// container with AV1 coding, is read by Avif.cpp through libavif.
//
// The HEIF standard makes the container's transformations the picture's orientation; an EXIF
// Orientation inside the file only repeats them (phones write both) or is stale, so it is never
// applied on top, only marked upright like every picture the program reads.

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "imaging/CicpProfile.h"
#include "imaging/ExifPayload.h"
#include "imaging/Orientation.h"
#include "imaging/PictureError.h"
#include "imaging/PictureLimits.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/codecs/HeifBrands.h"
#include "imaging/codecs/HevcSizes.h"

namespace {

// The largest coding block of HEVC: a coded picture is its shown size rounded up to it at most.
constexpr int kCodingBlock = 64;

void InitLibheif() {
  static std::once_flag once;
  std::call_once(once, [] { heif_init(nullptr); });
}

// An open HEIF file and its primary picture. The file's bytes must outlive it.
class HeifFile {
 public:
  explicit HeifFile(ByteView data) {
    InitLibheif();
    Context.reset(heif_context_alloc());
    if (!Context) Fail(QStringLiteral("not enough memory"));
    // A side beyond the library's limit is refused while the boxes are read.
    heif_context_set_maximum_image_size_limit(Context.get(), kMaxPictureSide);
    Check(heif_context_read_from_memory_without_copy(Context.get(), data.data(), data.size(),
                                                     nullptr));
    heif_image_handle* handle = nullptr;
    Check(heif_context_get_primary_image_handle(Context.get(), &handle));
    Handle.reset(handle);
  }

  heif_image_handle* Primary() const { return Handle.get(); }

  // The pictures the file shows (its top-level pictures: not the tiles of a grid, thumbnails
  // or depth maps), which libheif has listed while reading the boxes.
  FrameCount Pictures() const {
    return {std::max(1, heif_context_get_number_of_top_level_images(Context.get())), false};
  }

  // Throws PictureError with libheif's words when err is an error.
  void Check(const heif_error& err) const {
    if (err.code != heif_error_Ok)
      Fail(QString::fromUtf8(err.message && *err.message ? err.message : "unknown error"));
  }

  [[noreturn]] void Fail(const QString& why) const {
    throw PictureError(QStringLiteral("Cannot read the HEIF picture: %1").arg(why));
  }

 private:
  // Members that free themselves, also when the constructor throws half way.
  struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
  };
  struct HandleRelease {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
  };
  std::unique_ptr<heif_context, ContextFree> Context;
  std::unique_ptr<heif_image_handle, HandleRelease> Handle;
};

// The bits of each colour sample as stored (8, 10 or 12).
int StoredBits(heif_image_handle* handle) {
  const int bits = heif_image_handle_get_luma_bits_per_pixel(handle);
  return bits > 0 ? bits : 8;
}

// A decoded picture of libheif, released when it goes.
struct DecodedImage {
  heif_image* Image = nullptr;
  ~DecodedImage() {
    if (Image) heif_image_release(Image);
  }
};

struct DecodingOptions {
  heif_decoding_options* Options = heif_decoding_options_alloc();
  ~DecodingOptions() { heif_decoding_options_free(Options); }
};

// The metadata blocks of one type ("Exif", "mime"), with their content type.
std::vector<std::pair<QByteArray, QByteArray>> MetadataBlocks(heif_image_handle* handle,
                                                              const char* type) {
  std::vector<std::pair<QByteArray, QByteArray>> blocks;
  const int count = heif_image_handle_get_number_of_metadata_blocks(handle, type);
  if (count <= 0) return blocks;
  std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
  const int listed =
      heif_image_handle_get_list_of_metadata_block_IDs(handle, type, ids.data(), count);
  for (int i = 0; i < listed; ++i) {
    const std::size_t size = heif_image_handle_get_metadata_size(handle, ids[std::size_t(i)]);
    if (size == 0 || size > std::size_t(64) << 20) continue;
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    if (heif_image_handle_get_metadata(handle, ids[std::size_t(i)], bytes.data()).code !=
        heif_error_Ok)
      continue;
    const char* contentType =
        heif_image_handle_get_metadata_content_type(handle, ids[std::size_t(i)]);
    blocks.emplace_back(QByteArray(contentType ? contentType : ""), bytes);
  }
  return blocks;
}

void ReadMetadata(heif_image_handle* handle, PictureParams& params) {
  for (const auto& [contentType, bytes] : MetadataBlocks(handle, "Exif")) {
    params.Exif = TiffExifFromPayload(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                      std::size_t(bytes.size()), ExifFraming::OffsetField);
    if (!params.Exif.isEmpty()) break;
  }
  for (const auto& [contentType, bytes] : MetadataBlocks(handle, "mime"))
    if (contentType == "application/rdf+xml") {
      params.Xmp = bytes;
      break;
    }

  switch (heif_image_handle_get_color_profile_type(handle)) {
    case heif_color_profile_type_prof:
    case heif_color_profile_type_rICC: {
      const std::size_t size = heif_image_handle_get_raw_color_profile_size(handle);
      if (size == 0 || size > std::size_t(64) << 20) break;
      QByteArray icc(qsizetype(size), Qt::Uninitialized);
      if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok)
        params.IccProfile = icc;
      break;
    }
    case heif_color_profile_type_nclx: {
      heif_color_profile_nclx* nclx = nullptr;
      if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code == heif_error_Ok && nclx) {
        params.IccProfile =
            IccProfileForCicp(int(nclx->color_primaries), int(nclx->transfer_characteristics));
        heif_nclx_color_profile_free(nclx);
      }
      break;
    }
    default:
      break;
  }
}

// Moves libheif's interleaved rows (RGB or RGBA; 8 bits, or 16-bit little-endian words holding
// `bits` bits) into the picture, alpha into its own plane.
void CopyPixels(const std::uint8_t* plane, int stride, int bits, bool alpha, Picture& picture) {
  const int width = picture.Width();
  const int channels = alpha ? 4 : 3;
  const std::uint32_t top = (1u << bits) - 1;
  for (int y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* src = plane + qsizetype(y) * stride;
    uchar* bgr = picture.Image.scanLine(y);
    uchar* a = alpha ? picture.Alpha.scanLine(y) : nullptr;
    if (bits == 8) {
      // The common case, kept to a plain loop the compiler can make fast.
      for (int x = 0; x < width; ++x, src += channels, bgr += 3) {
        bgr[0] = src[2];
        bgr[1] = src[1];
        bgr[2] = src[0];
        if (a) a[x] = src[3];
      }
      continue;
    }
    for (int x = 0; x < width; ++x, src += 2 * channels, bgr += 3) {
      std::uint32_t v[4];
      for (int c = 0; c < channels; ++c) {
        const std::uint32_t word = std::min<std::uint32_t>(
            top, std::uint32_t(src[2 * c]) | std::uint32_t(src[2 * c + 1]) << 8);
        v[c] = (word * 255 + top / 2) / top;
      }
      bgr[0] = uchar(v[2]);
      bgr[1] = uchar(v[1]);
      bgr[2] = uchar(v[0]);
      if (a) a[x] = uchar(v[3]);
    }
  }
}

// The largest of the sizes the file describes (HevcPictureSizes) that does not fit the primary
// picture's coded size, rounded up to whole coding blocks: the size libheif would decode such a
// file at. Nothing when they all fit.
std::optional<QSize> LargerThanCoded(heif_image_handle* handle, const std::vector<QSize>& sizes) {
  const int codedWidth = heif_image_handle_get_ispe_width(handle);
  const int codedHeight = heif_image_handle_get_ispe_height(handle);
  std::optional<QSize> larger;
  for (const QSize size : sizes) {
    if (size.width() <= codedWidth + kCodingBlock && size.height() <= codedHeight + kCodingBlock)
      continue;
    if (!larger ||
        qint64(size.width()) * size.height() > qint64(larger->width()) * larger->height())
      larger = size;
  }
  return larger;
}

class HeicCodec final : public Codec {
 public:
  int FileType() const override { return PictureFileType::Heif; }
  QString Description() const override { return QStringLiteral("HEIF image (HEIC)"); }
  QStringList Extensions() const override {
    return {QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("hif")};
  }
  bool MatchesSignature(ByteView head) const override {
    return HeifFamilyOf(head) == HeifFamily::Heic;
  }

  HeaderFacts ReadHeader(ByteView data) const override {
    const HeifFile file(data);
    heif_image_handle* handle = file.Primary();
    // The size after the container's transformations: the picture's upright size; unless the
    // file describes a larger picture that decoding would make, whose size is then the size of
    // what would be decoded (and refused by Read).
    QSize size(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
    if (size.width() <= 0 || size.height() <= 0)
      file.Fail(QStringLiteral("the picture has no size"));
    if (const std::optional<QSize> larger = LargerThanCoded(handle, HevcPictureSizes(data)))
      size = *larger;
    HeaderFacts facts =
        FactsOf(size, StoredBits(handle), heif_image_handle_has_alpha_channel(handle));
    facts.Frames = file.Pictures();
    return facts;
  }

  bool HoldsFrames() const override { return true; }  // several top-level pictures

  // The HEVC decoder's planes, libheif's interleaved pixels and the picture.
  qint64 ReadMemoryEstimate(ByteView, const HeaderFacts& facts, const ReadOptions&) const override {
    return qint64(facts.Width) * facts.Height * 12 + (16 << 20);
  }

  Picture Read(ByteView data, const ReadOptions&) const override {
    const HeifFile file(data);
    heif_image_handle* handle = file.Primary();
    CheckPictureSize(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
    CheckPictureSize(heif_image_handle_get_ispe_width(handle),
                     heif_image_handle_get_ispe_height(handle));
    // libheif allocates what the streams' parameter sets and the grid and overlay descriptions
    // say, not what the container says, and only then notices a mismatch: every such size is
    // checked before anything is decoded.
    const std::vector<QSize> described = HevcPictureSizes(data);
    for (const QSize size : described) CheckPictureSize(size.width(), size.height());
    if (const std::optional<QSize> larger = LargerThanCoded(handle, described))
      file.Fail(QStringLiteral("a coded picture of %1 x %2 pixels does not fit the %3 x %4 "
                               "picture the file describes")
                    .arg(larger->width())
                    .arg(larger->height())
                    .arg(heif_image_handle_get_ispe_width(handle))
                    .arg(heif_image_handle_get_ispe_height(handle)));
    const bool alpha = heif_image_handle_has_alpha_channel(handle);
    const bool deep = StoredBits(handle) > 8;
    const heif_chroma chroma =
        deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
             : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);

    DecodingOptions options;
    if (!options.Options) file.Fail(QStringLiteral("not enough memory"));
    options.Options->convert_hdr_to_8bit = 0;  // rounded below rather than cut
    DecodedImage decoded;
    file.Check(
        heif_decode_image(handle, &decoded.Image, heif_colorspace_RGB, chroma, options.Options));

    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(decoded.Image, heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(decoded.Image, heif_channel_interleaved);
    const int height = heif_image_get_height(decoded.Image, heif_channel_interleaved);
    int bits =
        deep ? heif_image_get_bits_per_pixel_range(decoded.Image, heif_channel_interleaved) : 8;
    if (!plane || width <= 0 || height <= 0 || bits < 8 || bits > 16 ||
        stride < width * (alpha ? 4 : 3) * (deep ? 2 : 1))
      file.Fail(QStringLiteral("the decoder gave no usable picture"));
    CheckPictureSize(width, height);

    Picture picture;
    if (!deep && !alpha && stride % 4 == 0) {
      // The usual photo: libheif's rows become the picture where they lie, red and blue
      // swapped, rather than copied (a 12-megapixel photo is 36 MB a copy).
      for (int y = 0; y < height; ++y) {
        std::uint8_t* p = plane + qsizetype(y) * stride;
        for (int x = 0; x < width; ++x, p += 3) std::swap(p[0], p[2]);
      }
      heif_image* owned = std::exchange(decoded.Image, nullptr);
      picture.Image = QImage(
          plane, width, height, stride, QImage::Format_BGR888,
          [](void* image) { heif_image_release(static_cast<heif_image*>(image)); }, owned);
    } else {
      picture.Image = NewPictureImage(width, height);
      if (alpha) picture.Alpha = NewPictureImage(width, height, QImage::Format_Grayscale8);
      CopyPixels(plane, stride, bits, alpha, picture);
    }

    picture.Params.Facts() = FactsOf(QSize(width, height), 8, alpha);  // decoded to 8 bits
    picture.Params.Frames = file.Pictures();
    ReadMetadata(handle, picture.Params);
    // libheif has turned the picture; the EXIF block is made to say so.
    OrientUpright(picture, kUpright);
    return picture;
  }

 private:
  // The facts of a picture of the given size (HEIF stores no resolution).
  HeaderFacts FactsOf(QSize size, int bitsPerSample, bool alpha) const {
    return {.FileType = FileType(),
            .FormatDescription = Description(),
            .Width = size.width(),
            .Height = size.height(),
            .BitsPerSample = bitsPerSample,
            .SamplesPerPixel = alpha ? 4 : 3,
            .DpiX = kDefaultDpi,
            .DpiY = kDefaultDpi,
            .Frames = {}};
  }
};

}  // namespace

std::unique_ptr<Codec> MakeHeicCodec() { return std::make_unique<HeicCodec>(); }
