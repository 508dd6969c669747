#include "viewing/ui/PictureView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "viewing/DisplayImage.h"

namespace {

// A scale this close to 1 shows every pixel as it is.
constexpr double kUnitScale = 1e-9;

}  // namespace

TPictureView::TPictureView(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  setMinimumSize(16, 16);
  // A click is a click once no second one has come within the double-click time.
  ClickTimer = new QTimer(this);
  ClickTimer->setSingleShot(true);
  connect(ClickTimer, &QTimer::timeout, this, &TPictureView::EmitPendingClick);
}

void TPictureView::SetPicture(const Picture& picture, const QImage& display) {
  Pic = picture;
  Display = display.isNull() ? DisplayImage(picture) : display;
  MarkAt.reset();
  PendingClick.reset();
  DisplayChanged();
}

std::optional<QPointF> TPictureView::ShareAt(QPointF pos) const {
  if (!HasPicture() || Display.isNull()) return std::nullopt;
  const QRectF rect = PictureRect();
  if (rect.isEmpty() || !rect.contains(pos)) return std::nullopt;
  return QPointF(std::clamp((pos.x() - rect.left()) / rect.width(), 0.0, 1.0),
                 std::clamp((pos.y() - rect.top()) / rect.height(), 0.0, 1.0));
}

void TPictureView::SetMark(std::optional<QPointF> share) {
  MarkAt = share;
  update();
}

void TPictureView::EmitPendingClick() {
  ClickTimer->stop();
  if (!PendingClick) return;
  const QPointF share = *PendingClick;
  PendingClick.reset();
  emit Clicked(share);
}

void TPictureView::SetPicture(const QImage& image) {
  Picture picture;
  picture.Image = image;
  picture.Params.Width = image.width();
  picture.Params.Height = image.height();
  SetPicture(picture);
}

void TPictureView::SetAutoFit(bool on) {
  FitOn = on;
  DisplayChanged();
}

void TPictureView::SetAutoStretch(bool on) {
  StretchOn = on;
  DisplayChanged();
}

void TPictureView::SetAutoShrink(bool on) {
  ShrinkOn = on;
  DisplayChanged();
}

void TPictureView::SetZoom(double percent) {
  // The picture's point under the view's centre stays there.
  const QSizeF area = AreaSize();
  const QPointF centre(area.width() / 2, area.height() / 2);
  const double before = Scale();
  const QPointF at = (centre - Origin()) / before;
  ZoomPercent = percent;
  const double after = Scale();
  Offset = at * after - centre;
  DisplayChanged();
}

QSizeF TPictureView::AreaSize() const { return QSizeF(size()) * devicePixelRatioF(); }

double TPictureView::Scale() const {
  if (Display.isNull()) return 1;
  const QSizeF area = AreaSize();
  const double fit = std::min(area.width() / Display.width(), area.height() / Display.height());
  const double zoom = ZoomPercent / 100;
  const bool larger =
      Display.width() * zoom > area.width() || Display.height() * zoom > area.height();
  if (FitOn) return fit;
  if (ShrinkOn && larger) return fit;
  if (StretchOn && !larger) return fit;
  return zoom;
}

QSizeF TPictureView::ShownSize() const { return QSizeF(Display.size()) * Scale(); }

QPointF TPictureView::Origin() const {
  const QSizeF area = AreaSize();
  const QSizeF shown = ShownSize();
  const double x = shown.width() <= area.width() ? (area.width() - shown.width()) / 2 : -Offset.x();
  const double y =
      shown.height() <= area.height() ? (area.height() - shown.height()) / 2 : -Offset.y();
  return {std::round(x), std::round(y)};
}

QRectF TPictureView::PictureRect() const {
  const double dpr = devicePixelRatioF();
  return {Origin() / dpr, ShownSize() / dpr};
}

bool TPictureView::Scrollable() const {
  const QSizeF area = AreaSize();
  const QSizeF shown = ShownSize();
  return shown.width() > area.width() || shown.height() > area.height();
}

void TPictureView::ScrollBy(QPointF delta) {
  Offset += delta;
  ClampOffset();
  update();
}

void TPictureView::ClampOffset() {
  const QSizeF area = AreaSize();
  const QSizeF shown = ShownSize();
  Offset.setX(std::clamp(Offset.x(), 0.0, std::max(0.0, shown.width() - area.width())));
  Offset.setY(std::clamp(Offset.y(), 0.0, std::max(0.0, shown.height() - area.height())));
}

void TPictureView::DisplayChanged() {
  Reduced = QImage();
  ClampOffset();
  UpdateCursor();
  update();
}

void TPictureView::UpdateCursor() {
  if (Scrollable())
    setCursor(Dragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
  else
    unsetCursor();
}

void TPictureView::paintEvent(QPaintEvent*) {
  if (Display.isNull()) return;
  QPainter p(this);
  const double dpr = devicePixelRatioF();
  const double scale = Scale();
  const QPointF origin = Origin();
  if (scale >= 1 - kUnitScale) {
    // Enlarged or as it is: only the pixels in view, each drawn as a block of whole pixels.
    const QSizeF area = AreaSize();
    const int left = std::max(0, int(std::floor(-origin.x() / scale)));
    const int top = std::max(0, int(std::floor(-origin.y() / scale)));
    const int right =
        std::min(Display.width(), int(std::ceil((area.width() - origin.x()) / scale)));
    const int bottom =
        std::min(Display.height(), int(std::ceil((area.height() - origin.y()) / scale)));
    if (right <= left || bottom <= top) return;
    const QRect source(left, top, right - left, bottom - top);
    const QRectF target((origin + QPointF(left, top) * scale) / dpr,
                        QSizeF(source.size()) * scale / dpr);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(target, Display, source);
  } else {
    // Reduced: smoothed once for this size, then drawn pixel for pixel.
    const QSize size = ShownSize().toSize().expandedTo(QSize(1, 1));
    if (Reduced.isNull() || Reduced.size() != size)
      Reduced = Display.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    Reduced.setDevicePixelRatio(dpr);
    p.drawImage(origin / dpr, Reduced);
  }
  if (MarkAt) {
    // A ring with a cross, dark under light so that it shows on any picture.
    const QRectF rect = PictureRect();
    const QPointF at(rect.left() + MarkAt->x() * rect.width(),
                     rect.top() + MarkAt->y() * rect.height());
    p.setRenderHint(QPainter::Antialiasing, true);
    for (const auto& [colour, width] :
         {std::pair{QColor(0, 0, 0, 160), 4.0}, std::pair{QColor(255, 255, 255), 2.0}}) {
      p.setPen(QPen(colour, width));
      p.drawEllipse(at, 9.0, 9.0);
      p.drawLine(at - QPointF(14, 0), at - QPointF(4, 0));
      p.drawLine(at + QPointF(4, 0), at + QPointF(14, 0));
      p.drawLine(at - QPointF(0, 14), at - QPointF(0, 4));
      p.drawLine(at + QPointF(0, 4), at + QPointF(0, 14));
    }
  }
}

void TPictureView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ClampOffset();
  UpdateCursor();
}

void TPictureView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    Pressed = true;
    PressedAt = event->position();
  }
  if (event->button() == Qt::LeftButton && Scrollable()) {
    Dragging = true;
    DragFrom = event->position();
    UpdateCursor();
    return;
  }
  QWidget::mousePressEvent(event);
}

void TPictureView::mouseMoveEvent(QMouseEvent* event) {
  if (!Dragging) return QWidget::mouseMoveEvent(event);
  // The picture follows the mouse.
  ScrollBy((DragFrom - event->position()) * devicePixelRatioF());
  DragFrom = event->position();
}

void TPictureView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && Pressed) {
    Pressed = false;
    // Moved less than a drag starts with: a click on the picture.
    const QPointF moved = event->position() - PressedAt;
    if (moved.manhattanLength() < QApplication::startDragDistance()) {
      PendingClick = ShareAt(PressedAt);
      if (PendingClick) ClickTimer->start(QApplication::doubleClickInterval());
    }
  }
  if (Dragging && event->button() == Qt::LeftButton) {
    Dragging = false;
    UpdateCursor();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void TPictureView::mouseDoubleClickEvent(QMouseEvent*) {
  // A double-click is no click.
  PendingClick.reset();
  ClickTimer->stop();
  Pressed = false;
  emit DoubleClicked();
}

void TPictureView::wheelEvent(QWheelEvent* event) {
  if (!Scrollable()) return QWidget::wheelEvent(event);
  // One notch (120) scrolls by three lines of 20 pixels; Shift turns it sideways.
  QPointF delta = -QPointF(event->angleDelta()) / 2 * devicePixelRatioF();
  if (event->modifiers() & Qt::ShiftModifier) delta = QPointF(delta.y(), delta.x());
  ScrollBy(delta);
}

void TPictureView::contextMenuEvent(QContextMenuEvent* event) {
  if (ContextMenu) ContextMenu->exec(event->globalPos());
}
