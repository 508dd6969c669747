/*
 * Carries out the box resizes on a Picture, with the sizes taken from BoxGeometry. FillAndCrop
 * gets a window and an output size from FillAndCropPlan, places the window by the CropPlacement
 * (focal point, attention or alignment), cuts the image and its alpha plane, and resamples only
 * when the plan reduces. FitToBox resamples to FitAndPadSize, and PadToBox sets a canvas of the
 * box's size. Each returns false when it catches a PictureError or a bad_alloc.
 */
#include "transforms/BoxResize.h"

#include <QColor>
#include <new>

#include "imaging/Attention.h"
#include "imaging/Canvas.h"
#include "imaging/PictureError.h"
#include "imaging/Resample.h"
#include "transforms/BoxGeometry.h"

namespace {

// The window of a crop plan on the picture, where placement puts it.
QRect PlaceWindow(const Picture& picture, QSize window, const CropPlacement& placement) {
  const QSize size = picture.Image.size();
  // Aligned, and any value not listed, falls out of the switch to the aligned placement below.
  switch (placement.How) {
    case CropPlacement::Kind::FocalPoint:
      return WindowAround(size, window, placement.Point);
    case CropPlacement::Kind::Automatic:
      // Nothing to choose when the window is the whole picture.
      if (window == size) return QRect(QPoint(0, 0), size);
      return QRect(AttentionWindow(picture.Image, window), window);
    case CropPlacement::Kind::Aligned:
      break;
  }
  return WindowAligned(size, window, placement.Align, placement.Valign);
}

// The picture cut to rect, which lies inside it; the alpha plane follows.
void CutTo(Picture& picture, const QRect& rect) {
  // A window that is the whole picture needs no copy.
  if (rect == picture.Image.rect()) return;
  QImage image = picture.Image.copy(rect);
  QImage alpha = picture.HasAlpha() ? picture.Alpha.copy(rect) : QImage();
  // A null copy is taken as failed allocation, so FillAndCrop's bad_alloc handler reports it.
  if (image.isNull() || (picture.HasAlpha() && alpha.isNull())) throw std::bad_alloc();
  picture.Image = std::move(image);
  picture.Alpha = std::move(alpha);
}

}  // namespace

bool FillAndCrop(Picture& picture, QSize box, int filter, const CropPlacement& placement,
                 QRect* window) {
  if (box.width() < 1 || box.height() < 1 || picture.IsNull()) return false;
  const CropPlan plan = FillAndCropPlan(picture.Image.size(), box);
  if (!plan.Window.isValid()) return false;
  try {
    const QRect kept = PlaceWindow(picture, plan.Window, placement);
    // The cut and the scaling work on a copy, so the picture and *window change only after both
    // succeed.
    Picture result = picture;
    CutTo(result, kept);
    // For a 300 x 100 picture in a 256 x 256 box, the window and the output are both 100 x 100, so
    // nothing is resampled.
    if (plan.Reduces()) ResamplePicture(result, plan.Output.width(), plan.Output.height(), filter);
    picture = std::move(result);
    if (window) *window = kept;
  } catch (const PictureError&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool FitToBox(Picture& picture, QSize box, int filter, QSize sizeAsStored) {
  if (box.width() < 1 || box.height() < 1 || picture.IsNull()) return false;
  const QSize from = sizeAsStored.isValid() ? sizeAsStored : picture.Image.size();
  const QSize fitted = FitAndPadSize(from, box);
  if (!fitted.isValid()) return false;
  // A picture already at the fitted size, such as one smaller than the box, is left without
  // resampling.
  if (fitted == picture.Image.size()) return true;
  try {
    ResamplePicture(picture, fitted.width(), fitted.height(), filter);
  } catch (const PictureError&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool PadToBox(Picture& picture, QSize box, int align, int valign, QRgb fill, bool transparent) {
  if (box.width() < 1 || box.height() < 1 || picture.IsNull()) return false;
  // Alignments outside 0 to 2 count as the start.
  if (align < 0 || align > 2) align = 0;
  if (valign < 0 || valign > 2) valign = 0;
  try {
    // The last argument is the alpha of the new areas: 0 when transparent, 255 when opaque.
    ResizePictureCanvas(picture, box.width(), box.height(), align, valign, QColor::fromRgb(fill),
                        transparent ? 0 : 255);
  } catch (const PictureError&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}
