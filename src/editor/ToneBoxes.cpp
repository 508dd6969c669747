#include "editor/ToneBoxes.h"

#include <algorithm>
#include <cmath>

namespace {

// The whole number of text, limited to low..high; 0 (then limited) when text is not one.
int WholeNumberIn(const QString& text, int low, int high) {
  bool ok = false;
  const qlonglong value = text.trimmed().toLongLong(&ok);
  return int(std::clamp<qlonglong>(ok ? value : 0, low, high));
}

}  // namespace

QString WholeNumberText(int position) { return QString::number(position); }

QString GammaText(int position, const QLocale& locale) {
  QLocale plain = locale;
  plain.setNumberOptions(QLocale::OmitGroupSeparator);
  return plain.toString(position / 100.0, 'f', QLocale::FloatingPointShortest);
}

TonePositions PositionsFromTexts(const QString& contrast, const QString& brightness,
                                 const QString& gamma, const QLocale& locale) {
  TonePositions p;
  p.Contrast = WholeNumberIn(contrast, kContrastMin, kContrastMax);
  p.Brightness = WholeNumberIn(brightness, kBrightnessMin, kBrightnessMax);

  const QString text = gamma.trimmed();
  bool ok = false;
  double value = locale.toDouble(text, &ok);
  if (!ok) value = QLocale::c().toDouble(text, &ok);
  if (!ok || std::isnan(value)) value = 0;
  // The product is rounded in the current mode, to nearest with halves to even.
  const double hundredths =
      std::nearbyint(std::clamp(value * 100.0, double(kGammaMin), double(kGammaMax)));
  p.Gamma = int(hundredths);
  return p;
}
