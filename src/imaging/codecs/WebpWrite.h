#pragma once

#include <QIODevice>

#include "imaging/Picture.h"

// Encodes the picture as WebP through libwebp into out: lossy at Params.WebpQuality (1..100),
// or lossless when Params.WebpLossless, with the alpha plane where the picture has one and the
// ICC profile, EXIF (marked upright) and XMP in their chunks. Throws PictureError, also for a
// picture of more than 16383 pixels a side, which WebP cannot hold.
void WriteWebp(const Picture& picture, QIODevice& out);
