#pragma once

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

// The EXIF values a text watermark can show, read from a picture's EXIF block.

struct ExifValues {
  // Tag 306 (0x0132) as stored, e.g. "2008:04:20 19:12:06"; empty when absent.
  QString DateTime;
  // Tag 33432 (0x8298) up to its first NUL; empty when absent.
  QString Copyright;
  // Tag 37378 (0x9202), an APEX value (f/2.8 is stored as about 2.97); 0 when absent.
  double Aperture = 0;
  // Tag 37377 (0x9201), an APEX value (1/50 s is about 5.64); 0 when absent.
  double ShutterSpeed = 0;
  // Tag 36867 (0x9003), when the photo was taken, as stored; empty when absent.
  QString DateTimeOriginal;
  // Tag 272 (0x0110), the camera model, and tag 42036 (0xA434), the lens model, as stored
  // without trailing blanks; empty when absent.
  QString Model;
  QString LensModel;
};

// When the photo was taken, as "YYYY:MM:DD HH:MM:SS": DateTimeOriginal when it holds a date,
// else DateTime (the time software last changed the file, which cameras set to the same moment),
// else empty. A value whose date is not in that form (blanks for an unknown date, as EXIF
// allows) does not count.
QString TakenDateTime(const ExifValues& values);

// The macros of the moment a photo was taken and of its camera, which the watermark text, the
// metadata texts and the rename template share, each with its value (empty when the photo does
// not say): "{$TAKEN}" "YYYY-MM-DD HH:MM:SS", "{$YEAR}" four digits, "{$MONTH}", "{$DAY}",
// "{$HOUR}", "{$MINUTE}", "{$SECOND}" two digits each, "{$CAMERA}" the model, "{$LENS}" the lens.
struct ExifMacro {
  QString Macro;
  QString Value;
};
QList<ExifMacro> ExifMacrosOf(const ExifValues& values);

// The names of those macros, in that order.
QStringList ExifMacroNames();

// Reads the values from exif, the TIFF-structured EXIF block of PictureParams (beginning
// with its byte-order mark; a leading "Exif\0\0" is accepted too). A tag that is missing, of the
// wrong type, or damaged gives its empty value, as does an empty or unreadable block; a rational
// with a zero denominator counts as 0. Texts are UTF-8, or Windows-1252 when not valid UTF-8.
// Never throws.
ExifValues ReadExifValues(const QByteArray& exif);

// A number in the general format: up to 15 significant digits, no trailing zeros, the locale's
// decimal separator, no group separators (2.97, 5.643856, 0).
QString FormatExifNumber(double value, const QLocale& locale = QLocale::system());
