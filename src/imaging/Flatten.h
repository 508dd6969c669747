#pragma once

#include <QRgb>

#include "imaging/Picture.h"

// Putting a picture with transparency onto an opaque background, for a file format that keeps
// no alpha (JPEG, BMP, PCX): without it the colours under transparent areas, often black,
// would show.

// Composites the picture over background and drops its alpha plane: each colour sample becomes
// (sample x alpha + background x (255 - alpha)) / 255, rounded to the nearest. A picture without
// an alpha plane (or with one of another size, which no step makes) is left as it is. The
// pixels come out 24-bit (Format_BGR888); Params.SamplesPerPixel loses its alpha sample (4
// becomes 3, 2 becomes 1 on a grey background and 3 on a coloured one). Throws PictureError
// when there is no memory for the converted pixels; the picture is unchanged then.
void FlattenOnto(Picture& picture, QRgb background);
