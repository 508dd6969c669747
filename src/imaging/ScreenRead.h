#pragma once

#include <QSize>
#include <QString>

#include "imaging/Codec.h"
#include "imaging/HeaderFacts.h"

// Pictures that are only to be looked at need no more pixels than a view on the screen shows.
// A copy for a view covers kScreenView (device pixels) with the picture fitted into it: a
// full-HD screen, or about the preview pane of a maximised window on a 4K screen at the usual
// 150 to 200 % scaling. A larger picture is reduced by a whole factor to such a copy, by the
// reader itself where it can (JPEG's DCT scaling, JPEG 2000's levels, PNG's block means as it
// decodes), and by block means after the read otherwise.
inline constexpr QSize kScreenView(1920, 1200);

// The largest whole factor that a width x height picture can be reduced by (each side to
// ceil(side / factor)) and still cover the picture fitted into kScreenView; 1 for a picture
// that is no larger.
int ScreenReduction(int width, int height);

// Read options for a view's copy: ScaleDenominator is ScreenReduction of the picture's size.
ReadOptions ScreenReadOptions(const HeaderFacts& facts);

// Reduces a picture, read with ScreenReadOptions or whole, the rest of the way to a view's copy:
// its image and alpha plane by block means (ReduceByBoxes) by ScreenReduction of its size.
// Throws PictureError when there is no memory for the copy.
void ReduceForScreen(Picture& picture);

// The picture at path as a view's copy: read with ScreenReadOptions, then ReduceForScreen. The
// params keep the dimensions stored in the file. Throws PictureError.
Picture ReadForScreen(const QString& path);
