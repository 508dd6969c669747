#pragma once

#include <QString>
#include <functional>

#include "imaging/Codec.h"

// Reading and writing picture files through the codec registry.

// Whether the library has a reader for the extension of path (or for a bare extension, with
// or without the dot); letter case does not matter.
bool CanReadExtension(const QString& pathOrExtension);

// Whether the writer of the extension (with or without the dot) stores metadata (EXIF, XMP;
// see Codec::CarriesMetadata); false for an extension nothing writes.
bool WriterCarriesMetadata(const QString& extension);

// The facts of a file's header. Never fails: a file that cannot be read (missing, empty,
// unknown or damaged) gives facts with FileType 0 and no dimensions.
HeaderFacts ReadHeaderFacts(const QString& path);

// The file type code of the reader that ReadPicture takes for the file at path, chosen as
// ReadPicture chooses it (a camera RAW extension first, then the content's signature, then
// the extension) from the file's first bytes alone: no header is parsed and no pixel decoded,
// so that the type of thousands of files is known at once. 0 when the file cannot be opened,
// is empty, or no reader takes it.
int ContentFileType(const QString& path);

// The same, and (frames not null) the frames of the file as its header read counts them
// (HeaderFacts::Frames), from the one opening: only a file of a format that can hold several
// frames is read further, as far as counting them needs. A file that cannot be read has one.
int ContentFileType(const QString& path, FrameCount* frames);

// What reading the file at path takes in memory, in bytes: the file's own bytes (mapped while
// it is read) and the reader's estimate (Codec::ReadMemoryEstimate) with the options that
// chooseOptions picks from the header facts; facts, when given, receives them. 0 when the file
// cannot be read (facts then has FileType 0).
qint64 ReadMemoryEstimate(const QString& path,
                          const std::function<ReadOptions(const HeaderFacts&)>& chooseOptions,
                          HeaderFacts* facts = nullptr);

// What writing a width x height picture (with an alpha plane when alpha) in the format of the
// extension (with or without the dot) takes beside the picture, in bytes: the writer's estimate
// (Codec::WriteMemoryEstimate), and for a writer that carries no colour profile the copy that is
// brought to sRGB first (see EncodePicture). 0 for an extension nothing writes.
qint64 WriteMemoryEstimate(const QString& extension, int width, int height, bool alpha);

// Reads a whole picture. The format is detected from the content; when no signature matches,
// the codec of the extension is used. Throws PictureError with a user-readable text.
Picture ReadPicture(const QString& path, const ReadOptions& options = {});

// The same, with the read options chosen from the facts of the file's header (the file is
// opened once): a caller that needs the picture only at a smaller size can ask for a reduced
// decode. Throws PictureError.
Picture ReadPicture(const QString& path,
                    const std::function<ReadOptions(const HeaderFacts&)>& chooseOptions);

// The same for a file already in memory; extensionHint (may be empty) stands in for the
// extension. Throws PictureError.
Picture ReadPictureFromMemory(ByteView data, const QString& extensionHint = {},
                              const ReadOptions& options = {});
HeaderFacts ReadHeaderFactsFromMemory(ByteView data, const QString& extensionHint = {});

// Writes the picture with the format chosen by the extension of path, honouring its params. A
// picture with an ICC profile keeps it in a format that can carry one (JPEG, PNG, TIFF, WebP,
// AVIF); for the others its pixels are converted to sRGB first (ConvertPictureToSrgb).
// The picture is encoded in memory and written with WriteFileReplacing: an existing file is
// replaced only by a complete one of at least one byte, never damaged by a failed write.
// Throws PictureError when the picture cannot be encoded, FileWriteError (util/FileWrite.h)
// with the system's reason when the file cannot be written.
void WritePicture(const Picture& picture, const QString& path);

// Why path cannot be written when no writer takes its extension (without the dot; empty for a
// name without one): "Cannot write PATH: ...".
QString UnwritableExtensionText(const QString& path, const QString& extension);

// Encodes the picture in the format of the given extension into memory. Throws PictureError.
QByteArray EncodePicture(const Picture& picture, const QString& extension);

// Encodes the picture with the given codec into memory, as the extension form does once it has
// found its codec: a picture with an ICC profile is converted to sRGB first for a writer that
// cannot carry one. Throws PictureError, also when the codec has no writer.
QByteArray EncodePicture(const Picture& picture, const Codec& codec);
