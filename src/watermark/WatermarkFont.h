#pragma once

#include <QString>

// The watermark font: the six font properties of a job's settings.
struct WatermarkFont {
  QString Name = QStringLiteral("Arial");  // family name
  int Size = 28;                           // points (pixels at a fixed 96 per inch)
  int Color = 16777215;                    // colour value: red + 256 x green + 65536 x blue
  int CharSet = 1;                         // the system's character-set number
  int Style = 1;                           // bit set: 1 bold, 2 italic, 4 underline, 8 strike-out
  int Pitch = 0;                           // 0 default, 1 variable, 2 fixed
};
