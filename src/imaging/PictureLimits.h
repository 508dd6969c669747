#pragma once

#include <QImage>
#include <cstddef>

#include "imaging/HeaderFacts.h"

// Largest picture the library accepts, whatever the format allows: 32767 pixels in either
// direction and 400 megapixels in all. A header that claims more is refused before anything is
// allocated, so a hostile file cannot exhaust memory.
inline constexpr int kMaxPictureSide = 32767;
inline constexpr long long kMaxPicturePixels = 400LL * 1000 * 1000;

// Throws PictureError when width x height is empty or beyond the limits above.
void CheckPictureSize(long long width, long long height);

// A new width x height picture in the given format (default 24-bit BGR), after
// CheckPictureSize; throws PictureError when the memory cannot be had. Pixels are not cleared.
QImage NewPictureImage(int width, int height, QImage::Format format = QImage::Format_BGR888);

// The bytes a working picture of width x height takes: 24-bit rows, each rounded up to 4 bytes
// as QImage keeps them, and with alpha an 8-bit plane, its rows rounded the same way.
qint64 PictureBytes(qint64 width, qint64 height, bool alpha);

// Whether a picture with these header facts may come with an alpha plane: two or four samples,
// or one sample in a format whose palette or grey key can make pixels transparent (PNG, GIF).
// (An RGB PNG with a transparent colour key is not foreseen: it costs a byte a pixel more.)
bool MayHaveAlpha(const HeaderFacts& facts);

// A decoded picture is written once, from its first row to its last, into memory it has never
// touched, and the kernel supplies and clears every page at its first touch: for 24 megapixels
// some 18,000 page faults, about a quarter of the decoding time. On Linux, transparent huge
// pages for the buffer spare most of them. Faulting the pages in ahead on a helper thread does
// not pay: on a busy machine, which a batch run makes, it adds time. Does nothing elsewhere.
void PreferHugePages(void* buffer, std::size_t size);
