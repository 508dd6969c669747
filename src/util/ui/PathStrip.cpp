/*
 * Paints a path in a sunken, fixed-height frame, eliding its middle to fit the contents width less
 * padding on both sides; SetPath keeps the full text, makes it the tooltip and repaints.
 */
#include "util/ui/PathStrip.h"

#include <QPainter>

namespace {

constexpr int kPadding = 4;

}  // namespace

TPathStrip::TPathStrip(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Sunken);
  // An ignored horizontal policy lets layouts shrink the strip below the path's width, so the text
  // is elided instead of the frame growing.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void TPathStrip::SetPath(const QString& path) {
  Full = path;
  setToolTip(path);
  update();
}

QString TPathStrip::ShownText() const {
  return fontMetrics().elidedText(Full, Qt::ElideMiddle, contentsRect().width() - 2 * kPadding);
}

QSize TPathStrip::sizeHint() const {
  return {fontMetrics().horizontalAdvance(Full) + 2 * kPadding + 2 * frameWidth(),
          fontMetrics().height() + 4 + 2 * frameWidth()};
}

QSize TPathStrip::minimumSizeHint() const { return {16, sizeHint().height()}; }

void TPathStrip::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter p(this);
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(contentsRect().adjusted(kPadding, 0, -kPadding, 0), Qt::AlignVCenter | Qt::AlignLeft,
             ShownText());
}
