/*
 * Keeps the whole picture in Source and a copy scaled to the box in FittedImage. Each read or
 * scaling goes through Requests as work that returns a closure, and Deliver runs that closure.
 * Pending stays true until a delivery matches the box's present size, and each resize refits the
 * stored picture.
 */
#include "util/ui/FitPictureBox.h"

#include <QPainter>
#include <exception>

#include "util/Errors.h"
#include "util/NewestRequest.h"

namespace {

QImage FitInto(const QImage& image, QSize box) {
  // A null picture or an empty box gives a null image, which paintEvent takes as nothing to draw.
  if (image.isNull() || box.isEmpty()) return {};
  return image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

TFitPictureBox::TFitPictureBox(QWidget* parent)
    : QWidget(parent), Requests(new NewestRequest(this)) {
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
}

// In device pixels: a 400×300 box at ratio 1.5 asks for 600×450.
QSize TFitPictureBox::TargetSize() const { return size() * devicePixelRatioF(); }

void TFitPictureBox::ShowImage(const QImage& image) {
  Source = image;
  Text.clear();
  FittedImage = {};
  Fit();
}

void TFitPictureBox::ShowFile(std::function<QImage()> read) {
  Source = {};
  FittedImage = {};
  Text = QStringLiteral("...");
  Pending = true;
  update();
  // The delivery runs on the window thread, and only while the box (its owner) lives.
  Requests->Request([this, read = std::move(read), box = TargetSize()] {
    QImage source, fitted;
    QString message;
    try {
      source = read();
      fitted = FitInto(source, box);
    } catch (const std::exception& e) {
      message = QStringLiteral("This file cannot be shown as a picture.\n") + ErrorText(e);
    }
    return [this, source, fitted, message] { Deliver(source, fitted, message); };
  });
}

void TFitPictureBox::Clear() {
  Requests->Cancel();
  Source = {};
  FittedImage = {};
  Text.clear();
  Pending = false;
  update();
}

void TFitPictureBox::Fit() {
  Pending = true;
  update();
  // Source is captured by value, so a later ShowImage cannot change the picture being scaled.
  Requests->Request([this, source = Source, box = TargetSize()] {
    const QImage fitted = FitInto(source, box);
    return [this, source, fitted] { Deliver(source, fitted, QString()); };
  });
}

void TFitPictureBox::Deliver(const QImage& source, const QImage& fitted, const QString& message) {
  Source = source;
  Text = message;
  // The box changed its size while the picture was on its way: fit it again.
  const QSize box = TargetSize();
  // For example, 1000×500 in a 400×400 box expects 400×200; any other fitted size starts a new
  // Fit.
  if (!source.isNull() && !box.isEmpty() &&
      fitted.size() != source.size().scaled(box, Qt::KeepAspectRatio)) {
    Fit();
    return;
  }
  FittedImage = fitted;
  // The ratio lets deviceIndependentSize in paintEvent give back the widget area the picture
  // covers.
  FittedImage.setDevicePixelRatio(devicePixelRatioF());
  Pending = false;
  update();
  emit Shown();
}

void TFitPictureBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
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
