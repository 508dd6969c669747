#include "watermark/TextWatermark.h"

#include <algorithm>

#include "texteffects/uFont.h"
#include "util/uFunction.h"
#include "watermark/WatermarkPlacement.h"

namespace {

// A relative text line taller than this many pixels is drawn with 2 x 2 samples per pixel
// instead of 4 x 4: its edges are long enough to stay smooth, and the scratch raster of a line
// filling half a large picture stays a quarter of the size.
constexpr int kFinestLine = 400;

// Letters a-z (or A-Z) changed case; every other character kept as it is.
QString AsciiCase(const QString& text, bool upper) {
  QString result = text;
  for (QChar& c : result) {
    const char16_t u = c.unicode();
    if (upper && u >= u'a' && u <= u'z') c = QChar(char16_t(u - 32));
    if (!upper && u >= u'A' && u <= u'Z') c = QChar(char16_t(u + 32));
  }
  return result;
}

// The locale's long time format without its time-zone name ("t" .. "tttt" outside quotes), so
// that a watermark shows hours, minutes and seconds as a desktop clock does.
QString LongTimeFormatWithoutZone(const QLocale& locale) {
  const QString format = locale.timeFormat(QLocale::LongFormat);
  QString result;
  bool quoted = false;
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format[i];
    if (c == u'\'') quoted = !quoted;
    if (!quoted && c == u't') {
      // Drop the zone together with the spaces in front of it.
      while (result.endsWith(u' ')) result.chop(1);
      while (i + 1 < format.size() && format[i + 1] == u't') ++i;
      continue;
    }
    result += c;
  }
  return result.trimmed();
}

// The engine's font description of a watermark font.
CanvasFont CanvasFontOf(const WatermarkFont& font) {
  CanvasFont canvasFont;
  canvasFont.Name = font.Name;
  canvasFont.SetSize(font.Size);
  canvasFont.Weight = (font.Style & 1) ? kWeightBold : kWeightNormal;
  canvasFont.Italic = (font.Style & 2) != 0;
  canvasFont.Underline = (font.Style & 4) != 0;
  canvasFont.StrikeOut = (font.Style & 8) != 0;
  canvasFont.CharSet = font.CharSet;
  // A job stores the pitch as 0 default, 1 variable, 2 fixed; the surface numbers the last two
  // the other way round.
  canvasFont.Pitch = font.Pitch == 1   ? kVariablePitch
                     : font.Pitch == 2 ? kFixedPitch
                                       : kDefaultPitch;
  canvasFont.Color = font.Color;
  return canvasFont;
}

// Sets up a renderer on canvas as the watermark draws: supersampling at quality (0: 4 x 4), the
// unblurred shadow (black unless told otherwise) at (2, 2) with opacity 50, the angle and the
// opacity; every other effect off.
void SetUpRenderer(TIAFontEx& renderer, int transparence, int angle, int quality = 0,
                   TColor shadowColor = 0) {
  renderer.SetQuality(quality);
  TIAShadow& shadow = renderer.Effect().Shadow();
  shadow.SetEnabled(true);
  shadow.SetBlur(0);
  shadow.SetColor(shadowColor);
  shadow.SetOffsetX(2);
  shadow.SetOffsetY(2);
  shadow.SetAlpha(50);
  renderer.Effect().SetAngle(static_cast<TAngle>(qBound(-360, angle, 360)));
  renderer.Effect().SetAlpha(static_cast<TAlpha>(qBound(0, transparence, 100)));
}

// The mask's supersampling factor at a quality level.
int ScaleOf(int quality) {
  TIAMask mask;
  mask.SetQuality(static_cast<std::uint8_t>(quality));
  return mask.Scale();
}

// The last font size found for a line height on this thread: a batch of pictures of one size
// asks for the same line picture after picture.
struct FoundLine {
  bool Valid = false;
  CanvasFont Font;
  int Quality = 0;
  int Line = 0;
  int Pixels = 0;
};
thread_local FoundLine tLastFoundLine;

}  // namespace

int TextLineHeight(const CanvasFont& font, int quality) {
  TextCanvas canvas;
  canvas.Font = font;
  canvas.Font.Escapement = 0;
  TIAMask mask(&canvas);
  mask.SetQuality(static_cast<std::uint8_t>(quality));
  return mask.MeasureText(QStringLiteral("x")).Size.height();
}

int FontPixelsForLine(const CanvasFont& font, int quality, int line) {
  CanvasFont key = font;
  key.Height = 0;
  key.Escapement = 0;
  FoundLine& last = tLastFoundLine;
  if (last.Valid && last.Quality == quality && last.Line == line && last.Font == key)
    return last.Pixels;
  const int maxPixels = kMaxFontPixels / ScaleOf(quality);
  const auto lineAt = [&](int pixels) {
    CanvasFont sized = key;
    sized.Height = pixels;
    return TextLineHeight(sized, quality);
  };
  // A first guess from the proportion at the line's own size, then a step at a time to the
  // largest size whose line is not taller, and one more where that comes closer.
  int pixels = std::clamp(line, 1, maxPixels);
  int at = lineAt(pixels);
  if (at > 0 && at != line) {
    pixels =
        std::clamp(static_cast<int>((static_cast<long long>(line) * pixels * 2 + at) / (2LL * at)),
                   1, maxPixels);
    at = lineAt(pixels);
  }
  while (at > line && pixels > 1) at = lineAt(--pixels);
  while (pixels < maxPixels) {
    const int next = lineAt(pixels + 1);
    if (next > line) {
      if (next - line < line - at) ++pixels;
      break;
    }
    ++pixels;
    at = next;
  }
  last.Valid = false;
  last.Font = key;
  last.Quality = quality;
  last.Line = line;
  last.Pixels = pixels;
  last.Valid = true;
  return pixels;
}

WatermarkMacroValues WatermarkMacroValuesFor(const QString& sourcePath, const QByteArray& exif,
                                             const QDateTime& now, const QLocale& locale) {
  WatermarkMacroValues values;
  values.DateNow = locale.toString(now.date(), QLocale::ShortFormat);
  values.TimeNow = locale.toString(now.time(), LongTimeFormatWithoutZone(locale));
  values.PathUpper = AsciiCase(sourcePath, true);
  values.PathLower = AsciiCase(sourcePath, false);
  const ExifValues exifValues = ReadExifValues(exif);
  values.ExifDateTime = exifValues.DateTime;
  values.ExifCopyright = exifValues.Copyright;
  values.ExifAperture = FormatExifNumber(exifValues.Aperture, locale);
  values.ExifShutterSpeed = FormatExifNumber(exifValues.ShutterSpeed, locale);
  // The year the photo was taken, not the one software last changed it.
  values.ExifYear = TakenDateTime(exifValues).left(4);
  values.Taken = ExifMacrosOf(exifValues);
  return values;
}

QString ExpandWatermarkMacros(const QString& text, const WatermarkMacroValues& values) {
  QString result = text;
  result = ReplaceMacro(result, QStringLiteral("{$DN}"), values.DateNow);
  result = ReplaceMacro(result, QStringLiteral("{$TN}"), values.TimeNow);
  result = ReplaceMacro(result, QStringLiteral("{$FU}"), values.PathUpper);
  result = ReplaceMacro(result, QStringLiteral("{$FL}"), values.PathLower);
  result = ReplaceMacro(result, QStringLiteral("{$ED}"), values.ExifDateTime);
  result = ReplaceMacro(result, QStringLiteral("{$EC}"), values.ExifCopyright);
  result = ReplaceMacro(result, QStringLiteral("{$EX}"), values.ExifAperture);
  result = ReplaceMacro(result, QStringLiteral("{$ES}"), values.ExifShutterSpeed);
  result = ReplaceMacro(result, QStringLiteral("{$EY}"), values.ExifYear);
  for (const ExifMacro& macro : values.Taken)
    result = ReplaceMacro(result, macro.Macro, macro.Value);
  return result;
}

QSize TextWatermarkSize(const QString& expandedText, int angle, const WatermarkFont& font) {
  if (expandedText.isEmpty()) return {0, 0};
  TextCanvas canvas;
  canvas.Font = CanvasFontOf(font);
  canvas.Brush.Style = BrushStyle::Clear;
  TIAFontEx renderer(&canvas);
  SetUpRenderer(renderer, 100, angle);
  return {renderer.TextWidth(expandedText), renderer.TextHeight(expandedText)};
}

TextMarkPlan PlanTextWatermark(const Picture& picture, const QString& expandedText, int angle,
                               int position, const WatermarkFont& font, const WatermarkFit& fit) {
  TextMarkPlan plan;
  if (expandedText.isEmpty() || picture.IsNull()) return plan;
  plan.Font = CanvasFontOf(font);
  const int percent = std::clamp(fit.RelativeSize, 0, 50);
  if (percent > 0) {
    const int line = RelativeLength(percent, std::min(picture.Width(), picture.Height()));
    if (line < kMinTextLine) {
      plan.Outcome = StampOutcome::TooSmall;
      return plan;
    }
    plan.Quality = line <= kFinestLine ? 0 : 2;
    plan.Font.Height = FontPixelsForLine(plan.Font, plan.Quality, line);
    plan.Margin = MarkMargin(line);
  }
  TextCanvas canvas;
  canvas.Font = plan.Font;
  canvas.Brush.Style = BrushStyle::Clear;
  TIAFontEx renderer(&canvas);
  SetUpRenderer(renderer, 100, angle, plan.Quality);
  plan.Box = QSize(renderer.TextWidth(expandedText), renderer.TextHeight(expandedText));
  const QSize pictureSize(picture.Width(), picture.Height());
  if (position == WatermarkPosition::Tiled) {
    // The text's own line, not turned and without the shadow, sets the grid's spacing.
    const QSize line = renderer.TIAFont::TextExtent(expandedText);
    plan.Corners = TileCorners(pictureSize, line, plan.Box, angle);
  } else {
    plan.Corners = {
        GetWatermarkPos(picture, plan.Box.width(), plan.Box.height(), position, plan.Margin)};
  }
  if (fit.AutoColor) {
    const bool tiled = position == WatermarkPosition::Tiled;
    // 24-bit once, so that each tile's mean reads the pixels without converting them again.
    const QImage pixels = picture.Image.format() == QImage::Format_BGR888
                              ? picture.Image
                              : picture.Image.convertToFormat(QImage::Format_BGR888);
    const QRect under =
        tiled ? QRect(QPoint(0, 0), pictureSize) : QRect(plan.Corners.first(), plan.Box);
    plan.Font.Color = ContrastingMarkColour(MeanColour(pixels, under));
    plan.ShadowColor = OtherMarkColour(plan.Font.Color);
    // Each tile stands out from what lies under it: a dark half of the picture gets white
    // tiles, a light half dark ones.
    plan.Colors.reserve(plan.Corners.size());
    for (const QPoint& corner : plan.Corners)
      plan.Colors.append(tiled ? ContrastingMarkColour(MeanColour(pixels, QRect(corner, plan.Box)))
                               : plan.Font.Color);
  }
  plan.Outcome = StampOutcome::Stamped;
  return plan;
}

StampOutcome DrawTextWatermark(Picture& picture, const QString& expandedText, int transparence,
                               int angle, int position, const WatermarkFont& font,
                               const WatermarkFit& fit) {
  if (expandedText.isEmpty() || picture.IsNull()) return StampOutcome::Nothing;
  if (picture.Image.format() != QImage::Format_BGR888)
    picture.Image = picture.Image.convertToFormat(QImage::Format_BGR888);
  const TextMarkPlan plan = PlanTextWatermark(picture, expandedText, angle, position, font, fit);
  if (plan.Outcome != StampOutcome::Stamped) return plan.Outcome;
  TextCanvas canvas(&picture.Image);
  canvas.Font = plan.Font;
  // A clear brush keeps the picture around the glyphs.
  canvas.Brush.Style = BrushStyle::Clear;
  TIAFontEx renderer(&canvas);
  SetUpRenderer(renderer, transparence, angle, plan.Quality, plan.ShadowColor);
  for (qsizetype i = 0; i < plan.Corners.size(); ++i) {
    if (i < plan.Colors.size()) {
      // The coverage of the glyphs does not depend on the colour, so the renderer draws them
      // once for all the tiles.
      canvas.Font.Color = plan.Colors[i];
      renderer.Effect().Shadow().SetColor(OtherMarkColour(plan.Colors[i]));
    }
    renderer.TextOut(plan.Corners[i].x(), plan.Corners[i].y(), expandedText);
  }
  return StampOutcome::Stamped;
}
