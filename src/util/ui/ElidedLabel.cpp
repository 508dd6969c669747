/*
 * Paints the text itself instead of leaving it to QLabel, cutting it to the width left inside
 * margins and indent, with an ellipsis where it ends.
 */
#include "util/ui/ElidedLabel.h"

#include <QPainter>
#include <QStyle>

TElidedLabel::TElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QString TElidedLabel::ShownText() const {
  // Margin and indent come off both sides; a width below zero is clamped to zero.
  const int width = contentsRect().width() - 2 * margin() - 2 * indent();
  return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, width));
}

void TElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawFrame(&painter);
  const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  style()->drawItemText(&painter, area, static_cast<int>(alignment()), palette(), isEnabled(),
                        ShownText(), foregroundRole());
}
