#pragma once

#include <QImage>
#include <QWidget>

class QMenu;

// A picture view of the previews: a white area that shows one picture, shrunk to fit when it
// is larger than the view and centred, with its caption as tooltip. Double-clicking emits
// DoubleClicked; the context menu, when set, pops up on a right click.
class TPictureView : public QWidget {
  Q_OBJECT

 public:
  explicit TPictureView(QWidget* parent = nullptr);

  void SetPicture(const QImage& image);
  const QImage& Image() const { return Shown; }
  // Whether the view holds a picture (at least 2 pixels in one direction).
  bool HasPicture() const { return Shown.width() >= 2 || Shown.height() >= 2; }

  QMenu* ContextMenu = nullptr;

 signals:
  void DoubleClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QImage Shown;
};
