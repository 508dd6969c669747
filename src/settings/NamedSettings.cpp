#include "settings/NamedSettings.h"

#include "util/PathText.h"

QString NamedSettingsName(const QString& fileName) {
  const qsizetype p = fileName.indexOf(QStringLiteral(".set"));
  return p >= 1 ? fileName.left(p) : fileName;
}

QStringList NamedSettingsNames(const QStringList& paths) {
  QStringList names;
  names.reserve(paths.size());
  for (const QString& path : paths) names.append(NamedSettingsName(FileNameOf(path)));
  return names;
}
