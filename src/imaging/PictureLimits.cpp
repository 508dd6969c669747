/*
 * Checks picture dimensions and sizes buffers before any pixels are decoded. CheckPictureSize
 * refuses empty or over-limit dimensions, and NewPictureImage runs it before allocating, turning a
 * failed allocation into PictureError. PictureBytes and MayHaveAlpha feed memory estimates.
 */
#include "imaging/PictureLimits.h"

#include "imaging/PictureError.h"

#ifdef __linux__
#include <sys/mman.h>

#include <cstdint>
#endif

void CheckPictureSize(long long width, long long height) {
  if (width <= 0 || height <= 0)
    throw PictureError(
        QStringLiteral("The picture has no pixels (%1 x %2).").arg(width).arg(height));
  // The side checks short-circuit first, so the product is formed only when both sides are at most
  // 32767 and cannot overflow long long.
  if (width > kMaxPictureSide || height > kMaxPictureSide || width * height > kMaxPicturePixels)
    throw PictureError(
        QStringLiteral("The picture is too large (%1 x %2 pixels).").arg(width).arg(height));
}

QImage NewPictureImage(int width, int height, QImage::Format format) {
  CheckPictureSize(width, height);
  QImage image(width, height, format);
  // A QImage that cannot get its memory comes back null rather than throwing.
  if (image.isNull())
    throw PictureError(
        QStringLiteral("Not enough memory for a %1 x %2 picture.").arg(width).arg(height));
  return image;
}

qint64 PictureBytes(qint64 width, qint64 height, bool alpha) {
  if (width <= 0 || height <= 0) return 0;
  // Width 5 gives 15 bytes, rounded up to 16 per row; alpha adds 8 per row.
  const qint64 rows = ((width * 3 + 3) & ~qint64(3)) * height;
  return alpha ? rows + ((width + 3) & ~qint64(3)) * height : rows;
}

bool MayHaveAlpha(const HeaderFacts& facts) {
  if (facts.SamplesPerPixel == 2 || facts.SamplesPerPixel == 4) return true;
  // A palette or grey picture whose file marks a colour transparent.
  return facts.SamplesPerPixel <= 1 &&
         (facts.FileType == PictureFileType::Png || facts.FileType == PictureFileType::Gif);
}

void PreferHugePages(void* buffer, std::size_t size) {
#ifdef __linux__
  constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(buffer);
  // Begin is rounded up and the end rounded down to 2 MiB boundaries, so only whole huge pages
  // inside the buffer are advised; a smaller span advises nothing.
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + size) & ~(kHugePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  Q_UNUSED(buffer);
  Q_UNUSED(size);
#endif
}
