#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

// Saving the editor's picture. The four file types of the save dialog, in its order (1 to 4),
// each with its writer's settings: JPEG at quality 90, PNG at compression level 9 as 8-bit RGB,
// BMP with 24 bits per pixel, GIF with a palette of at most 256 colours chosen by quantisation
// and Floyd-Steinberg dithering. No file type keeps the alpha channel.

enum class EditorFileType { Jpeg = 1, Png = 2, Bmp = 3, Gif = 4 };

struct EditorFileTypeInfo {
  EditorFileType Type;
  QString Description;  // "JPEG Bitmap (JPG)"
  QString Pattern;      // "*.jpg"
  QString Extension;    // "jpg"
};

// The four file types in the dialog's order.
const QList<EditorFileTypeInfo>& EditorFileTypes();
const EditorFileTypeInfo& EditorFileTypeOf(EditorFileType type);

// The file type a path is written with: the type whose extension the name ends in (letter case
// aside, "jpeg" counting as JPEG), so that a file's content always matches its extension;
// otherwise the type chosen in the dialog.
EditorFileType FileTypeForPath(const QString& path, EditorFileType chosen);

// The picture (any format; alpha is dropped, the colours kept as they are) encoded as a file of
// the given type. Throws PictureError when it cannot be encoded.
QByteArray EncodeEditorPicture(const QImage& picture, EditorFileType type);

// Writes the picture as a file of the given type at path, through a temporary file renamed into
// place: an existing file is replaced by a complete one or left as it was. Throws PictureError
// when the picture cannot be encoded, FileWriteError with the system's reason when the file
// cannot be written.
void SaveEditorPicture(const QImage& picture, const QString& path, EditorFileType type);
