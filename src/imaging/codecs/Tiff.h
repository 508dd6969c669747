#pragma once

// Reading and writing TIFF files through libtiff (TiffRead.cpp, TiffWrite.cpp); the codec in
// Tiff.cpp calls these.

#include <QByteArray>

#include "imaging/Codec.h"

namespace Tiff {

// The facts of the first directory. Throws PictureError.
HeaderFacts ReadTiffHeader(ByteView data);

// The pages of the file (not counting reduced-resolution copies of a page); never throws.
FrameCount CountPages(ByteView data);

// The first page as a Format_BGR888 picture (with an alpha plane when it has transparency).
// Throws PictureError.
Picture ReadTiff(ByteView data);

// The picture as a TIFF file, honouring its params (compression kind, bits and samples, DPI,
// metadata). Throws PictureError.
void WriteTiff(const Picture& picture, QByteArray& bytes);

}  // namespace Tiff
