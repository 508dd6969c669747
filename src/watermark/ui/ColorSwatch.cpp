/*
 * Paints a framed swatch of a colour value and turns mouse presses and Space or Enter into
 * Pressed; ChooseColor stores the dialog's pick through SetColorValue.
 */
#include "watermark/ui/ColorSwatch.h"

#include <QColorDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "util/ColorValue.h"

TColorSwatch::TColorSwatch(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::Box);
  setFrameShadow(QFrame::Plain);
  setCursor(Qt::PointingHandCursor);
  // Reachable with the keyboard too: Space or Enter act as a press.
  setFocusPolicy(Qt::StrongFocus);
}

void TColorSwatch::SetColorValue(int value) {
  // An unchanged value skips the repaint.
  if (value == Value) return;
  Value = value;
  update();
}

bool TColorSwatch::ChooseColor(const QString& title) {
  const QColor color = QColorDialog::getColor(QColor::fromRgb(ColorToRgb(Value)), this, title);
  // A cancelled dialog gives an invalid colour, leaving the value unchanged.
  if (!color.isValid()) return false;
  SetColorValue(RgbToColor(color.red(), color.green(), color.blue()));
  emit ColorChosen();
  return true;
}

void TColorSwatch::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  // One pixel in from the contents, leaving a gap inside the frame.
  const QRect inside = contentsRect().adjusted(1, 1, -1, -1);
  if (Value == kColorNone) {
    // No colour: the usual grey and white squares of transparency.
    painter.fillRect(inside, Qt::white);
    constexpr int kSquare = 4;
    // Four-pixel checks: a square is grey when its column plus row index is odd; the intersection
    // trims squares at the right and bottom edges.
    for (int y = inside.top(); y <= inside.bottom(); y += kSquare)
      for (int x = inside.left(); x <= inside.right(); x += kSquare)
        if (((x - inside.left()) / kSquare + (y - inside.top()) / kSquare) % 2)
          painter.fillRect(QRect(x, y, kSquare, kSquare).intersected(inside), QColor(0xC0C0C0));
  } else {
    painter.fillRect(inside, QColor::fromRgb(ColorToRgb(Value)));
  }
  if (hasFocus()) {
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
    // Drawn last, over the frame, so nothing covers the focus ring.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

void TColorSwatch::mousePressEvent(QMouseEvent* event) {
  event->accept();
  emit Pressed();
}

void TColorSwatch::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
      event->key() == Qt::Key_Enter) {
    emit Pressed();
    return;
  }
  // Other keys keep QFrame's handling.
  QFrame::keyPressEvent(event);
}
