#pragma once

// What the chunks of a PNG file say besides the pixels (PngChunks.cpp), for the PNG reader.

#include <png.h>

#include <utility>

#include "imaging/Codec.h"
#include "imaging/Picture.h"

namespace Png {

// Dots per inch from pHYs when it is given in pixels per metre; the default DPI otherwise.
std::pair<int, int> PhysDpi(png_structp png, png_infop info);

// The EXIF (eXIf), ICC profile (iCCP), XMP and text chunks libpng has read into params, where
// params holds none of that kind yet; text chunks that hold no profile become comments.
void ReadMetadata(png_structp png, png_infop info, PictureParams& params);

// The orientation of the file's eXIf chunk, found by walking the chunk headers (no pixel data is
// decoded); kUpright when there is none.
int ExifChunkOrientation(ByteView data);

}  // namespace Png
