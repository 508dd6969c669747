#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QRectF>
#include <optional>

// The picture editor's view: shows one picture at a scale, centred when it is smaller than the
// view and scrolled with the scroll bars when it is larger, on the desktop's workspace colour,
// with a selection band over it that scales and scrolls with the picture.
//
// An opaque picture is shown as it is; where a picture is transparent it is shown over a
// checkerboard of white and light grey squares (8 picture pixels a side), as picture editors
// show transparency.
//
// Mouse presses, moves and releases are handed on in picture pixels (the nearest pixel edge to
// the pointer) for the editor to span a selection with. While the band is editable, a press on
// one of its handles resizes it and a press inside it moves it; the view does that itself,
// keeps the band inside the picture, and emits BandEdited.
class TEditorView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit TEditorView(QWidget* parent = nullptr);

  void SetPicture(const QImage& picture);
  QSize PictureSize() const { return Shown.size(); }
  // What the view shows (the picture, over the checkerboard where it is transparent;
  // Format_RGB32).
  const QImage& ShownPicture() const { return Shown; }

  // The scale of the picture on the screen (1 = one picture pixel per screen pixel).
  void SetScale(double scale);
  double Scale() const { return ViewScale; }

  // The selection band in picture pixels; none when the editor has no selection.
  bool HasBand() const { return Band.has_value(); }
  QRectF BandRect() const { return Band.value_or(QRectF()); }
  void SetBand(const QRectF& band);
  void RemoveBand();
  // Whether the band's handles answer the mouse (the Select tool).
  void SetBandEditable(bool editable);

  // A point of the viewport in picture pixels, rounded to the nearest pixel edge, and back.
  QPoint ToPicture(QPoint viewportPoint) const;
  QPointF FromPicture(QPointF picturePoint) const;

 signals:
  void MousePressed(QPoint picturePoint, Qt::MouseButton button);
  void MouseMoved(QPoint picturePoint, Qt::MouseButtons buttons);
  void MouseReleased(QPoint picturePoint, Qt::MouseButton button);
  // The band was moved or resized with the mouse.
  void BandEdited();
  // Ctrl and the wheel: +1 to enlarge, -1 to reduce.
  void ZoomRequested(int direction);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  // Which part of the band is under a point: edges as bits, or the inside.
  enum Grip { kNone = 0, kLeft = 1, kRight = 2, kTop = 4, kBottom = 8, kInside = 16 };

  QSize ScaledSize() const;
  QPointF Origin() const;  // the picture's top-left corner in the viewport
  QRectF BandOnScreen() const;
  int GripAt(QPointF point) const;
  void UpdateCursor(QPointF point);
  void UpdateScrollBars();

  QImage Source;  // the picture handed in; Shown may read its pixels
  QImage Shown;
  double ViewScale = 1.0;
  std::optional<QRectF> Band;
  bool BandEditable = false;
  // The band's handle being dragged, with the band and the pointer where the drag began.
  int Dragging = kNone;
  QRectF DragBand;
  QPointF DragStart;
};
