#pragma once

#include <QByteArray>
#include <QSize>

#include "imaging/Picture.h"

// The way up of a picture as its camera or scanner recorded it: the EXIF and TIFF Orientation
// tag (tag 274). Values 1 to 8 as the TIFF specification numbers them: 1 the stored rows are
// upright; 2 mirrored left to right; 3 turned by 180 degrees; 4 mirrored top to bottom; 5
// mirrored along the main diagonal (transposed); 6 to be turned a quarter clockwise; 7
// mirrored along the other diagonal; 8 to be turned a quarter anticlockwise.
//
// Readers apply the orientation as they read, so that every picture the program works on is
// upright: a reader calls OrientUpright on its decoded picture with the orientation it found
// (ExifOrientation of its EXIF block, or its own tag), and reports UprightSize in its header
// facts. Any codec can do the same.

inline constexpr int kUpright = 1;

// The orientation an EXIF block (TIFF-structured, byte-order mark first, as PictureParams
// keeps it) gives in its first directory; kUpright when it gives none or an invalid value.
// Every offset is checked against the block. Never throws.
int ExifOrientation(const QByteArray& exif);

// The Orientation value of the EXIF block's first directory as it stands, valid or not; -1 when
// the block gives none. Never throws.
int ExifOrientationValue(const QByteArray& exif);

// Whether the orientation turns the picture by a quarter (5 to 8): width and height swap.
bool SwapsSides(int orientation);

// The size of the upright picture for a stored size.
QSize UprightSize(QSize stored, int orientation);

// Turns and mirrors the picture's image and alpha plane into the upright picture, swaps the
// params' Width and Height where the sides swap, and makes the metadata say upright: the
// EXIF block's Orientation becomes 1 and an XMP tiff:Orientation property 1, so that no viewer
// turns the written file a second time. An orientation outside 2 to 8 changes nothing but the
// metadata. Throws PictureError when memory for the turned picture cannot be had.
void OrientUpright(Picture& picture, int orientation);

// Sets the Orientation entry of the EXIF block's first directory to 1 where it has one;
// otherwise leaves the block as it is. Never throws.
void MarkExifUpright(QByteArray& exif);

// Makes the metadata say upright, as OrientUpright does after turning the pixels: the EXIF
// Orientation and an XMP tiff:Orientation property become 1. Never throws.
void MarkUpright(PictureParams& params);
