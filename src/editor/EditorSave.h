#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

// Saving the editor's picture. The four file types of the save dialog, in its order (1 to 4),
// each with its writer's settings: JPEG at quality 90, PNG at compression level 9 as 8-bit RGB
// (RGBA when the picture has transparency, which PNG keeps), BMP with 24 bits per pixel, GIF
// with a palette of at most 256 colours chosen by quantisation and Floyd-Steinberg dithering.
// JPEG, BMP and GIF keep no alpha: a picture with transparency is laid on white for them, as
// the editor lays a transparent file on white when it opens one.

enum class EditorFileType { Jpeg = 1, Png = 2, Bmp = 3, Gif = 4 };

struct EditorFileTypeInfo {
  EditorFileType Type;
  QString Description;  // "JPEG Bitmap (JPG)"
  QString Pattern;      // "*.jpg"
  QString Extension;    // "jpg"
};

// Whether any pixel of picture is less than fully opaque (false for a format without alpha).
bool HasTransparency(const QImage& picture);

// The four file types in the dialog's order.
const QList<EditorFileTypeInfo>& EditorFileTypes();
const EditorFileTypeInfo& EditorFileTypeOf(EditorFileType type);

// The file type a path is written with: the type whose extension the name ends in (letter case
// aside, "jpeg" counting as JPEG), so that a file's content always matches its extension;
// otherwise the type chosen in the dialog.
EditorFileType FileTypeForPath(const QString& path, EditorFileType chosen);

// The picture (any format) encoded as a file of the given type: an opaque picture's colours as
// they are; one with transparency with its alpha as PNG, laid on white as the other types.
// Throws PictureError when it cannot be encoded.
QByteArray EncodeEditorPicture(const QImage& picture, EditorFileType type);

// Writes the picture as a file of the given type at path, through a temporary file renamed into
// place: an existing file is replaced by a complete one or left as it was. Throws PictureError
// when the picture cannot be encoded, FileWriteError with the system's reason when the file
// cannot be written.
void SaveEditorPicture(const QImage& picture, const QString& path, EditorFileType type);
