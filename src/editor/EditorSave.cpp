/*
 * Turns the editor's picture into the bytes of a JPEG, PNG, BMP or GIF file and writes them out.
 * One enum-indexed table supplies each type's dialog text and extension. FileTypeForPath lets a
 * name's extension override the dialog's choice. EncodeEditorPicture uses HasTransparency to
 * decide whether the alpha goes out beside the colours (PNG only) or is flattened onto white. It
 * then fills one Picture with writer settings and hands it to EncodePicture.
 */
#include "editor/EditorSave.h"

#include <QFileInfo>
#include <QPainter>

#include "imaging/ColorReduce.h"
#include "imaging/Picture.h"
#include "imaging/PictureError.h"
#include "imaging/PictureIO.h"
#include "util/FileWrite.h"

bool HasTransparency(const QImage& picture) {
  // A format with no alpha channel cannot hold a transparent pixel, so no pixel is read.
  if (!picture.hasAlphaChannel()) return false;
  // Reading the alpha as one QRgb per pixel needs Format_ARGB32, so other formats are converted
  // first.
  const QImage argb = picture.format() == QImage::Format_ARGB32
                          ? picture
                          : picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < argb.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x)
      if (qAlpha(row[x]) != 255) return true;
  }
  return false;
}

const QList<EditorFileTypeInfo>& EditorFileTypes() {
  static const QList<EditorFileTypeInfo> types = {
      {EditorFileType::Jpeg, QStringLiteral("JPEG Bitmap (JPG)"), QStringLiteral("*.jpg"),
       QStringLiteral("jpg")},
      {EditorFileType::Png, QStringLiteral("Portable Network Graphics (PNG)"),
       QStringLiteral("*.png"), QStringLiteral("png")},
      {EditorFileType::Bmp, QStringLiteral("Windows Bitmap (BMP)"), QStringLiteral("*.bmp"),
       QStringLiteral("bmp")},
      {EditorFileType::Gif, QStringLiteral("CompuServe Bitmap (GIF)"), QStringLiteral("*.gif"),
       QStringLiteral("gif")},
  };
  return types;
}

const EditorFileTypeInfo& EditorFileTypeOf(EditorFileType type) {
  // The table's order must match the enum's values 1 to 4: Gif (4) reads index 3.
  return EditorFileTypes()[int(type) - 1];
}

EditorFileType FileTypeForPath(const QString& path, EditorFileType chosen) {
  // Lower-cased, so "photo.PNG" gives Png; "photo.tif" matches nothing and falls through to
  // chosen.
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QLatin1String("jpeg")) return EditorFileType::Jpeg;
  for (const EditorFileTypeInfo& info : EditorFileTypes())
    if (suffix == info.Extension) return info.Type;
  return chosen;
}

QByteArray EncodeEditorPicture(const QImage& picture, EditorFileType type) {
  if (picture.isNull()) throw PictureError(QStringLiteral("There is no picture to save."));
  const auto checked = [](QImage image) {
    if (image.isNull())
      throw PictureError(QStringLiteral("Not enough memory to save the picture."));
    return image;
  };
  const QImage argb = picture.format() == QImage::Format_ARGB32
                          ? picture
                          : checked(picture.convertToFormat(QImage::Format_ARGB32));
  Picture out;
  // An opaque picture goes to every type as plain 24-bit colours, with nothing laid on white.
  if (!HasTransparency(argb)) {
    // Converting a 32-bit picture that is not premultiplied keeps the colours as they are.
    out.Image = checked(argb.convertToFormat(QImage::Format_BGR888));
  } else if (type == EditorFileType::Png) {
    // The colours as they are, and the alpha beside them: PNG keeps it.
    out.Image = checked(argb.convertToFormat(QImage::Format_BGR888));
    // One grey byte per pixel holds its alpha, copied unchanged from the ARGB32 picture's alpha
    // byte.
    out.Alpha = checked(QImage(argb.size(), QImage::Format_Grayscale8));
    for (int y = 0; y < argb.height(); ++y) {
      const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
      uchar* a = out.Alpha.scanLine(y);
      for (int x = 0; x < argb.width(); ++x) a[x] = uchar(qAlpha(in[x]));
    }
  } else {
    // The other types keep no alpha: the picture laid on white.
    QImage flat = checked(QImage(argb.size(), QImage::Format_RGB32));
    flat.fill(Qt::white);
    // Painting blends each pixel with the white below it by its alpha, so a pixel of alpha 0
    // becomes white.
    QPainter(&flat).drawImage(0, 0, argb);
    out.Image = checked(flat.convertToFormat(QImage::Format_BGR888));
  }
  // Every type gets the same settings; EncodePicture is given the extension and the whole set
  // together.
  out.Params.BitsPerSample = 8;
  out.Params.SamplesPerPixel = 3;
  out.Params.JpegQuality = 90;
  out.Params.PngLevel = 9;
  if (type == EditorFileType::Gif) {
    // The GIF writer gets a picture of at most 256 colours and one sample per pixel.
    out.Image = ReduceColors(out.Image, 256, true);
    out.Params.SamplesPerPixel = 1;
  }
  return EncodePicture(out, EditorFileTypeOf(type).Extension);
}

void SaveEditorPicture(const QImage& picture, const QString& path, EditorFileType type) {
  WriteFileReplacing(path, EncodeEditorPicture(picture, type));
}
