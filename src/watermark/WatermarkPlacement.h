#pragma once

#include <QPoint>
#include <QSize>

#include "imaging/Picture.h"
#include "settings/JobChoices.h"

// Where a watermark lands on a picture: one rule for the text and the image logo. Positions are
// the WatermarkPosition values of settings/JobChoices.h.

// The top-left corner, in pixels of the picture, at which a watermark of width x height pixels
// is laid on a picture of pictureSize. With dx = picture width - width and dy = picture height -
// height, the fixed positions put the watermark flush against the edges (x is 0, dx div 2 or dx;
// y is 0, dy div 2 or dy; the halves truncate toward zero, also for a negative difference, so a
// watermark larger than the picture gets negative coordinates). Random, and any index outside
// the list (kNoChoice for no selection), is the random position: x uniform in 0..dx-1, then y in
// 0..dy-1, each 0 when its difference is not positive. Automatic needs the picture's pixels (see
// the overload below); with only a size it is bottom right, the calm place of a picture without
// detail. Tiled gives the middle mark of the grid (middle and center); TileCorners in
// WatermarkFit.h lists every mark.
//
// margin (pixels, for a mark of a relative size: MarkMargin in WatermarkFit.h) moves the fixed
// places in from the edges they touch: left and top become margin, right dx - margin and bottom
// dy - margin; the middles stay. On each axis the margin is at most half the room (dx div 2,
// dy div 2), so a mark never passes the middle, and none where the mark does not fit. Random
// and Tiled do not use it. With margin 0 the places are flush, as above.
//
// Every call reseeds the program's one pseudo-random generator from the clock (also for the
// fixed positions), so the random draws differ from call to call. Never fails.
QPoint GetWatermarkPos(QSize pictureSize, int width, int height, int position, int margin = 0);

// The same for a picture. Automatic takes the fixed place whose box covers the least detail of
// the picture (CalmestPosition in WatermarkFit.h, with the same margin); every other index
// reads only the picture's width and height.
QPoint GetWatermarkPos(const Picture& picture, int width, int height, int position, int margin = 0);
