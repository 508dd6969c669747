#pragma once

#include <QString>
#include <QStringList>

#include "settings/JobSettings.h"

// Where the options of a job come from, for the window, the command line and the tests alike:
// one settings file (a file by path, or else a named settings file, or else the current named
// settings of Setup.ini), then "KEY=VALUE" overrides in order.
struct SettingsSources {
  QString AppDir;         // the program's data folder (Setup.ini, Data/), with the separator
  QString SettingsFile;   // a settings file by path; when set, Name is not used
  QString Name;           // named settings, AppDir + "Data/" + Name + ".set"; empty: the
                          // current named settings of Setup.ini
  bool Defaults = false;  // start from every key's default: no settings file is read (nor
                          // written back: the loaded Path is empty)
  QStringList Overrides;  // "KEY=VALUE": a key of the field table in any letter case, the value
                          // written as in a settings file
};

// A job's options and the file they were read from (where saving writes them back).
struct LoadedSettings {
  JobSettings Settings;
  QString Path;
};

// Reads the settings file the sources name, then applies the overrides. A settings file by
// path or a named settings file that does not exist is an error; the current named settings
// may be missing (every field at its default then), as at the window's start. Throws
// QuillomarError with the text for the user: "Settings file not found: F", "Named settings not
// found: NAME (PATH)", and those of ApplySettingsOverrides.
LoadedSettings LoadSettings(const SettingsSources& sources);

// Applies "KEY=VALUE" overrides in order. Throws QuillomarError, leaving the overrides before
// the faulty one applied: "Unknown settings key: KEY" (also for a text without "="), "Bad value
// for KEY: VALUE" (a number that is not an integer).
void ApplySettingsOverrides(JobSettings& settings, const QStringList& overrides);
