#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/Picture.h"

// Blue-green-red-alpha rows, the layout the WebP and AVIF libraries take and give for pictures
// with transparency, to and from the working picture's image and alpha plane.

// The picture's pixels and alpha as one BGRA buffer of width x 4 bytes a row. bgr is the image
// in Format_BGR888, alpha a Format_Grayscale8 plane of its size. Throws std::bad_alloc.
std::vector<std::uint8_t> InterleaveBgra(const QImage& bgr, const QImage& alpha);

// Splits BGRA rows (stride bytes apart) into picture.Image (Format_BGR888) and picture.Alpha
// (Format_Grayscale8), both already of the rows' size.
void SplitBgra(const std::uint8_t* bgra, std::size_t stride, Picture& picture);
