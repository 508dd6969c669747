#include "editor/EditorSave.h"

#include <QFileInfo>

#include "imaging/ColorReduce.h"
#include "imaging/Picture.h"
#include "imaging/PictureError.h"
#include "imaging/PictureIO.h"
#include "util/FileWrite.h"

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
  return EditorFileTypes()[int(type) - 1];
}

EditorFileType FileTypeForPath(const QString& path, EditorFileType chosen) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QLatin1String("jpeg")) return EditorFileType::Jpeg;
  for (const EditorFileTypeInfo& info : EditorFileTypes())
    if (suffix == info.Extension) return info.Type;
  return chosen;
}

QByteArray EncodeEditorPicture(const QImage& picture, EditorFileType type) {
  if (picture.isNull()) throw PictureError(QStringLiteral("There is no picture to save."));
  Picture out;
  // Converting a 32-bit picture that is not premultiplied drops the alpha and keeps the
  // colours as they are.
  out.Image = picture.convertToFormat(QImage::Format_BGR888);
  if (out.Image.isNull())
    throw PictureError(QStringLiteral("Not enough memory to save the picture."));
  out.Params.BitsPerSample = 8;
  out.Params.SamplesPerPixel = 3;
  out.Params.JpegQuality = 90;
  out.Params.PngLevel = 9;
  if (type == EditorFileType::Gif) {
    out.Image = ReduceColors(out.Image, 256, true);
    out.Params.SamplesPerPixel = 1;
  }
  return EncodePicture(out, EditorFileTypeOf(type).Extension);
}

void SaveEditorPicture(const QImage& picture, const QString& path, EditorFileType type) {
  WriteFileReplacing(path, EncodeEditorPicture(picture, type));
}
