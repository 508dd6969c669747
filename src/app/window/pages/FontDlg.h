#pragma once

#include <QDialog>

#include "watermark/WatermarkFont.h"

class QFont;
class QFontDialog;
class TColorSwatch;

// The font dialog of the watermark (FontDlg): the font chooser (family, style, size, strike-out,
// underline) and the text colour, with OK and Cancel. It keeps the watermark font, the six font
// fields of a job; the character set and the pitch are kept as they are.
class TFontDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TFontDlg(QWidget* parent = nullptr);

  // The watermark font: the store of the font fields.
  WatermarkFont Font;

  // Shows the dialog on Font. When the user confirms, Font becomes the font chosen, FontChosen
  // is emitted and the result is true; on Cancel nothing changes.
  bool Execute();

  // The font chooser and the colour swatch inside the dialog.
  QFontDialog* Chooser() const { return FontChooser; }
  TColorSwatch* ColorBox() const { return TextColor; }

  // The font the chooser shows for a watermark font (the face its name resolves to, at its
  // size in points).
  static QFont DialogFont(const WatermarkFont& font);
  // font with the family, size and style of the chooser's dialogFont; the family name is kept
  // when it is the face that name already resolves to ("Arial" stays "Arial" where it is
  // drawn with a substitute).
  static WatermarkFont ChosenFont(const WatermarkFont& font, const QFont& dialogFont);

 signals:
  // The user confirmed a font (a load of settings into Font emits nothing).
  void FontChosen();

 private:
  QFontDialog* FontChooser;
  TColorSwatch* TextColor;
};
