/*
 * Builds the path of each output file. The destination, file type and extension come from the
 * settings. OutputPathFor joins the destination, the target's sub-folder, the picture's folder
 * below the source folder and a file name. That file name is renamed by the template when renaming
 * is on, and the picture's EXIF is read only when the template holds a "{$" macro.
 */
#include "processing/work/OutputNaming.h"

#include <QFileInfo>

#include "imaging/Metadata.h"
#include "processing/work/OutputFormats.h"
#include "settings/JobChoices.h"
#include "transforms/RenameTemplate.h"
#include "util/PathText.h"
#include "watermark/ExifValues.h"

// The last two members of the target are left value-initialized.
OutputTarget OutputTargetOf(const JobSettings& settings) {
  const int format = settings.Int(JobField::OutputFormat);
  return {WithTrailingBackslash(settings.Text(JobField::OutputFolder)),
          OutputFileType(format),
          OutputExtension(format),
          {},
          {}};
}

QList<NameMacro> PhotoNameMacros(const QString& nameTemplate, const QString& path) {
  // A template without "{$" needs no EXIF values, so the file is not opened.
  if (!nameTemplate.contains(QStringLiteral("{$"))) return {};
  const ExifValues exif = ReadExifValues(ReadExifBlockOfFile(path));
  QList<NameMacro> macros;
  for (const ExifMacro& macro : ExifMacrosOf(exif)) {
    QString value = macro.Value;
    if (macro.Macro == QStringLiteral("{$TAKEN}"))
      value.replace(QLatin1Char(':'), QLatin1Char('-'));
    macros.append({macro.Macro, value});
  }
  // "{$EY}" gets the first four characters of the taken date and time.
  macros.append({QStringLiteral("{$EY}"), TakenDateTime(exif).left(4)});
  return macros;
}

QString OutputPathFor(const OutputTarget& target, const JobSettings& settings,
                      const QString& sourceFolder, const QString& path, int sourceType,
                      int runningNumber) {
  QString name = FileNameOf(path);
  if (settings.On(JobField::RenameChecked)) {
    const QString nameTemplate = settings.Text(JobField::RnMask);
    name = MakeNewName(nameTemplate, name, runningNumber, QDateTime::currentDateTime(),
                       PhotoNameMacros(nameTemplate, path));
  }
  // The parts join in this order: destination, the target's sub-folder, the source-relative
  // folder, then the file name with its suffix and extension.
  return target.Folder + target.Subfolder + RelativeSubfolder(sourceFolder, path) +
         OutputFileName(name, path, sourceType, target.FileType, target.Extension,
                        settings.Int(JobField::ChangeCase), target.Suffix);
}

QString OutputPathFor(const JobSettings& settings, const QString& sourceFolder, const QString& path,
                      int sourceType, int runningNumber) {
  return OutputPathFor(OutputTargetOf(settings), settings, sourceFolder, path, sourceType,
                       runningNumber);
}

QString RelativeSubfolder(const QString& sourceFolder, const QString& path) {
  // When the source folder is empty or is not a folder, no relative part is added, and outputs go
  // straight into the destination.
  if (sourceFolder.isEmpty() || !QFileInfo(sourceFolder).isDir()) return {};
  const QString folder = FolderOf(path);
  if (!folder.startsWith(sourceFolder)) return {};
  const QString relative = folder.mid(sourceFolder.size());
  // Any "." or ".." part drops the whole relative part, so the joined path cannot climb out of the
  // destination.
  for (const QString& part : relative.split(PathSeparator(), Qt::SkipEmptyParts))
    if (part == QStringLiteral(".") || part == QStringLiteral("..")) return {};
  return relative;
}

QString OutputFileName(const QString& name, const QString& path, int sourceType, int targetType,
                       const QString& outputExtension, int changeCase, const QString& suffix) {
  // Keeping the file type keeps the source's own extension spelling, so a ".jpeg" source written
  // as JPEG stays ".jpeg".
  QString extension = sourceType == targetType ? ExtensionOf(path) : outputExtension;
  if (changeCase == ChangeCase::UpperExtension) extension = extension.toUpper();
  if (changeCase == ChangeCase::LowerExtension) extension = extension.toLower();
  // The suffix goes before the extension: "photo.jpg", "_s" and ".png" give "photo_s.png".
  // SafeFileName then turns any separator in the name or the suffix into "_".
  return SafeFileName(ChangeExtension(name, suffix + extension));
}

QString RenamedOutputPath(const QString& existingPath, const QString& typed) {
  const QString name = typed.trimmed();
  // A blank typed name gives an empty path.
  if (name.isEmpty()) return {};
  return FolderOf(existingPath) + SafeFileName(name);
}
