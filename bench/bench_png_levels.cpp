// Our PNG writer against libpng with zlib at every compression level, on the same pictures:
// the bytes written and the processor time spent, level by level, over all the files given.
// libpng writes with its own adaptive row filters. Up to level 7 ours are the same, so there
// the levels differ only in the compressor; at levels 8 and 9 ours are chosen band by band by
// trial compression, and that time is counted with ours. Each picture is read once, its
// metadata left out; the reading is not timed.
//
//   bench_png_levels [--levels 0,1,...] FILE...
//
// Prints one line per level: ours (libdeflate) and libpng + zlib, bytes and CPU seconds, and
// their ratios; "smaller" and "faster" say whether ours is no larger and quicker.

#include <png.h>

#include <QBuffer>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <ctime>
#include <vector>

#include "imaging/PictureIO.h"
#include "util/Errors.h"

namespace {

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// libpng's own writing of an 8-bit colour or grey picture, default filters, at a zlib level.
qint64 LibpngSize(const QImage& bgr, bool grey, int level) {
  qint64 size = 0;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &size,
      [](png_structp p, png_bytep, png_size_t n) {
        *static_cast<qint64*>(png_get_io_ptr(p)) += qint64(n);
      },
      nullptr);
  png_set_compression_level(png, level);
  png_set_IHDR(png, info, png_uint_32(bgr.width()), png_uint_32(bgr.height()), 8,
               grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  if (!grey) png_set_bgr(png);
  std::vector<png_byte> row(std::size_t(bgr.width()));
  for (int y = 0; y < bgr.height(); ++y) {
    const uchar* p = bgr.constScanLine(y);
    if (grey) {
      for (int x = 0; x < bgr.width(); ++x) row[std::size_t(x)] = p[3 * x + 1];
      png_write_row(png, row.data());
    } else {
      png_write_row(png, const_cast<png_bytep>(p));
    }
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return size;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> levels = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  QStringList files;
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]);
    if (arg == QLatin1String("--levels") && i + 1 < argc) {
      levels.clear();
      for (const QString& l : QString::fromLocal8Bit(argv[++i]).split(QLatin1Char(',')))
        levels.push_back(l.toInt());
    } else {
      files << arg;
    }
  }
  if (files.isEmpty()) {
    std::fprintf(stderr, "usage: bench_png_levels [--levels 0,1,...] FILE...\n");
    return 2;
  }
  struct Totals {
    qint64 Ours = 0, Zlib = 0;
    double OursCpu = 0, ZlibCpu = 0;
  };
  std::vector<Totals> totals(levels.size());
  try {
    for (const QString& file : files) {
      Picture picture = ReadPicture(file);
      // Only the image data is compared: the metadata our writer would carry is left out.
      picture.Params.Exif.clear();
      picture.Params.Xmp.clear();
      picture.Params.Iptc.clear();
      picture.Params.IccProfile.clear();
      picture.Params.Comments.clear();
      // The layout our writer chooses for a photo: grey stays grey, colour is RGB.
      const bool grey = picture.Params.SamplesPerPixel == 1;
      for (std::size_t i = 0; i < levels.size(); ++i) {
        Picture at = picture;
        at.Params.PngLevel = levels[i];
        double start = CpuSeconds();
        totals[i].Ours += EncodePicture(at, QStringLiteral("png")).size();
        totals[i].OursCpu += CpuSeconds() - start;
        start = CpuSeconds();
        totals[i].Zlib += LibpngSize(picture.Image, grey, levels[i]);
        totals[i].ZlibCpu += CpuSeconds() - start;
      }
    }
  } catch (const QuillomarError& e) {
    std::fprintf(stderr, "%s\n", qPrintable(e.Text()));
    return 1;
  }
  std::printf(
      "level\tours_bytes\tzlib_bytes\tsize_ratio\tours_cpu_s\tzlib_cpu_s\tspeed_ratio\t"
      "smaller\tfaster\n");
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const Totals& t = totals[i];
    std::printf("%d\t%lld\t%lld\t%.4f\t%.2f\t%.2f\t%.2f\t%s\t%s\n", levels[i], t.Ours, t.Zlib,
                double(t.Ours) / double(t.Zlib), t.OursCpu, t.ZlibCpu,
                t.OursCpu > 0 ? t.ZlibCpu / t.OursCpu : 0.0, t.Ours <= t.Zlib ? "yes" : "NO",
                t.OursCpu <= t.ZlibCpu ? "yes" : "NO");
  }
  return 0;
}
