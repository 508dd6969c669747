#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
#include <vector>

// Where the interest of a picture lies, as a person's eye is drawn: to detail (edges), to skin
// tones and to saturated colour. Measured on a reduced copy, so that the cost hardly depends on
// the picture's size, and so that fine noise (grain, JPEG blocks) averages away while the
// shapes of objects stay.

// The side, in pixels, below which the reduced copy's longer side is not brought: the copy is
// the picture reduced by the largest whole factor that keeps its longer side at least this
// long (a smaller picture is measured as it is).
inline constexpr int kAttentionMapSide = 64;

// The interest of each pixel of the reduced copy of image (Format_BGR888 or Format_Grayscale8;
// other formats are converted), row by row, the sum of
//   5 x |Laplacian of the luminance Y (0..100)|, the detail;
//   100 where the colour is a skin tone (CIE L*a*b*: a* 3..22, b* 4..31, L* at least 15);
//   the redness a* where it is positive and Y is above 5: saturated warm colour, as libvips
//   measures saturation by a* (greens and blues, of foliage, sky and water, count nothing;
//   dark areas show no colour).
// *mapSize receives the copy's size and *factor the reduction (picture pixels per map
// pixel along each axis). Returns an empty vector for a null picture.
std::vector<float> AttentionMap(const QImage& image, QSize* mapSize, int* factor);

// The top left corner of the window of window.width() x window.height() pixels inside image
// that holds the most interest (AttentionMap), each map pixel weighted by where it falls in the
// window: fully at the window's middle, down to a tenth at its edges, so that of two windows
// holding the same object the one with the object nearer its middle wins. Where windows score
// alike (a flat or evenly noisy picture) the one nearest the picture's centre is taken.
//
// A window as large as the picture along an axis has one place on it; a window larger than
// the picture or empty comes back at 0 on that axis. The corner is in image pixels, within
// 0..size - window on each axis.
QPoint AttentionWindow(const QImage& image, QSize window);
