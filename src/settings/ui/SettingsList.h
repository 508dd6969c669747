#pragma once

#include <QString>

class QComboBox;

// Fills list with the names of the named settings files in appDir's Data folder (the files a
// scan for "*.set" finds, by name: NamedSettingsNames) and selects the entry that equals
// selSettings regardless of letter case; no entry is selected when none does. Changes made here do
// not emit the list's selection signals.
void FillSettingsList(QComboBox& list, const QString& appDir, const QString& selSettings);
