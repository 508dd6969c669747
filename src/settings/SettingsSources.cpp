/*
 * Picks the one settings file a job reads, loads it over the defaults, then applies "KEY=VALUE"
 * overrides. The choice runs Defaults, then a file by path, then a named settings, then
 * Setup.ini's SelSettings.
 */
#include "settings/SettingsSources.h"

#include <QFileInfo>

#include "settings/SettingsFiles.h"
#include "util/Errors.h"

LoadedSettings LoadSettings(const SettingsSources& sources) {
  LoadedSettings loaded;
  if (sources.Defaults) {
    loaded.Settings = JobSettings::Defaults(sources.AppDir);
    ApplySettingsOverrides(loaded.Settings, sources.Overrides);
    // Path stays empty, so nothing is written back.
    return loaded;
  }
  if (!sources.SettingsFile.isEmpty()) {
    loaded.Path = sources.SettingsFile;
    if (!QFileInfo(loaded.Path).isFile())
      throw QuillomarError(QStringLiteral("Settings file not found: %1").arg(loaded.Path));
  } else if (!sources.Name.isEmpty()) {
    loaded.Path = NamedSettingsPath(sources.AppDir, sources.Name);
    if (!QFileInfo(loaded.Path).isFile())
      throw QuillomarError(
          QStringLiteral("Named settings not found: %1 (%2)").arg(sources.Name, loaded.Path));
  } else {
    // No existence check here: a missing file loads as defaults.
    loaded.Path = NamedSettingsPath(sources.AppDir, ReadSetupIni(sources.AppDir).SelSettings);
  }
  loaded.Settings = LoadSettingsFile(loaded.Path, sources.AppDir);
  ApplySettingsOverrides(loaded.Settings, sources.Overrides);
  return loaded;
}

void ApplySettingsOverrides(JobSettings& settings, const QStringList& overrides) {
  for (const QString& assignment : overrides) {
    const qsizetype eq = assignment.indexOf(QLatin1Char('='));
    // With no "=", eq is -1 and left gives the whole text, which the error then names. Only the
    // key is trimmed: "WmText= x" sets " x".
    const QString key = assignment.left(eq).trimmed();
    const FieldInfo* field = eq < 0 ? nullptr : FindField(key);
    if (!field) throw QuillomarError(QStringLiteral("Unknown settings key: %1").arg(key));
    const QString value = assignment.mid(eq + 1);
    if (!settings.SetFromSettingsText(field->Id, value))
      throw QuillomarError(
          QStringLiteral("Bad value for %1: %2").arg(QLatin1String(field->Key), value));
  }
}
