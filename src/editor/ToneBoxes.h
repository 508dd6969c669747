#pragma once

#include <QLocale>
#include <QString>

#include "editor/ToneAdjust.h"

// The texts of the adjust dialog's three value boxes: what each shows for a track bar position
// and which positions the typed texts give.

// Ranges of the three track bars.
inline constexpr int kContrastMin = -100, kContrastMax = 100;
inline constexpr int kBrightnessMin = -100, kBrightnessMax = 100;
inline constexpr int kGammaMin = 0, kGammaMax = 500;

// A contrast or brightness position as its box shows it: the whole number ("-35").
QString WholeNumberText(int position);
// A gamma position as its box shows it: position / 100 in the locale's number format, in its
// shortest form ("1", "1.5", "0.05").
QString GammaText(int position, const QLocale& locale = QLocale());

// The positions of the three boxes' texts, each limited to its bar's range: contrast and
// brightness are whole numbers (0 when the text is not one), gamma a decimal number in the
// locale's format, or with a point when the locale's own form does not read it (0 when it is
// not a number), times 100 rounded to the nearest integer, halves to the even one.
TonePositions PositionsFromTexts(const QString& contrast, const QString& brightness,
                                 const QString& gamma, const QLocale& locale = QLocale());
