#pragma once

#include <QPointF>
#include <QRect>
#include <QRgb>
#include <QSize>

#include "imaging/Picture.h"

// The two resize types that give a picture exactly the shape of its box (geometry in
// BoxGeometry.h): fill and crop, fit and pad. The working picture is changed in place; its
// alpha plane, when it has one, follows. Neither enlarges a picture.

// Which part of the picture a fill and crop keeps.
struct CropPlacement {
  enum class Kind {
    Aligned,     // at Align (0 left, 1 centre, 2 right) and Valign (0 top, 1 middle, 2 bottom)
    Automatic,   // the window with the most interest (AttentionWindow, imaging/Attention.h)
    FocalPoint,  // the window with Point (shares of the width and height) nearest its middle
  };
  Kind How = Kind::Aligned;
  int Align = 0;
  int Valign = 0;
  QPointF Point;
};

// Cuts the window of FillAndCropPlan(picture's size, box) out of the picture at placement, then
// scales it to the plan's output with the filter number (ResampleFilter) when the two differ.
// *window, when given, receives the part of the picture kept (in the picture's pixels as it was
// given). False, the picture untouched, when a side of box is below 1, the picture is null, or
// the library fails (PictureError, no memory).
bool FillAndCrop(Picture& picture, QSize box, int filter, const CropPlacement& placement,
                 QRect* window = nullptr);

// Scales the picture to FitAndPadSize(from, box) with the filter number, where from is
// sizeAsStored when valid (the size in its file of a picture decoded reduced, so that the
// result has the size a whole decode would give) and the picture's own size otherwise; a
// picture already of that size is left as it is. False as FillAndCrop.
bool FitToBox(Picture& picture, QSize box, int filter, QSize sizeAsStored = {});

// Puts the picture on a canvas of exactly box at align and valign (as AlignedStart: 0 start, 1
// middle, 2 end), the new areas filled with fill; with transparent, the new areas are
// transparent instead (an alpha plane is made for a picture without one) over the fill colour.
// A picture larger than the box on an axis is cut at the same alignment. False as FillAndCrop.
bool PadToBox(Picture& picture, QSize box, int align, int valign, QRgb fill, bool transparent);
