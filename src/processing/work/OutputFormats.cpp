/*
 * Maps an output format index to its extension and picture file type through one table whose rows
 * follow the order of OutputFormat, using the first row (JPG) for any index outside it. The rest
 * are name helpers: one swaps a file name's extension, one makes a name that cannot leave its
 * folder, and one says from a file type code whether the writer keeps transparency.
 */
#include "processing/work/OutputFormats.h"

#include <algorithm>
#include <iterator>

#include "imaging/PictureFileType.h"
#include "settings/JobChoices.h"

namespace {

struct FormatEntry {
  const char* Extension;
  int FileType;
};

// In the order of OutputFormat::Jpg ... Jxl.
constexpr FormatEntry kFormats[] = {
    {".jpg", PictureFileType::Jpeg},  {".bmp", PictureFileType::Bmp},
    {".png", PictureFileType::Png},   {".tif", PictureFileType::Tiff},
    {".gif", PictureFileType::Gif},   {".pcx", PictureFileType::Pcx},
    {".tga", PictureFileType::Tga},   {".webp", PictureFileType::WebP},
    {".avif", PictureFileType::Avif}, {".jxl", PictureFileType::JpegXl}};
// Adding a format to OutputFormat without a row here, or a row without a format, stops the build,
// so an index can never land on the wrong row.
static_assert(std::size(kFormats) == OutputFormat::Count);

// An index below zero or past the table, such as kNoChoice, gets row 0, so a lookup never reads
// outside the array.
const FormatEntry& FormatOf(int index) {
  return index >= 0 && index < static_cast<int>(std::size(kFormats)) ? kFormats[index]
                                                                     : kFormats[0];
}

}  // namespace

QString OutputExtension(int formatIndex) {
  return QString::fromLatin1(FormatOf(formatIndex).Extension);
}

int OutputFileType(int formatIndex) { return FormatOf(formatIndex).FileType; }

QString ChangeExtension(const QString& name, const QString& extension) {
  // The later of the last "/" and the last "\" marks where the file name starts; it is -1 when
  // there is neither.
  const qsizetype separator =
      std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // A dot at or before the separator belongs to a folder, not the extension: "dir.x/name" + ".png"
  // has its dot at 3 and its separator at 5, so it gives "dir.x/name.png".
  if (dot <= separator) return name + extension;
  return name.left(dot) + extension;
}

QString SafeFileName(const QString& name) {
  QString safe = name;
  for (QChar& c : safe) {
    const char16_t u = c.unicode();
    // Control characters below 0x20 are replaced as well, on every platform.
    if (u == u'/' || u == u'\\' || u < 0x20) c = QLatin1Char('_');
#ifdef Q_OS_WIN
    if (u == u':' || u == u'*' || u == u'?' || u == u'"' || u == u'<' || u == u'>' || u == u'|')
      c = QLatin1Char('_');
#endif
  }
  // The check runs after the replacements, and fill keeps the length, so "." becomes "_" and ".."
  // becomes "__".
  if (safe == QStringLiteral(".") || safe == QStringLiteral("..")) safe.fill(QLatin1Char('_'));
  return safe;
}

bool OutputKeepsTransparency(int fileType) {
  switch (fileType) {
    case PictureFileType::Png:
    case PictureFileType::Tiff:
    case PictureFileType::Tga:
    case PictureFileType::Gif:
    case PictureFileType::WebP:
    case PictureFileType::Avif:
    case PictureFileType::JpegXl:
      return true;
    default:
      return false;
  }
}
