/*
 * Turns the paths of settings files into the sorted list of names the program shows.
 */
#include "settings/NamedSettings.h"

#include "util/NameOrder.h"
#include "util/PathText.h"

namespace {

const QString kExtension = QStringLiteral(".set");

}  // namespace

QString NamedSettingsName(const QString& fileName) {
  return fileName.endsWith(kExtension, Qt::CaseInsensitive) ? fileName.chopped(kExtension.size())
                                                            : fileName;
}

QStringList NamedSettingsNames(const QStringList& paths) {
  QStringList names;
  names.reserve(paths.size());
  for (const QString& path : paths) {
    const QString name = NamedSettingsName(FileNameOf(path));
    if (!name.isEmpty()) names.append(name);
  }
  // SortNames sorts in place, so the order of paths plays no part in the result.
  SortNames(names);
  return names;
}
