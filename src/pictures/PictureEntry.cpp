#include "pictures/PictureEntry.h"

#include "util/uFunction.h"

QString PictureEntry::Text(int column) const {
  if (column == Filename) return Path;
  if (column > Filename && column < ColumnCount) return Facts[column - 1];
  return {};
}

PictureEntry MakePictureEntry(const QString& path, const HeaderFacts& facts) {
  PictureEntry entry;
  entry.Path = path;
  // A file whose header could not be read has no description: it is "Unknown", as its colour
  // count is.
  entry.Facts[0] =
      facts.FormatDescription.isEmpty() ? FileTypeName(facts.FileType) : facts.FormatDescription;
  // A file that could not be read has no dimensions and no resolution: nothing is shown there
  // rather than zeros.
  if (facts.Width > 0 && facts.Height > 0)
    entry.Facts[1] = QStringLiteral("%1 x %2").arg(facts.Width).arg(facts.Height);
  entry.Facts[2] = ColorCountText(facts.BitsPerSample * facts.SamplesPerPixel);
  entry.Facts[3] = FileSizeText(FileSizeOf(path));
  if (facts.DpiX > 0) entry.Facts[4] = QString::number(facts.DpiX);
  return entry;
}
