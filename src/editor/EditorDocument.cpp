#include "editor/EditorDocument.h"

#include <QFileInfo>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <exception>

#include "editor/ToneAdjust.h"
#include "imaging/PictureIO.h"
#include "util/Errors.h"

namespace {

QImage Checked(QImage image) {
  if (image.isNull()) throw QuillomarError(QStringLiteral("Not enough memory for the picture."));
  return image;
}

QImage Argb32(const QImage& image) {
  return image.format() == QImage::Format_ARGB32
             ? image
             : Checked(image.convertToFormat(QImage::Format_ARGB32));
}

}  // namespace

QImage LoadEditorPicture(const QString& path) {
  if (!QFileInfo(path).isFile()) return {};
  try {
    const Picture picture = ReadPicture(path);
    QImage argb = picture.Image.convertToFormat(QImage::Format_ARGB32);
    if (argb.isNull()) return {};
    if (picture.HasAlpha() && picture.Alpha.size() == argb.size()) {
      // Transparent parts are laid on white, as the picture would be printed.
      argb.setAlphaChannel(picture.Alpha.convertToFormat(QImage::Format_Grayscale8));
      QImage flat(argb.size(), QImage::Format_ARGB32);
      if (flat.isNull()) return {};
      flat.fill(Qt::white);
      QPainter(&flat).drawImage(0, 0, argb);
      return flat;
    }
    return argb;
  } catch (const std::exception&) {
    return {};
  }
}

bool EditorDocument::Load(const QString& path) {
  UndoSnapshot = LoadEditorPicture(path);
  Picture = UndoSnapshot;
  SavedPicture = Picture;
  return !Picture.isNull();
}

// The comparison is quick while the picture is still the saved one's shared copy; otherwise
// it reads both pictures once, which is why it is asked only when the editor closes.
bool EditorDocument::Modified() const { return Picture != SavedPicture; }

void EditorDocument::MarkSaved() { SavedPicture = Picture; }

void EditorDocument::TakeSnapshot() { UndoSnapshot = Picture; }

void EditorDocument::Undo() { Picture = UndoSnapshot; }

QImage EditorDocument::WorkArea(const std::optional<QRect>& selection) const {
  if (!selection) return Picture;
  const QRect inside = selection->intersected(Picture.rect());
  if (inside.isEmpty()) return QImage(0, 0, QImage::Format_ARGB32);
  return Checked(Picture.copy(inside));
}

bool EditorDocument::Cut(const QRect& selection) {
  const QRect inside = selection.intersected(Picture.rect());
  if (inside.isEmpty()) return false;
  Picture = Checked(Picture.copy(inside));
  return true;
}

QImage EditorDocument::Copy(const std::optional<QRect>& selection) {
  TakeSnapshot();
  return WorkArea(selection);
}

void EditorDocument::Paste(const std::optional<QImage>& clipboardPicture,
                           const std::optional<QRect>& selection) {
  TakeSnapshot();
  const QImage work = clipboardPicture ? Argb32(*clipboardPicture) : WorkArea(selection);
  if (!selection) {
    Picture = work;
    return;
  }
  const QPoint at = selection->topLeft();
  const QRect target = QRect(at, work.size()).intersected(Picture.rect());
  if (target.isEmpty()) return;
  // Copied byte for byte: painting would blend, and would round the colours of pixels that are
  // not fully opaque.
  QImage result = Argb32(Picture);
  const int skip = target.x() - at.x();
  for (int y = target.top(); y <= target.bottom(); ++y) {
    const auto* from = reinterpret_cast<const QRgb*>(work.constScanLine(y - at.y())) + skip;
    auto* to = reinterpret_cast<QRgb*>(result.scanLine(y));
    if (!to) throw QuillomarError(QStringLiteral("Not enough memory for the picture."));
    std::copy(from, from + target.width(), to + target.x());
  }
  Picture = result;
}

void EditorDocument::Rotate() {
  // A quarter turn of the transform moves whole pixels (the toolkit turns the picture in
  // cache-sized tiles), so every pixel keeps its colour and alpha exactly.
  if (!Picture.isNull()) Picture = Checked(Argb32(Picture).transformed(QTransform().rotate(90)));
}

void EditorDocument::FlipVertical() {
  if (!Picture.isNull()) Picture = Checked(Picture.mirrored(false, true));
}

void EditorDocument::FlipHorizontal() {
  if (!Picture.isNull()) Picture = Checked(Picture.mirrored(true, false));
}

void EditorDocument::AutoContrast() {
  TakeSnapshot();
  QImage stretched = Picture;
  ::AutoContrast(stretched);
  Picture = stretched;
}
