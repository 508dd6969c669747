/*
 * Reads and writes the program's INI files through IniFile, all in the one section "Setup". Loads
 * start from defaults and overwrite only the keys a file holds, so a partial file still gives
 * complete values. Saves load the existing file first, so that keys written by no one here
 * survive. NamedSettingsPath maps a name to the one file that load, save and delete share.
 */
#include "settings/SettingsFiles.h"

#include <QDir>
#include <QFileInfo>

#include "settings/IniFile.h"
#include "util/PathText.h"

namespace {

const QString kSection = QStringLiteral("Setup");

QString SetupIniPath(const QString& appDir) {
  return WithTrailingBackslash(appDir) + QStringLiteral("Setup.ini");
}

}  // namespace

QSize FirstStartSize(const QSize& available) {
  // The lower bound comes before the final clamp to the screen: 640x480 gives 480x360, then
  // 720x590, then 640x480.
  const QSize share(available.width() * 3 / 4, available.height() * 3 / 4);
  return share.boundedTo(QSize(1280, 960)).expandedTo(QSize(720, 590)).boundedTo(available);
}

SetupValues ReadSetupIni(const QString& appDir) {
  const IniFile ini = IniFile::Load(SetupIniPath(appDir));
  SetupValues v;
  // Each read falls back on the struct's own default, so a missing key keeps it.
  v.SelSettings = ini.ReadString(kSection, QStringLiteral("SelSettings"), v.SelSettings);
  v.WinWidth = ini.ReadInteger(kSection, QStringLiteral("WinWidth"), v.WinWidth);
  v.WinHeight = ini.ReadInteger(kSection, QStringLiteral("WinHeight"), v.WinHeight);
  v.WinState = ini.ReadInteger(kSection, QStringLiteral("WinState"), v.WinState);
  // Both keys are needed; a file with only WinWidth still uses that width but counts as holding no
  // size.
  v.SizeStored = ini.HasKey(kSection, QStringLiteral("WinWidth")) &&
                 ini.HasKey(kSection, QStringLiteral("WinHeight"));
  return v;
}

void WriteSetupIni(const QString& appDir, const SetupValues& values) {
  const QString path = SetupIniPath(appDir);
  IniFile ini = IniFile::Load(path);
  ini.WriteString(kSection, QStringLiteral("SelSettings"), values.SelSettings);
  ini.WriteInteger(kSection, QStringLiteral("WinWidth"), values.WinWidth);
  ini.WriteInteger(kSection, QStringLiteral("WinHeight"), values.WinHeight);
  ini.WriteInteger(kSection, QStringLiteral("WinState"), values.WinState);
  ini.Save(path);
}

JobSettings LoadSettingsFile(const QString& path, const QString& appDir) {
  const IniFile ini = IniFile::Load(path);
  JobSettings settings = JobSettings::Defaults(appDir);
  for (const FieldInfo& f : JobFields()) {
    const QString key = QLatin1String(f.Key);
    // A skipped key keeps its value from JobSettings::Defaults.
    if (!ini.HasKey(kSection, key)) continue;
    const QString value = ini.ReadString(kSection, key, QString());
    // A textual field takes the stored string as it is, an empty one included.
    if (f.IsTextual()) {
      settings.SetText(f.Id, value);
    } else if (f.Kind == FieldKind::Switch) {
      settings.SetOn(f.Id, ini.ReadBool(kSection, key, settings.On(f.Id)));
    } else {
      // A number, choice or colour that is empty or not an integer keeps its default.
      settings.SetInt(f.Id, ini.ReadInteger(kSection, key, settings.Int(f.Id)));
    }
  }
  return settings;
}

void SaveSettingsFile(const QString& path, const JobSettings& settings) {
  IniFile ini = IniFile::Load(path);
  for (const FieldInfo& f : JobFields())
    ini.WriteString(kSection, QLatin1String(f.Key), settings.SettingsText(f.Id));
  ini.Save(path);
}

QString NamedSettingsPath(const QString& appDir, const QString& name) {
  const QString folder =
      WithTrailingBackslash(WithTrailingBackslash(appDir) + QStringLiteral("Data"));
  const QString fileName = name + QStringLiteral(".set");
  // The exact name is tried first, so where "Web.set" and "web.set" both exist the one that
  // matches exactly wins.
  if (QFileInfo::exists(folder + fileName)) return folder + fileName;
  // Names, and the extension, are compared without regard to letter case: "Web.SET" is the
  // named settings "Web", and "web" is "Web.set" where the file system tells the two apart.
  for (const QString& existing : QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name))
    if (existing.compare(fileName, Qt::CaseInsensitive) == 0) return folder + existing;
  // No file matches: the new path keeps the name's letter case as given.
  return folder + fileName;
}
