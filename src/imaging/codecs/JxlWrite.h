#pragma once

#include <QByteArray>
#include <QIODevice>

#include "imaging/Picture.h"

// JPEG XL writing through libjxl's encoder.

// The distance (the encoder's measure of loss; 1.0 is about visually lossless) of a quality
// 1..100, as cjxl's -q maps it: 0 (lossless) at 100, 0.1 + (100 - q) x 0.09 from 30 on, and
// a parabola below.
float JxlDistanceOfQuality(int quality);

// Encodes the picture's pixels (8 bits; grey when Params.SamplesPerPixel is 1 and every pixel
// is grey; the alpha plane as an extra channel) into out, with its ICC profile (else sRGB), its
// EXIF (marked upright) and XMP in boxes of their own. Params.JxlLossless, or a JxlQuality of
// 100, codes it without loss; else JxlQuality chooses the distance. Params.JxlEffort (1..9) is
// the encoder's effort. Throws PictureError with the library's reason.
void WriteJxl(const Picture& picture, QIODevice& out);

// Recompresses a JPEG file into JPEG XL without decoding it: the JPEG's DCT coefficients are
// coded anew, and the data to reconstruct the JPEG file bit for bit is stored with them
// (JxlEncoderStoreJPEGMetadata), so that a JPEG XL decoder gives back exactly jpeg. Its EXIF and
// XMP become the file's boxes. effort is the encoder's (1..9). Throws PictureError when the
// library cannot take the JPEG (arithmetic coding, CMYK, 12-bit samples ...).
QByteArray JxlFromJpeg(const QByteArray& jpeg, int effort);
