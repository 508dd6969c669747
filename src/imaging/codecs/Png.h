#pragma once

// Reading and writing PNG files through libpng (PngRead.cpp, PngWrite.cpp), with the image data
// in one piece through libdeflate where it can be (PngImageData); the codec in Png.cpp calls
// these.

#include <QIODevice>

#include "imaging/Codec.h"

namespace Png {

// The facts of the file's header chunks, the size that of the upright picture. Throws
// PictureError.
HeaderFacts ReadPngHeader(ByteView data);

// The frames of an animated PNG (APNG), from its acTL chunk: the animation's frame count, and
// one more when the image data is a picture of its own, shown by readers that know no
// animation, rather than the animation's first frame (no fcTL chunk stands before it). One
// frame for a file without animation control, or with a frame count of 0, which is not valid.
// Never throws.
FrameCount AnimationFrames(ByteView data);

// The picture, upright, as a Format_BGR888 image with an alpha plane where the file has
// transparency; with a scaleDenominator of 2 or more reduced by the mean of each block of that
// many pixels square (see ReadOptions), the params keeping the dimensions of the file. A
// damaged file gives what could be decoded, with the damage in the params. Throws PictureError
// when nothing can be.
Picture ReadPng(ByteView data, int scaleDenominator = 1);

// Codec::ReadMemoryEstimate for PNG.
qint64 ReadPngMemoryEstimate(ByteView data, const HeaderFacts& facts, int scaleDenominator);

// Codec::WriteMemoryEstimate for PNG.
qint64 WritePngMemoryEstimate(int width, int height, bool alpha);

// The picture as a PNG file, honouring its params (bits and samples, DPI, compression level,
// metadata). Throws PictureError.
void WritePng(const Picture& picture, QIODevice& out);

}  // namespace Png
