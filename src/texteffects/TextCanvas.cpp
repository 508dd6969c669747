#include "texteffects/TextCanvas.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMutex>
#include <QPainter>
#include <QPalette>
#include <QTransform>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "util/Errors.h"

namespace {

void RequireGuiApplication() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
    throw QuillomarError(QStringLiteral("Text drawing needs a running QGuiApplication."));
}

}  // namespace

// Kerning is off and every character advances by its own hinted whole-pixel width, so that the
// advance of a string is the sum of its characters.
QFont MakeQFont(const CanvasFont& font) {
  RequireGuiApplication();
  const long long height = std::llabs(static_cast<long long>(font.Height));
  if (height > kMaxFontPixels)
    throw QuillomarError(QStringLiteral("The font is too large to draw (%1 pixels).").arg(height));
  QFont result(font.Name);
  result.setPixelSize(std::max(1, static_cast<int>(height)));
  result.setWeight(static_cast<QFont::Weight>(
      std::clamp(font.Weight == 0 ? kWeightNormal : font.Weight, 1, 1000)));
  result.setItalic(font.Italic);
  result.setUnderline(font.Underline);
  result.setStrikeOut(font.StrikeOut);
  result.setKerning(false);
  result.setHintingPreference(QFont::PreferFullHinting);
  result.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
  if (font.Pitch == kFixedPitch) {
    result.setFixedPitch(true);
    result.setStyleHint(QFont::TypeWriter, result.styleStrategy());
  }
  if (font.Width > 0) {
    // The width is an average character width: stretch the face so that its average width
    // becomes the one asked for.
    const int natural = QFontMetrics(result).averageCharWidth();
    if (natural > 0)
      result.setStretch(
          std::clamp(static_cast<int>(std::lround(100.0 * font.Width / natural)), 1, 4000));
  }
  return result;
}

namespace {

// A small raster that fixes the paint device (96 pixels per inch) that fonts are measured on.
const QImage& MeasureDevice() {
  static const QImage device = [] {
    QImage image(1, 1, QImage::Format_Grayscale8);
    image.setDotsPerMeterX(3780);  // 96 per inch
    image.setDotsPerMeterY(3780);
    return image;
  }();
  return device;
}

}  // namespace

void CanvasFont::SetSize(int points) {
  Height = static_cast<int>(std::lround(points * static_cast<double>(kTextPixelsPerInch) / 72.0));
}

int CanvasFont::Size() const {
  return static_cast<int>(
      std::lround(std::abs(Height) * 72.0 / static_cast<double>(kTextPixelsPerInch)));
}

namespace {

// The last measurement made on this thread: a watermark measures the same text in the same font
// several times per picture, and picture after picture. One per thread, never shared. The
// colour plays no part in a measurement and is left out of the key, so that a mark whose
// colour follows each picture is still measured once.
struct Measured {
  bool Valid = false;
  CanvasFont Font;
  QString Text;
  TextCellSize Size;
};
thread_local Measured tLastMeasured;

}  // namespace

TextCellSize MeasureTextCell(const CanvasFont& font, const QString& text) {
  RequireGuiApplication();
  Measured& last = tLastMeasured;
  CanvasFont key = font;
  key.Color = 0;
  if (last.Valid && last.Text == text && last.Font == key) return last.Size;
  const QFontMetrics metrics(MakeQFont(font), &MeasureDevice());
  TextCellSize size;
  size.Advance = text.isEmpty() ? 0 : metrics.horizontalAdvance(text);
  size.CellHeight = metrics.ascent() + metrics.descent();
  if (size.Advance < 0 || size.CellHeight < 0)
    throw QuillomarError(QStringLiteral("The text is too large to measure."));
  last.Valid = false;
  last.Font = key;
  last.Text = text;
  last.Size = size;
  last.Valid = true;
  return size;
}

void DrawTextCell(QImage& raster, const CanvasFont& font, QPoint start, const QString& text,
                  int grey) {
  RequireGuiApplication();
  if (text.isEmpty() || raster.isNull()) return;
  const QFont qfont = MakeQFont(font);
  const QFontMetrics metrics(qfont, &MeasureDevice());
  QPainter painter(&raster);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, false);
  painter.setFont(qfont);
  painter.setPen(QColor(grey, grey, grey));
  painter.translate(start);
  // The escapement turns counter-clockwise on the screen; QPainter turns clockwise for a
  // positive angle in its y-down coordinates.
  if (font.Escapement != 0) painter.rotate(-font.Escapement / 10.0);
  painter.drawText(QPoint(0, metrics.ascent()), text);
}
