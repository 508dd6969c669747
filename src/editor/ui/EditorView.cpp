/*
 * Shows a picture scaled inside a scroll area and lets the mouse edit a selection band over it.
 * SetPicture builds Shown (Format_RGB32) from Source, either by reading Source's own pixels or by
 * laying the picture over a checkerboard. ScaledSize and Origin map picture pixels to the
 * viewport; painting, the scroll bar ranges, ToPicture and FromPicture all rely on them. A left
 * press on a grip stores Dragging, DragBand and DragStart, moves then rebuild Band from those, and
 * a release clears Dragging. Other mouse events are emitted in picture pixels.
 */
#include "editor/ui/EditorView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <algorithm>
#include <cmath>

#include "editor/EditorSave.h"
#include "editor/EditorSelection.h"

namespace {

constexpr double kHandle = 6.0;  // side of a handle square, screen pixels
constexpr double kReach = 4.0;   // how near a handle the pointer must be to grab it

// The look of the view's scroll bars: a handle drawn clearly darker than its groove. The
// desktop style draws a light handle in a slightly darker groove, so a handle that fills
// nearly the whole groove (a picture a little larger than the view) reads as a small handle
// at the far end that moves against the wheel and the mouse.
class TScrollBarLook : public QProxyStyle {
 public:
  // The parent style draws the whole control first. The groove and handle are then painted over
  // it, only for scroll bars that can move; a bar whose minimum is not below its maximum keeps the
  // parent's look.
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget) const override {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar || bar->minimum >= bar->maximum) return;
    const QRect groove = subControlRect(control, option, SC_ScrollBarGroove, widget);
    const QRect handle = subControlRect(control, option, SC_ScrollBarSlider, widget);
    // The darker shade shows while the handle is the active part and is pressed or under the
    // pointer.
    const bool held = (bar->activeSubControls & SC_ScrollBarSlider) &&
                      (bar->state & (State_Sunken | State_MouseOver));
    painter->save();
    painter->fillRect(groove, kGroove);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(held ? kHandleHeld : kHandle);
    // The handle is inset 2 pixels on each side, so a band of groove colour shows around it even
    // when it fills the groove.
    painter->drawRoundedRect(QRectF(handle).adjusted(2, 2, -2, -2), 3, 3);
    painter->restore();
  }

  static inline const QColor kGroove{242, 242, 242};
  static inline const QColor kHandle{160, 160, 160};
  static inline const QColor kHandleHeld{115, 115, 115};
};

}  // namespace

TEditorView::TEditorView(QWidget* parent) : QAbstractScrollArea(parent) {
  // Both bars share one style object, which is parented to the view so that it is deleted with it.
  auto* look = new TScrollBarLook;
  look->setParent(this);
  horizontalScrollBar()->setStyle(look);
  verticalScrollBar()->setStyle(look);
  // The desktop's workspace colour, as behind the windows of a multiple-document program.
  viewport()->setBackgroundRole(QPalette::Dark);
  viewport()->setAutoFillBackground(true);
  // Tracking sends moves with no button held, which UpdateCursor and the MouseMoved signal need.
  viewport()->setMouseTracking(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFrameShape(QFrame::StyledPanel);
}

namespace {

// The side of a square of the checkerboard under transparent parts, in picture pixels, and its
// two shades.
constexpr int kCheckerSquare = 8;
constexpr QRgb kCheckerLight = 0xFFFFFFFFu;
constexpr QRgb kCheckerDark = 0xFFCCCCCCu;

// picture laid over the checkerboard, as Format_RGB32.
QImage OverCheckerboard(const QImage& picture) {
  QImage board(picture.size(), QImage::Format_RGB32);
  // When the board cannot be allocated, the null image is returned, so Shown becomes null and
  // nothing is drawn.
  if (board.isNull()) return board;
  for (int y = 0; y < board.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(board.scanLine(y));
    for (int x = 0; x < board.width(); ++x)
      row[x] = ((x / kCheckerSquare + y / kCheckerSquare) % 2) ? kCheckerDark : kCheckerLight;
  }
  // The temporary painter ends with this statement, so the board is finished before it is
  // returned.
  QPainter(&board).drawImage(0, 0, picture);
  return board;
}

}  // namespace

void TEditorView::SetPicture(const QImage& picture) {
  // An opaque 32-bit picture is shown from its own pixels (read as RGB32, kept alive by
  // Source); one with transparency over the checkerboard.
  Source = picture;
  // Source is assigned before Shown is built, so the pixels the RGB32 view reads stay shared with
  // Source for as long as Shown uses them.
  if (picture.isNull())
    Shown = QImage();
  else if (HasTransparency(picture))
    Shown = OverCheckerboard(picture);
  else if (picture.format() == QImage::Format_ARGB32)
    Shown = QImage(picture.constBits(), picture.width(), picture.height(), picture.bytesPerLine(),
                   QImage::Format_RGB32);
  else
    Shown = picture.convertToFormat(QImage::Format_RGB32);
  // The scroll ranges depend on Shown's size, so they are updated before the repaint.
  UpdateScrollBars();
  viewport()->update();
}

void TEditorView::SetScale(double scale) {
  if (scale == ViewScale) return;
  // The picture point at the middle of the view stays there.
  const QPointF middle(viewport()->width() / 2.0, viewport()->height() / 2.0);
  // Example: at scale 1, with a 400x300 viewport and origin (-100, -50), the middle (200, 150) is
  // picture point (300, 200).
  const QPointF focus = (middle - Origin()) / ViewScale;
  ViewScale = scale;
  // The ranges are widened for the new scale before the values are set, so setValue is not held to
  // the old, smaller range.
  UpdateScrollBars();
  // Continuing the example at scale 2: target (400, 250) puts the origin at (-400, -250), and 300
  // x 2 - 400 = 200 is the middle again.
  const QPointF target = focus * ViewScale - middle;
  horizontalScrollBar()->setValue(int(std::lround(target.x())));
  verticalScrollBar()->setValue(int(std::lround(target.y())));
  viewport()->update();
}

void TEditorView::SetBand(const QRectF& band) {
  Band = band;
  viewport()->update();
}

void TEditorView::RemoveBand() {
  Band.reset();
  Dragging = kNone;
  viewport()->update();
}

void TEditorView::SetBandEditable(bool editable) {
  BandEditable = editable;
  viewport()->setCursor(editable ? Qt::CrossCursor : Qt::ArrowCursor);
  viewport()->update();
}

QSize TEditorView::ScaledSize() const {
  // Each side is rounded half away from zero: 101 pixels at 0.5 give 51.
  return QSize(int(std::lround(Shown.width() * ViewScale)),
               int(std::lround(Shown.height() * ViewScale)));
}

QPointF TEditorView::Origin() const {
  const QSize scaled = ScaledSize();
  const QSize area = viewport()->size();
  // Each axis is decided on its own. A smaller picture is centred with integer halving (401 - 200
  // = 201 gives 100), and the scroll value is ignored.
  const double x = scaled.width() < area.width() ? (area.width() - scaled.width()) / 2
                                                 : -horizontalScrollBar()->value();
  const double y = scaled.height() < area.height() ? (area.height() - scaled.height()) / 2
                                                   : -verticalScrollBar()->value();
  return QPointF(x, y);
}

QPoint TEditorView::ToPicture(QPoint viewportPoint) const {
  const QPointF p = (QPointF(viewportPoint) - Origin()) / ViewScale;
  // Example: scale 4, origin (10, 10), point (17, 10) gives (1.75, 0), which rounds to (2, 0).
  return QPoint(int(std::lround(p.x())), int(std::lround(p.y())));
}

QPointF TEditorView::FromPicture(QPointF picturePoint) const {
  return picturePoint * ViewScale + Origin();
}

QRectF TEditorView::BandOnScreen() const {
  if (!Band) return {};
  return QRectF(FromPicture(Band->topLeft()), FromPicture(Band->bottomRight()));
}

void TEditorView::UpdateScrollBars() {
  const QSize scaled = ScaledSize();
  const QSize area = viewport()->size();
  // The range is the overflow of the scaled picture past the viewport, or 0 when it fits.
  horizontalScrollBar()->setRange(0, std::max(0, scaled.width() - area.width()));
  verticalScrollBar()->setRange(0, std::max(0, scaled.height() - area.height()));
  horizontalScrollBar()->setPageStep(area.width());
  verticalScrollBar()->setPageStep(area.height());
  horizontalScrollBar()->setSingleStep(20);
  verticalScrollBar()->setSingleStep(20);
}

void TEditorView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void TEditorView::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  if (Shown.isNull()) return;
  const QRectF target(Origin(), QSizeF(ScaledSize()));
  // Reduced pictures are smoothed; enlarged ones show their pixels as squares.
  p.setRenderHint(QPainter::SmoothPixmapTransform, ViewScale < 1.0);
  // Only the damaged region is redrawn.
  p.setClipRect(event->rect());
  p.drawImage(target, Shown);

  if (!Band) return;
  // The rectangle is shrunk by one so the aliased 1-pixel outline covers the band's last screen
  // pixels instead of the first pixel past its exclusive edges.
  const QRectF band = BandOnScreen().adjusted(0, 0, -1, -1);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Qt::white, 1));
  p.drawRect(band);
  // Black dashes over the solid white line leave a black-and-white outline that shows on any
  // picture.
  p.setPen(QPen(Qt::black, 1, Qt::DashLine));
  p.drawRect(band);
  if (!BandEditable) return;
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::white);
  // Handles where the band is large enough on the screen to show them beside its edges: the
  // corners, and the middles of long edges.
  const bool corners = band.width() >= 2 * kHandle && band.height() >= 2 * kHandle;
  // With 6-pixel handles, corners need a band of at least 12 in both directions, and an edge
  // middle needs that edge to be at least 24 long.
  const bool middleX = corners && band.width() >= 4 * kHandle;
  const bool middleY = corners && band.height() >= 4 * kHandle;
  const double xs[] = {band.left(), band.center().x(), band.right()};
  const double ys[] = {band.top(), band.center().y(), band.bottom()};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const bool middleOfX = i == 1, middleOfY = j == 1;
      // The centre of the band has no handle.
      if (middleOfX && middleOfY) continue;
      if (!corners || (middleOfX && !middleX) || (middleOfY && !middleY)) continue;
      p.drawRect(QRectF(xs[i] - kHandle / 2, ys[j] - kHandle / 2, kHandle, kHandle));
    }
}

int TEditorView::GripAt(QPointF point) const {
  if (!Band || !BandEditable) return kNone;
  const QRectF band = BandOnScreen();
  const bool nearLeft = std::abs(point.x() - band.left()) <= kReach;
  const bool nearRight = std::abs(point.x() - band.right()) <= kReach;
  const bool nearTop = std::abs(point.y() - band.top()) <= kReach;
  const bool nearBottom = std::abs(point.y() - band.bottom()) <= kReach;
  const bool nearMiddleX = std::abs(point.x() - band.center().x()) <= kReach;
  const bool nearMiddleY = std::abs(point.y() - band.center().y()) <= kReach;
  // The eight handles: the corners and the middles of the edges.
  if ((nearLeft || nearRight) && (nearTop || nearBottom || nearMiddleY))
    return (nearLeft ? kLeft : kRight) | (nearTop ? kTop : nearBottom ? kBottom : 0);
  if ((nearTop || nearBottom) && nearMiddleX) return nearTop ? kTop : kBottom;
  // A band 8 screen pixels or less across cannot be moved, only resized.
  if (band.contains(point) && band.width() > 2 * kReach && band.height() > 2 * kReach)
    return kInside;
  return kNone;
}

void TEditorView::UpdateCursor(QPointF point) {
  if (!BandEditable) return;
  // During a drag, the cursor follows the grip being dragged, not the point under it.
  const int grip = Dragging != kNone ? Dragging : GripAt(point);
  Qt::CursorShape shape = Qt::CrossCursor;
  if (grip == kInside)
    shape = Qt::SizeAllCursor;
  else if (grip == (kLeft | kTop) || grip == (kRight | kBottom))
    shape = Qt::SizeFDiagCursor;
  else if (grip == (kRight | kTop) || grip == (kLeft | kBottom))
    shape = Qt::SizeBDiagCursor;
  else if (grip == kLeft || grip == kRight)
    shape = Qt::SizeHorCursor;
  else if (grip == kTop || grip == kBottom)
    shape = Qt::SizeVerCursor;
  viewport()->setCursor(shape);
}

void TEditorView::mousePressEvent(QMouseEvent* event) {
  // Only the left button grabs a grip; any other button, and presses away from grips, go to the
  // editor.
  const int grip = event->button() == Qt::LeftButton ? GripAt(event->position()) : kNone;
  if (grip != kNone) {
    Dragging = grip;
    // GripAt returns kNone when there is no band, so Band holds a value here.
    DragBand = *Band;
    DragStart = event->position();
    return;
  }
  emit MousePressed(ToPicture(event->position().toPoint()), event->button());
}

void TEditorView::mouseMoveEvent(QMouseEvent* event) {
  // The drag goes on only while the left button is held.
  if (Dragging != kNone && Band && (event->buttons() & Qt::LeftButton)) {
    // The offset is taken from the drag's start and applied to DragBand, so rounding does not add
    // up over moves. At scale 2, a pointer moved 7 screen pixels gives 3.5 picture pixels.
    const QPointF offset = (event->position() - DragStart) / ViewScale;
    if (Dragging == kInside) {
      Band = MovedBand(DragBand, offset, Shown.size());
    } else {
      QRectF r = DragBand;
      if (Dragging & kLeft) r.setLeft(r.left() + offset.x());
      // Corner grips carry two bits, so they move two edges here.
      if (Dragging & kRight) r.setRight(r.right() + offset.x());
      if (Dragging & kTop) r.setTop(r.top() + offset.y());
      if (Dragging & kBottom) r.setBottom(r.bottom() + offset.y());
      Band = BandInsidePicture(r, Shown.size());
    }
    viewport()->update();
    emit BandEdited();
    return;
  }
  UpdateCursor(event->position());
  emit MouseMoved(ToPicture(event->position().toPoint()), event->buttons());
}

void TEditorView::mouseReleaseEvent(QMouseEvent* event) {
  if (Dragging != kNone) {
    Dragging = kNone;
    UpdateCursor(event->position());
  }
  // The release is emitted even when it ended a band drag.
  emit MouseReleased(ToPicture(event->position().toPoint()), event->button());
}

void TEditorView::wheelEvent(QWheelEvent* event) {
  if (event->modifiers() & Qt::ControlModifier) {
    // Only the sign of the vertical delta counts. The event is accepted even with no vertical
    // delta, so Ctrl and the wheel never scroll.
    if (event->angleDelta().y() != 0) emit ZoomRequested(event->angleDelta().y() > 0 ? 1 : -1);
    event->accept();
    return;
  }
  QAbstractScrollArea::wheelEvent(event);
}
