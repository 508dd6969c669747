#pragma once

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QPoint>
#include <QSize>
#include <QString>

#include "imaging/Picture.h"
#include "texteffects/TextCanvas.h"
#include "watermark/ExifValues.h"
#include "watermark/WatermarkFit.h"
#include "watermark/WatermarkFont.h"

// The text watermark: a line of text with date, time, file-name and EXIF macros, drawn by the
// text-effects engine with a black drop shadow, an opacity and an angle.

// What each macro becomes, as texts.
struct WatermarkMacroValues {
  QString DateNow;           // "{$DN}": the date in the locale's short date format
  QString TimeNow;           // "{$TN}": the time in the locale's long time format
  QString PathUpper;         // "{$FU}": the picture's path with a-z in upper case
  QString PathLower;         // "{$FL}": the same path with A-Z in lower case
  QString ExifDateTime;      // "{$ED}"
  QString ExifCopyright;     // "{$EC}"
  QString ExifAperture;      // "{$EX}": APEX value in the general number format
  QString ExifShutterSpeed;  // "{$ES}": APEX value in the general number format
  QString ExifYear;          // "{$EY}": the year the photo was taken ("2008", TakenDateTime);
                             // empty without one
  QList<ExifMacro> Taken;    // "{$TAKEN}", "{$YEAR}" ... "{$LENS}" (ExifMacrosOf)
};

// The macro values for the picture at sourcePath with the EXIF block exif (PictureParams::Exif;
// may be empty), stamped at the moment now, with the locale's date, time and number formats.
// The long time format is used without its time-zone name. Never throws.
WatermarkMacroValues WatermarkMacroValuesFor(const QString& sourcePath, const QByteArray& exif,
                                             const QDateTime& now = QDateTime::currentDateTime(),
                                             const QLocale& locale = QLocale::system());

// The text with its macros replaced, in the order "{$DN}", "{$TN}", "{$FU}", "{$FL}", "{$ED}",
// "{$EC}", "{$EX}", "{$ES}", "{$EY}", then those of values.Taken. Each step replaces every exact,
// case-sensitive occurrence from left to right without searching its own inserted values again;
// later steps do search the values inserted by earlier ones (a copyright holding "{$EX}" gets
// the aperture). An empty value takes a blank beside it away (ReplaceMacro), so that no double
// blank is left where it was.
QString ExpandWatermarkMacros(const QString& text, const WatermarkMacroValues& values);

// Size in pixels of the box the expanded text takes when drawn as a watermark with the given
// angle (degrees) and font: the turned text box plus 2 pixels each way for the shadow. 0 x 0 for
// an empty text. Needs a QGuiApplication; throws QuillomarError without one or for a font too
// large to draw.
QSize TextWatermarkSize(const QString& expandedText, int angle, const WatermarkFont& font);

// The height in pixels of a line of text (ascent + descent) as the engine draws it in font at a
// supersampling quality (0: 4 x 4 samples, 1: 3 x 3, 2: 2 x 2, 3: none): the height of the
// text's box before turning and without the shadow. Needs a QGuiApplication; throws
// QuillomarError without one or for a font too large to draw.
int TextLineHeight(const CanvasFont& font, int quality);

// The character height in pixels (CanvasFont::Height) at which font's line, drawn at quality,
// comes closest to line pixels (the smaller size on a tie), within what the engine can draw.
// font's own height and escapement play no part. Throws as TextLineHeight does.
int FontPixelsForLine(const CanvasFont& font, int quality, int line);

// Everything a text watermark works out on one picture before it draws.
struct TextMarkPlan {
  // Stamped: there is something to draw; Nothing: an empty text or picture; TooSmall: the
  // relative size gives a line under kMinTextLine pixels.
  StampOutcome Outcome = StampOutcome::Nothing;
  CanvasFont Font;         // the surface's font: face, style, height in pixels and colour
  int Quality = 0;         // the renderer's supersampling level
  TColor ShadowColor = 0;  // black, or the other colour of an automatic one
  QSize Box;               // each mark's box: the turned text plus 2 pixels each way for the shadow
  int Margin = 0;          // pixels between the mark and the edges it is placed against
  QList<QPoint> Corners;   // where each mark's box starts: one, or every tile
  // With an automatic colour, each mark's own (one per corner, against the picture under that
  // mark; its shadow takes the other); empty otherwise, when every mark has Font.Color.
  QList<TColor> Colors;
};

// Plans the expanded text as a watermark on picture: the font at its size in points, or with
// fit.RelativeSize its line made that percent of the picture's shorter side (4 x 4 samples up to
// a 400-pixel line, 2 x 2 above) and the fixed places kept MarkMargin(line) in from the edges;
// the box turned by angle; the position (0..9 as GetWatermarkPos, Automatic the calmest of the
// nine places, Tiled the grid of TileCorners turned by the angle); with fit.AutoColor white or
// near-black against the mean of the picture under each mark's box, the shadow the other (for
// tiles each tile its own; Font.Color and ShadowColor then follow the whole picture). The
// random position draws from the program's generator after reseeding it, as GetWatermarkPos
// does. Throws as TextWatermarkSize does.
TextMarkPlan PlanTextWatermark(const Picture& picture, const QString& expandedText, int angle,
                               int position, const WatermarkFont& font,
                               const WatermarkFit& fit = {});

// Draws an already expanded text as the watermark on picture (converted to 24-bit first when it
// is not), as PlanTextWatermark plans it, with opacity transparence (percent, clamped to
// 0..100) and angle (degrees counter-clockwise, clamped to -360..360); the shadow is at (2, 2)
// with half the opacity. An empty text draws nothing (Nothing), nor does a relative size that
// gives a line under kMinTextLine pixels (TooSmall). Failures of the engine (EInvalidLine,
// EInvalidForeBmp, QuillomarError) reach the caller; the picture may then be partly drawn.
StampOutcome DrawTextWatermark(Picture& picture, const QString& expandedText, int transparence,
                               int angle, int position, const WatermarkFont& font,
                               const WatermarkFit& fit = {});
