#pragma once

#include <QString>

#include "settings/JobSettings.h"
#include "transforms/RenameTemplate.h"

// Where a run writes a picture: the destination folder, the sub-folder below it and the output
// file name. The run, the previews and anything that shows a run's targets ahead name outputs
// through OutputPathFor, so that each shows the very path the run would write.

// What a run fixes at its start for each of its outputs: the destination folder and the output
// format, and for an extra size (ExtraOutputs.h) its sub-folder and name suffix. Every other
// option is read afresh for each picture.
struct OutputTarget {
  QString Folder;     // "OutputFolder" with the final separator (WithTrailingBackslash)
  int FileType = 0;   // the output format's file type code (OutputFileType)
  QString Extension;  // the output format's extension with its dot (OutputExtension)
  QString Subfolder;  // below Folder, ending with the separator; "" for the main output
  QString Suffix;     // put after the name, before the extension; "" for the main output
};

// The target of the settings as they are: "OutputFolder" and "OutputFormat".
OutputTarget OutputTargetOf(const JobSettings& settings);

// The path under which a run writes the picture at path, whose content has the file type code
// sourceType: target.Folder and target.Subfolder, then the sub-folder of path below sourceFolder
// (RelativeSubfolder), then the name with target.Suffix. The name is the rename template "RnMask"
// applied with runningNumber as its counter when "RenameChecked" is on, the source's file name
// otherwise, with the extension and letter case of OutputFileName ("ChangeCase").
//
// A template that holds the photo's macros ("{$TAKEN}", "{$YEAR}" ... "{$LENS}", "{$EY}";
// ExifMacrosOf) reads the EXIF of the file at path for them (ReadExifBlockOfFile); a tag the
// photo lacks gives an empty value.
//
// Pure: it reads no pixels, creates no folder and advances no counter; the caller passes the
// running number of the picture's position and advances its own counter (the run does so for
// every picture it names). The looks at the disk are whether sourceFolder is a folder and, for
// such a template, the photo's metadata.
QString OutputPathFor(const OutputTarget& target, const JobSettings& settings,
                      const QString& sourceFolder, const QString& path, int sourceType,
                      int runningNumber);

// The macros of the photo at path that the rename template nameTemplate uses, read from the
// photo's EXIF (ReadExifBlockOfFile) when the template holds "{$": those of the moment it was
// taken and of its camera (ExifMacrosOf) and "{$EY}", the year it was taken. In a name the time
// of "{$TAKEN}" is written with "-" ("2021-06-05 14-03-22"), as ":" has no place in a file name
// on every system. Empty for a template without "{$".
QList<NameMacro> PhotoNameMacros(const QString& nameTemplate, const QString& path);

// The same with the target of the settings (OutputTargetOf), as a run started now would fix it.
QString OutputPathFor(const JobSettings& settings, const QString& sourceFolder, const QString& path,
                      int sourceType, int runningNumber);

// The sub-folder of the picture at path below sourceFolder ("" or "x/y/", each part ending with
// the separator), so that outputs mirror a scanned tree. Empty when sourceFolder is empty, is
// not an existing folder or does not hold path, and when the relative part would climb out of
// the output folder ("." or ".." components of an unusual source path).
QString RelativeSubfolder(const QString& sourceFolder, const QString& path);

// The output file name for a source: name (the source's, or the rename template's) with the
// source's own extension when the output keeps the source's format (sourceType equals
// targetType), otherwise outputExtension (with its dot), in the letter case of changeCase (a
// ChangeCase choice; kNoChoice leaves it), suffix put between the name and its extension. The
// name cannot lead out of the destination folder (SafeFileName).
QString OutputFileName(const QString& name, const QString& path, int sourceType, int targetType,
                       const QString& outputExtension, int changeCase, const QString& suffix = {});

// The file that the answer Rename writes: the typed name, without its leading and trailing
// blanks and made a plain file name (SafeFileName), in the folder of the existing output file
// existingPath. The name is taken as typed, extension included. Empty when typed is blank: a
// cleared name names no file, and the picture is skipped.
QString RenamedOutputPath(const QString& existingPath, const QString& typed);
