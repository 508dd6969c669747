#include "processing/work/OutputNaming.h"

#include <QFileInfo>

#include "processing/work/OutputFormats.h"
#include "settings/JobChoices.h"
#include "transforms/RenameTemplate.h"
#include "util/PathText.h"

OutputTarget OutputTargetOf(const JobSettings& settings) {
  const int format = settings.Int(JobField::OutputFormat);
  return {WithTrailingBackslash(settings.Text(JobField::OutputFolder)),
          OutputFileType(format),
          OutputExtension(format),
          {},
          {}};
}

QString OutputPathFor(const OutputTarget& target, const JobSettings& settings,
                      const QString& sourceFolder, const QString& path, int sourceType,
                      int runningNumber) {
  QString name = FileNameOf(path);
  if (settings.On(JobField::RenameChecked))
    name = MakeNewName(settings.Text(JobField::RnMask), name, runningNumber);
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
  if (sourceFolder.isEmpty() || !QFileInfo(sourceFolder).isDir()) return {};
  const QString folder = FolderOf(path);
  if (!folder.startsWith(sourceFolder)) return {};
  const QString relative = folder.mid(sourceFolder.size());
  for (const QString& part : relative.split(PathSeparator(), Qt::SkipEmptyParts))
    if (part == QStringLiteral(".") || part == QStringLiteral("..")) return {};
  return relative;
}

QString OutputFileName(const QString& name, const QString& path, int sourceType, int targetType,
                       const QString& outputExtension, int changeCase, const QString& suffix) {
  QString extension = sourceType == targetType ? ExtensionOf(path) : outputExtension;
  if (changeCase == ChangeCase::UpperExtension) extension = extension.toUpper();
  if (changeCase == ChangeCase::LowerExtension) extension = extension.toLower();
  return SafeFileName(ChangeExtension(name, suffix + extension));
}

QString RenamedOutputPath(const QString& existingPath, const QString& typed) {
  const QString name = typed.trimmed();
  if (name.isEmpty()) return {};
  return FolderOf(existingPath) + SafeFileName(name);
}
