#pragma once

#include <QString>

// Where a run writes a picture: the sub-folder below the destination and the output file name.
// The run and the previews name outputs through these, so that a preview shows the very path
// the run would write.

// The sub-folder of the picture at path below sourceFolder ("" or "x/y/", each part ending with
// the separator), so that outputs mirror a scanned tree. Empty when sourceFolder is empty, is
// not an existing folder or does not hold path, and when the relative part would climb out of
// the output folder ("." or ".." components of an unusual source path).
QString RelativeSubfolder(const QString& sourceFolder, const QString& path);

// The output file name for a source: name (the source's, or the rename template's) with the
// source's own extension when the output keeps the source's format (sourceType equals
// targetType), otherwise outputExtension (with its dot), in the letter case of changeCase (a
// ChangeCase choice; kNoChoice leaves it). The name cannot lead out of the destination folder
// (SafeFileName).
QString OutputFileName(const QString& name, const QString& path, int sourceType, int targetType,
                       const QString& outputExtension, int changeCase);
