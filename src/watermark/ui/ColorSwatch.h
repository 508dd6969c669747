#pragma once

#include <QFrame>

// A small framed square filled with a colour value (red + 256 x green + 65536 x blue; a
// negative value names a system colour and is shown resolved; kColorNone, no colour, is shown
// as the grey and white squares of transparency). A press of any mouse button
// emits Pressed; the owner decides what follows (the watermark page opens the colour dialog).
class TColorSwatch : public QFrame {
  Q_OBJECT

 public:
  explicit TColorSwatch(QWidget* parent = nullptr);

  int ColorValue() const { return Value; }
  // Sets the fill; emits nothing.
  void SetColorValue(int value);
  // Opens the colour dialog preset to the swatch's colour. When the user confirms, the swatch
  // takes the colour chosen (a plain RGB value), emits ColorChosen and the result is true;
  // Cancel changes nothing.
  bool ChooseColor(const QString& title);

  QSize sizeHint() const override { return {21, 21}; }

 signals:
  void Pressed();
  // The user confirmed a colour in the colour dialog (SetColorValue emits nothing).
  void ColorChosen();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int Value = 0xFFFFFF;
};
