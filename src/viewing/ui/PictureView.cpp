/*
 * Lays out and draws one picture in device pixels, converting to the widget's logical coordinates
 * only to paint and to hit-test. Scale, ShownSize and Origin derive the layout from Whole, the
 * size the picture stands for, and from Offset, the scroll position that ClampOffset keeps in
 * range. The setters pass through DisplayChanged, which also drops the cached reduced image.
 * Painting reads Display, or the picture itself piece by piece when Display is null. Drags scroll,
 * while a click waits out the double-click time on ClickTimer before Clicked is emitted.
 */
#include "viewing/ui/PictureView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "imaging/BoxReduce.h"
#include "viewing/DisplayImage.h"

namespace {

// A scale this close to 1 shows every pixel as it is.
constexpr double kUnitScale = 1e-9;

// whole when copy is a reduction of it by a whole factor (each side ceil(side / k)), otherwise
// copy's own size.
QSize WholeOf(QSize whole, QSize copy) {
  if (!whole.isValid() || copy.isEmpty() || whole == copy) return copy;
  const int guess = std::max(1, int(std::lround(double(whole.width()) / copy.width())));
  // Rounding can land one off, so the neighbours are tried: whole 1001x601 and copy 251x151 give
  // guess 4, and ceil(1001/4) = 251 and ceil(601/4) = 151 match.
  for (const int k : {guess - 1, guess, guess + 1})
    if (k >= 1 && (whole.width() + k - 1) / k == copy.width() &&
        (whole.height() + k - 1) / k == copy.height())
      return whole;
  // When no whole factor fits, the size given is ignored and the copy is laid out as itself.
  return copy;
}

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

void TPictureView::SetPicture(const Picture& picture, const QImage& display, QSize wholeSize) {
  Pic = picture;
  Whole = WholeOf(wholeSize, picture.Image.size());
  // A display made ahead wins; otherwise a picture drawn in pieces keeps Display null, which
  // paintEvent and SmoothedTo take as the sign to read from Pic.
  Display = !display.isNull() ? display : DrawnInPieces(picture) ? QImage() : DisplayImage(picture);
  MarkAt.reset();
  PendingClick.reset();
  DisplayChanged();
}

std::optional<QPointF> TPictureView::ShareAt(QPointF pos) const {
  if (!HasPicture() || Display.isNull()) return std::nullopt;
  const QRectF rect = PictureRect();
  if (rect.isEmpty() || !rect.contains(pos)) return std::nullopt;
  // Shares are offsets over the drawn rectangle: left 10, width 200 and x 110 give 0.5.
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
  // at is the picture point under the centre at the old scale. With centre 400, origin -100 and
  // scale 1, at is 500; at scale 2, Offset becomes 1000 - 400 = 600.
  const QPointF at = (centre - Origin()) / before;
  ZoomPercent = percent;
  const double after = Scale();
  Offset = at * after - centre;
  DisplayChanged();
}

QSizeF TPictureView::AreaSize() const { return QSizeF(size()) * devicePixelRatioF(); }

double TPictureView::Scale() const {
  if (Pic.IsNull() || Whole.isEmpty()) return 1;
  const QSizeF area = AreaSize();
  // The scale at which the whole picture just fits: area 800x600 and whole 1600x900 give min(0.5,
  // 0.67) = 0.5.
  const double fit = std::min(area.width() / Whole.width(), area.height() / Whole.height());
  const double zoom = ZoomPercent / 100;
  const bool larger = Whole.width() * zoom > area.width() || Whole.height() * zoom > area.height();
  // The checks run in order: fit always, shrink only when the zoomed picture would overflow,
  // stretch only when it would not, and otherwise the zoom.
  if (FitOn) return fit;
  if (ShrinkOn && larger) return fit;
  if (StretchOn && !larger) return fit;
  return zoom;
}

QSizeF TPictureView::ShownSize() const { return QSizeF(Whole) * Scale(); }

QPointF TPictureView::Origin() const {
  const QSizeF area = AreaSize();
  const QSizeF shown = ShownSize();
  // An axis that fits is centred and ignores Offset; an axis that overflows starts at minus the
  // scroll position.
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
  // Offset runs from 0 to the overflow: shown 1600 wide in an 800 area allows 0 to 800, and a
  // picture that fits allows only 0.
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

QImage TPictureView::SmoothedTo(QSize size) const {
  if (!Display.isNull())
    return Display.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // A picture drawn in pieces is first reduced by block means to no less than the size, so
  // that the smoothing works on a picture of about the view's size.
  const int k = std::max(1, std::min(Pic.Width() / size.width(), Pic.Height() / size.height()));
  Picture reduced = Pic;
  if (k >= 2) {
    QImage image = Pic.Image;
    // The colour image goes to ReduceByBoxes as BGR888; the alpha plane goes separately with the
    // same k.
    if (image.format() != QImage::Format_BGR888)
      image = image.convertToFormat(QImage::Format_BGR888);
    reduced.Image = ReduceByBoxes(image, k);
    if (Pic.HasAlpha()) reduced.Alpha = ReduceByBoxes(Pic.Alpha, k);
  }
  return DisplayImage(reduced).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void TPictureView::paintEvent(QPaintEvent*) {
  if (Pic.IsNull() || Whole.isEmpty()) return;
  QPainter p(this);
  const double dpr = devicePixelRatioF();
  // Device pixels per pixel of Pic (a copy's pixel stands for several of the picture's).
  const double scale = Scale() * Whole.width() / Pic.Width();
  const QPointF origin = Origin();
  if (scale >= 1 - kUnitScale) {
    // Enlarged or as it is: only the pixels in view, each drawn as a block of whole pixels.
    const QSizeF area = AreaSize();
    // The range of Pic pixels in view: origin -300 at scale 2 makes 150 the first visible column;
    // right and bottom are cut at the picture's edge.
    const int left = std::max(0, int(std::floor(-origin.x() / scale)));
    const int top = std::max(0, int(std::floor(-origin.y() / scale)));
    const int right = std::min(Pic.Width(), int(std::ceil((area.width() - origin.x()) / scale)));
    const int bottom = std::min(Pic.Height(), int(std::ceil((area.height() - origin.y()) / scale)));
    if (right <= left || bottom <= top) return;
    const QRect source(left, top, right - left, bottom - top);
    const QRectF target((origin + QPointF(left, top) * scale) / dpr,
                        QSizeF(source.size()) * scale / dpr);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (!Display.isNull())
      p.drawImage(target, Display, source);
    else
      p.drawImage(target, DisplayPiece(Pic, source));
  } else {
    // Reduced: smoothed once for this size, then drawn pixel for pixel.
    const QSize size = ShownSize().toSize().expandedTo(QSize(1, 1));
    // Reduced is rebuilt only when the shown size changes or DisplayChanged has dropped it.
    if (Reduced.isNull() || Reduced.size() != size) Reduced = SmoothedTo(size);
    Reduced.setDevicePixelRatio(dpr);
    p.drawImage(origin / dpr, Reduced);
  }
  if (MarkAt) {
    // A ring with a cross, dark under light so that it shows on any picture.
    const QRectF rect = PictureRect();
    // The mark's shares are mapped back onto the drawn rectangle, in the same logical coordinates
    // as the pen widths and the ring's radius.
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
  if (hasFocus()) {
    QStyleOptionFocusRect frame;
    frame.initFrom(this);
    frame.rect = rect().adjusted(1, 1, -1, -1);
    frame.backgroundColor = palette().color(QPalette::Window);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &p, this);
  }
}

void TPictureView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
    // An event with the keyboard reason; contextMenuEvent then places the menu at the view's
    // centre and ignores the empty positions.
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    contextMenuEvent(&menu);
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TPictureView::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void TPictureView::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

void TPictureView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ClampOffset();
  UpdateCursor();
}

void TPictureView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // Every left press is recorded, scrollable or not, so that a click can be told from a drag on
    // release.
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
      // The click waits out the double-click time; mouseDoubleClickEvent stops the timer and drops
      // the click if a second one comes.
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
  // Cleared so that the release ending the double-click queues no click.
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
  if (!ContextMenu) return;
  // From the keyboard (the Menu key, Shift+F10) in the middle of the view, not at the pointer.
  ContextMenu->exec(event->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(rect().center())
                                                                   : event->globalPos());
}
