#pragma once

#include <QImage>

// Sharpening with an unsharp mask: the picture minus a blurred copy of itself is the detail the
// blur took away; adding a share of it back raises the contrast of edges and fine texture.

// Sharpens image in place: each sample s becomes s + amount x (s - b), rounded and clipped to
// 0..255, where b is s blurred by a Gaussian of standard deviation sigma pixels (the kernel cut
// at 2.5 sigma, at least one pixel each side; the picture's edge pixels repeated beyond it).
// sigma is in pixels (0.3 to 3 are used; anything outside is brought into that range), amount
// is how much detail is added back (0 or less leaves the picture as it is; more than 2 counts
// as 2). The arithmetic is fixed point: the blur's weights in 1/128, the amount in 1/64.
//
// Format_BGR888 and Format_Grayscale8 are sharpened; any other format, and a picture less than
// 3 pixels wide or high, is left as it is. An alpha plane is the caller's and is not touched.
// Throws std::bad_alloc when there is no memory for the work rows.
void UnsharpMask(QImage& image, double sigma, double amount);
