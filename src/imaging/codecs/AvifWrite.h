#pragma once

#include <QIODevice>

#include "imaging/Picture.h"

// Encodes the picture as AVIF through libavif (AV1 by libaom) into out: 8-bit YUV, 4:2:0 below
// quality 90 and 4:4:4 from 90 on, full range, the alpha plane without loss, with the picture's
// ICC profile (else the sRGB colour code points), EXIF (marked upright) and XMP.
// Params.AvifQuality (1..100) chooses the quantizer, Params.AvifSpeed (0..10) the encoder's
// speed. Throws PictureError with libavif's words when the picture cannot be encoded.
void WriteAvif(const Picture& picture, QIODevice& out);
