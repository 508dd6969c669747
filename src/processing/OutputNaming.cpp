/*
 * Works out where a run writes a picture. RelativeSubfolder cuts the source folder off the front
 * of the picture's folder and refuses any "." or ".." part. OutputFileName picks the extension,
 * sets its letter case and makes the name safe.
 */
#include "processing/OutputNaming.h"

#include <QFileInfo>

#include "processing/OutputFormats.h"
#include "settings/JobChoices.h"
#include "util/PathText.h"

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
                       const QString& outputExtension, int changeCase) {
  // When the format is kept, the source's own extension text is reused: "a.JPEG" going from JPEG
  // to JPEG keeps ".JPEG" unless changeCase alters it.
  QString extension = sourceType == targetType ? ExtensionOf(path) : outputExtension;
  if (changeCase == ChangeCase::UpperExtension) extension = extension.toUpper();
  if (changeCase == ChangeCase::LowerExtension) extension = extension.toLower();
  return SafeFileName(ChangeExtension(name, extension));
}
