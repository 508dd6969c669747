#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <optional>

#include "imaging/Picture.h"

class QMenu;
class QTimer;

// The picture view of the previews and the result viewer: one picture on a white area, its
// transparency shown over the white, centred when it is smaller than the view and scrolled by
// dragging (or the wheel) when it is larger.
//
// The display size follows the display properties: AutoFit fits the picture to the view,
// AutoShrink reduces a picture larger than the view to fit it, AutoStretch enlarges a picture
// smaller than the view to fill it; otherwise (and for the case a property leaves) the zoom in
// percent decides, 100 showing one picture pixel on one pixel of the screen (device pixels, so
// that a high-density screen shows the picture sharp). Enlarged pictures are drawn with
// nearest-neighbour pixels, so that every pixel of the result can be seen; reduced ones are
// smoothed, so that thin lines do not drop out.
//
// A picture larger than the view needs may be handed over as a copy of a view's size
// (ReadForScreen) with the size of the picture it stands for: the view then lays it out and
// zooms it as that picture, drawing the copy's pixels. A very large picture (DrawnInPieces) is
// drawn piece by piece from its own pixels, so that the view holds no second, 32-bit copy of
// it.
//
// The view keeps the picture's parameters (those its reader reported), which the captions
// describe. Double-clicking emits DoubleClicked; a single click on the picture emits Clicked
// with the point clicked, once the time of a double-click has passed without one; the context
// menu, when set, pops up on a right click; the caption is the tooltip. A mark (a ring with a
// cross) can be shown at a point of the picture, such as the focal point of a fill and crop.
class TPictureView : public QWidget {
  Q_OBJECT

 public:
  explicit TPictureView(QWidget* parent = nullptr);

  // Shows picture. display, when given, is DisplayImage(picture) made ahead (off the window
  // thread); otherwise the view makes it, unless the picture is drawn in pieces. wholeSize, when
  // valid, is the size of the picture that picture is a reduced copy of (each side
  // ceil(whole / k) for a whole k); otherwise picture is the whole picture.
  void SetPicture(const Picture& picture, const QImage& display = {}, QSize wholeSize = {});
  // Shows a picture without parameters of its own.
  void SetPicture(const QImage& image);
  const Picture& Shown() const { return Pic; }
  const QImage& Image() const { return Pic.Image; }
  // The size of the picture shown: the picture's own, or that of the picture it is a copy of.
  QSize WholeSize() const { return Whole; }
  // Whether the view holds a picture: at least 2 pixels wide or at least 2 pixels high.
  bool HasPicture() const { return Pic.Width() >= 2 || Pic.Height() >= 2; }

  bool AutoFit() const { return FitOn; }
  bool AutoStretch() const { return StretchOn; }
  bool AutoShrink() const { return ShrinkOn; }
  void SetAutoFit(bool on);
  void SetAutoStretch(bool on);
  void SetAutoShrink(bool on);

  // The zoom in percent, used where no display property decides.
  double Zoom() const { return ZoomPercent; }
  // Sets the zoom, keeping the picture's point at the centre of the view where it was.
  void SetZoom(double percent);

  // Picture pixels to device pixels as the picture is shown now.
  double Scale() const;
  // Where the picture is drawn, in the widget's own (logical) coordinates; may reach outside
  // the widget when the picture is larger than it.
  QRectF PictureRect() const;
  // Whether the picture is larger than the view, so that dragging scrolls it.
  bool Scrollable() const;
  // Scrolls by delta device pixels (positive: towards the picture's right and bottom).
  void ScrollBy(QPointF delta);

  // The point of the picture under pos (the widget's own coordinates), in shares of its width
  // and height (0 to 1); none outside the picture or without one.
  std::optional<QPointF> ShareAt(QPointF pos) const;

  // The mark, in shares of the picture's width and height; none: no mark. Showing another
  // picture takes the mark away.
  void SetMark(std::optional<QPointF> share);
  const std::optional<QPointF>& Mark() const { return MarkAt; }

  // Emits Clicked for the single click waiting for the double-click time to pass, if any
  // (the timer's slot).
  void EmitPendingClick();

  QMenu* ContextMenu = nullptr;

 signals:
  void DoubleClicked();
  // A single click of the left button on the picture, without a drag, at share (shares of its
  // width and height).
  void Clicked(QPointF share);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // Shift+F10 opens the menu as the Menu key does; a view that takes focus shows the style's
  // focus frame while it has it.
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  QSizeF AreaSize() const;   // the view in device pixels
  QSizeF ShownSize() const;  // the picture as shown, in device pixels
  QPointF Origin() const;    // the picture's top left corner, in device pixels
  void ClampOffset();
  void DisplayChanged();
  void UpdateCursor();
  // Pic smoothed to size, smaller than Pic.
  QImage SmoothedTo(QSize size) const;

  Picture Pic;
  QSize Whole;     // the size of the picture Pic stands for (Pic's own when it is whole)
  QImage Display;  // Pic as drawn; null when it is drawn in pieces
  QImage Reduced;  // Pic smoothed to the shown size, while it is shown reduced
  double ZoomPercent = 100;
  bool FitOn = false;
  bool StretchOn = false;
  bool ShrinkOn = true;
  QPointF Offset;  // scroll position: the shown picture's device pixel at the view's corner
  bool Dragging = false;
  QPointF DragFrom;
  QPointF PressedAt;  // where the left button went down, to tell a click from a drag
  bool Pressed = false;
  std::optional<QPointF> MarkAt;
  std::optional<QPointF> PendingClick;  // a click waiting for the double-click time
  QTimer* ClickTimer = nullptr;
};
