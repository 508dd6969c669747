// Reads one picture and writes it in the format of OUT's extension, with the encoder options
// given, and prints how long the read and the write took. With the command-line encoders
// (cwebp, avifenc) reading the same input, a whole run of each is timed by
// bench/modern-formats.sh.
//
//   bench_encode IN OUT [webp-quality=Q] [webp-lossless] [avif-quality=Q] [avif-speed=S]

#include <QElapsedTimer>
#include <QString>
#include <cstdio>

#include "imaging/PictureError.h"
#include "imaging/PictureIO.h"
#include "util/FileWrite.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: %s IN OUT [webp-quality=Q] [webp-lossless] [avif-quality=Q] "
                 "[avif-speed=S]\n",
                 argv[0]);
    return 2;
  }
  try {
    QElapsedTimer timer;
    timer.start();
    Picture picture = ReadPicture(QString::fromLocal8Bit(argv[1]));
    const double readMs = double(timer.nsecsElapsed()) / 1e6;
    for (int i = 3; i < argc; ++i) {
      const QString option = QString::fromLocal8Bit(argv[i]);
      const int value = option.section(QLatin1Char('='), 1).toInt();
      if (option.startsWith(QLatin1String("webp-quality=")))
        picture.Params.WebpQuality = value;
      else if (option == QLatin1String("webp-lossless"))
        picture.Params.WebpLossless = true;
      else if (option.startsWith(QLatin1String("avif-quality=")))
        picture.Params.AvifQuality = value;
      else if (option.startsWith(QLatin1String("avif-speed=")))
        picture.Params.AvifSpeed = value;
      else {
        std::fprintf(stderr, "unknown option %s\n", argv[i]);
        return 2;
      }
    }
    timer.restart();
    WritePicture(picture, QString::fromLocal8Bit(argv[2]));
    const double writeMs = double(timer.nsecsElapsed()) / 1e6;
    std::printf("%dx%d read %.1f ms, write %.1f ms\n", picture.Width(), picture.Height(), readMs,
                writeMs);
  } catch (const QuillomarError& e) {
    std::fprintf(stderr, "%s\n", qPrintable(e.Text()));
    return 1;
  }
  return 0;
}
