#pragma once

#include <QByteArray>
#include <QString>

#include "imaging/Codec.h"
#include "imaging/JpegLayout.h"

// Turning a JPEG picture upright without decoding it: its DCT blocks are moved, transposed and
// their signs changed by libjpeg-turbo's lossless transforms (TurboJPEG's tjTransform), so that
// the upright picture is coded with exactly the source's coefficients and no generation of loss
// is added.
//
// A transform is perfect only where the picture is a whole number of MCUs (8 or 16 pixels) in
// the direction a flip moves: the partial blocks at the right or bottom edge would otherwise
// end up at the left or top. Those pictures are not turned here (TurnOutcome::NotWholeBlocks);
// trimming the partial edge, as jpegtran -trim does, would cut off up to 15 rows or columns of
// the picture.

enum class TurnOutcome {
  Turned,          // Jpeg holds the upright picture
  NotWholeBlocks,  // the transform cannot be perfect for this size; nothing was done
  Failed           // the library refused the data (damaged, or a kind it cannot transform)
};

struct TurnResult {
  TurnOutcome Outcome = TurnOutcome::Failed;
  // The upright JPEG: the source's frame and tables with the coefficients moved, progressive
  // when the source was, without any APPn or COM segment but the library's own JFIF or Adobe
  // segment. Empty unless Turned.
  QByteArray Jpeg;
  QString Why;  // Failed: the library's words
};

// Whether the orientation (2 to 8, see Orientation.h) can be applied perfectly to a picture of
// this layout: its width, its height or both are a whole number of MCUs where the transform
// needs it. Orientation 1 and 5 (a transposition) always can.
bool TurnsPerfectly(const JpegLayout& layout, int orientation);

// Turns the JPEG file jpeg (whose layout is given) by the transform that makes a picture of
// that orientation upright. Any warning of the decoder (damaged data) fails it. Never throws but
// for memory.
TurnResult TurnJpegUpright(ByteView jpeg, const JpegLayout& layout, int orientation);
