#include "viewing/ui/PictureView.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>

TPictureView::TPictureView(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  setMinimumSize(16, 16);
}

void TPictureView::SetPicture(const QImage& image) {
  Shown = image;
  update();
}

void TPictureView::paintEvent(QPaintEvent*) {
  if (Shown.isNull()) return;
  QPainter p(this);
  QSize size = Shown.size();
  if (size.width() > width() || size.height() > height())
    size.scale(this->size(), Qt::KeepAspectRatio);
  const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(target, Shown);
}

void TPictureView::mouseDoubleClickEvent(QMouseEvent*) { emit DoubleClicked(); }

void TPictureView::contextMenuEvent(QContextMenuEvent* event) {
  if (ContextMenu) ContextMenu->exec(event->globalPos());
}
