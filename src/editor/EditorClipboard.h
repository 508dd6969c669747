#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

class QMimeData;

// The editor's pictures on the system clipboard. Other programs get a standard picture (the
// colours, fully opaque); the alpha values travel beside it in a transparency block under the
// editor's own MIME type, so that a paste back into the editor restores them exactly. A PNG
// that another program put on the clipboard ("image/png") is pasted with its own alpha.
//
// The transparency block: the pixel count (width x height) as a 32-bit little-endian number,
// then the alpha byte of every pixel, rows from the top, pixels from the left.

// The MIME type of the transparency block; the same for every copy and paste of the program.
extern const QString kAlphaBlockMimeType;

// The transparency block of a picture (any format; a picture without alpha gives 255s).
QByteArray AlphaBlock(const QImage& picture);

// Writes the alpha bytes of block into picture, which becomes Format_ARGB32. Throws
// QuillomarError when the block's pixel count differs from the picture's, or when the block is
// shorter than its count says; the picture is then unchanged.
void RestoreAlpha(QImage& picture, const QByteArray& block);

// The clipboard contents for a copied picture: the standard picture and the transparency
// block. The caller owns the result (QClipboard::setMimeData takes it over).
QMimeData* ClipboardDataFor(const QImage& picture);

// The MIME type under which other programs offer a PNG file's bytes.
extern const QString kPngMimeType;

// The picture on the clipboard as Format_ARGB32: the editor's own copy (a standard picture with
// a transparency block) with the block's alpha; otherwise a PNG with its own alpha, read by the
// picture library; otherwise the standard picture, opaque. Nothing when the clipboard holds no
// picture that can be read (data may be null). Throws QuillomarError as RestoreAlpha does.
std::optional<QImage> PictureFromClipboard(const QMimeData* data);
