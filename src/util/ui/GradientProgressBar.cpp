#include "util/ui/GradientProgressBar.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

TGradientProgressBar::TGradientProgressBar(QWidget* parent) : QWidget(parent) {}

void TGradientProgressBar::SetPosition(int percent) {
  percent = std::clamp(percent, 0, 100);
  if (percent == Percent) return;
  Percent = percent;
  update();
}

QString TGradientProgressBar::CaptionText() const {
  QString text = CaptionFormat;
  text.replace(QStringLiteral("%d"), QString::number(Percent));
  text.replace(QStringLiteral("%%"), QStringLiteral("%"));
  return text;
}

void TGradientProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), BackColor);
  // The gradient spans the whole bar, so the filled part's colour shows how far the work is.
  const int filled = width() * Percent / 100;
  if (filled > 0) {
    QLinearGradient g(0, 0, width(), 0);
    g.setColorAt(0, StartColor);
    g.setColorAt(1, EndColor);
    p.fillRect(QRect(0, 0, filled, height()), g);
  }
  p.setPen(TextColor);
  QFont f = font();
  f.setBold(true);
  p.setFont(f);
  // A dark halo keeps the white caption readable over the yellow end of the bar.
  const QString caption = CaptionText();
  p.setPen(QColor(0, 0, 0, 160));
  p.drawText(rect().translated(1, 1), Qt::AlignCenter, caption);
  p.setPen(TextColor);
  p.drawText(rect(), Qt::AlignCenter, caption);
}
