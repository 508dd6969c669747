#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

class NewestRequest;

// A box that shows one picture centred and scaled to fit it with its proportions kept, larger
// or smaller. The scaling, and the reading of a file, are done off the window thread through a
// NewestRequest, so that a picture of many megapixels never holds the window up; the newest
// request wins. A file that cannot be read as a picture shows why in words.
class TFitPictureBox : public QWidget {
  Q_OBJECT

 public:
  explicit TFitPictureBox(QWidget* parent = nullptr);

  // Shows image (a copy; the pixels are shared, not duplicated).
  void ShowImage(const QImage& image);
  // Reads a picture with read (called off the window thread) and shows it; the text of an
  // exception that read throws is shown instead.
  void ShowFile(std::function<QImage()> read);
  // Shows nothing and lets go of the picture.
  void Clear();

  // The picture as fitted to the box (device pixels), null while there is none yet.
  const QImage& Fitted() const { return FittedImage; }
  // The words shown instead of a picture: why a file cannot be shown, or "..." while it is
  // being read; empty when a picture is shown.
  const QString& Message() const { return Text; }
  // Whether a request is still being worked on.
  bool Busy() const { return Pending; }

 signals:
  // The picture or the message of the newest request is on show.
  void Shown();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Scales Source to the box's present size off the window thread.
  void Fit();
  void Deliver(const QImage& source, const QImage& fitted, const QString& message);
  QSize TargetSize() const;

  NewestRequest* Requests;
  QImage Source;       // the whole picture (a reduced read for a file)
  QImage FittedImage;  // Source fitted to TargetSize()
  QString Text;
  bool Pending = false;
};
