// Time of the picture editor's operations on a 24-megapixel picture (6000 x 4000, 32-bit): one
// live update of the adjust dialog (the three tone tables in one pass), automatic contrast, a
// quarter turn and a flip. Each should stay near 100 ms, so that a bar dragged in the adjust
// dialog keeps the window answering.
//
// usage: bench_editor
// Prints the best of three runs of each in milliseconds, wall-clock and processor time (the
// latter is the better figure on a busy machine).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <cstdio>
#include <ctime>
#include <functional>

#include "editor/EditorDocument.h"
#include "editor/ToneAdjust.h"

namespace {

QImage SyntheticPicture(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x)
      row[x] = qRgb(20 + (x * 200 / width), 30 + ((x ^ y) & 127), 10 + (y * 180 / height));
  }
  return image;
}

void Time(const char* what, const std::function<void()>& work) {
  qint64 best = -1;
  double bestCpu = -1;
  for (int run = 0; run < 3; ++run) {
    QElapsedTimer timer;
    timer.start();
    const std::clock_t cpuStart = std::clock();
    work();
    const qint64 ms = timer.elapsed();
    const double cpu = double(std::clock() - cpuStart) * 1000.0 / CLOCKS_PER_SEC;
    if (best < 0 || ms < best) best = ms;
    if (bestCpu < 0 || cpu < bestCpu) bestCpu = cpu;
  }
  std::printf("%-28s %6lld ms wall, %6.0f ms processor\n", what, static_cast<long long>(best),
              bestCpu);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QImage picture = SyntheticPicture(6000, 4000);
  std::printf("6000 x 4000, best of 3\n");
  Time("adjust (live update)", [&] { AdjustedPicture(picture, {30, 10, 120}); });
  Time("automatic contrast", [&] {
    EditorDocument doc;
    doc.Picture = picture;
    doc.AutoContrast();
  });
  Time("rotate 90", [&] {
    EditorDocument doc;
    doc.Picture = picture;
    doc.Rotate();
  });
  Time("flip horizontal", [&] {
    EditorDocument doc;
    doc.Picture = picture;
    doc.FlipHorizontal();
  });
  return 0;
}
