/*
 * Shows one picture scaled to fit the box on a white background, or a line of text in its place.
 * Reading and fitting run on the global thread pool. Each call to ShowFile, Fit or Clear takes a
 * new request number, and Deliver, reached through a queued call on the application object, keeps
 * only the result for the newest one. Deliver fits again when the box's size no longer matches the
 * result, and emits Shown once a result is in place.
 */
#include "viewing/ui/FitPictureBox.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>
#include <exception>

#include "imaging/PictureIO.h"
#include "util/Errors.h"
#include "viewing/ScreenRead.h"

namespace {

// A null picture or an empty box gives an empty result; otherwise the aspect ratio holds, so
// 400x200 into 100x100 gives 100x50.
QImage FitInto(const QImage& image, QSize box) {
  if (image.isNull() || box.isEmpty()) return {};
  return image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

TFitPictureBox::TFitPictureBox(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
}

// In device pixels: a 300x200 box at ratio 2 asks for 600x400, so the picture is fitted to the
// screen's real pixels.
QSize TFitPictureBox::TargetSize() const { return size() * devicePixelRatioF(); }

void TFitPictureBox::ShowImage(const QImage& image) {
  Source = image;
  Text.clear();
  FittedImage = {};
  Fit();
}

void TFitPictureBox::ShowFile(const QString& path) {
  // Taking a new number makes the delivery of every earlier read or fit stale.
  const int request = ++Request;
  Source = {};
  FittedImage = {};
  Text = QStringLiteral("...");
  Pending = true;
  update();
  QPointer<TFitPictureBox> self(this);
  const QSize box = TargetSize();
  QThreadPool::globalInstance()->start([self, path, request, box] {
    QImage source, fitted;
    QString message;
    try {
      source = ReadPicture(path, ScreenReadOptions).Image;
      fitted = FitInto(source, box);
    } catch (const std::exception& e) {
      message = QStringLiteral("This file cannot be shown as a picture.\n") + ErrorText(e);
    }
    // Posted to the application object, which outlives the box; self is tested there, on the
    // window thread.
    QMetaObject::invokeMethod(
        qApp,
        [self, request, source, fitted, message] {
          if (self) self->Deliver(request, source, fitted, message);
        },
        Qt::QueuedConnection);
  });
}

void TFitPictureBox::Clear() {
  // A new number without a job: whatever is still on its way is dropped on arrival.
  ++Request;
  Source = {};
  FittedImage = {};
  Text.clear();
  Pending = false;
  update();
}

void TFitPictureBox::Fit() {
  const int request = ++Request;
  Pending = true;
  update();
  QPointer<TFitPictureBox> self(this);
  QThreadPool::globalInstance()->start([self, request, source = Source, box = TargetSize()] {
    const QImage fitted = FitInto(source, box);
    QMetaObject::invokeMethod(
        qApp,
        [self, request, source, fitted] {
          if (self) self->Deliver(request, source, fitted, QString());
        },
        Qt::QueuedConnection);
  });
}

void TFitPictureBox::Deliver(int request, const QImage& source, const QImage& fitted,
                             const QString& message) {
  // A result for any request but the latest is dropped.
  if (request != Request) return;
  Source = source;
  Text = message;
  // The box changed its size while the picture was on its way: fit it again.
  const QSize box = TargetSize();
  // Fitted to the current box, a 400x200 source in a 100x100 box would be 100x50; any other size
  // means the box changed after the job started.
  if (!source.isNull() && !box.isEmpty() &&
      fitted.size() != source.size().scaled(box, Qt::KeepAspectRatio)) {
    Fit();
    return;
  }
  FittedImage = fitted;
  // With the ratio set, the image's device-independent size is the box's logical size, which
  // paintEvent centres.
  FittedImage.setDevicePixelRatio(devicePixelRatioF());
  Pending = false;
  update();
  emit Shown();
}

void TFitPictureBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Only a picture is refitted; a message needs no fit.
  if (!Source.isNull()) Fit();
}

void TFitPictureBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!FittedImage.isNull()) {
    const QSizeF shown = FittedImage.deviceIndependentSize();
    p.drawImage(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2),
                FittedImage);
    return;
  }
  if (Text.isEmpty()) return;
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(rect().adjusted(6, 6, -6, -6), Qt::AlignCenter | Qt::TextWordWrap, Text);
}
