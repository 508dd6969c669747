/*
 * Fills the combo box of named settings from the Data folder and selects the current one.
 */
#include "settings/ui/SettingsList.h"

#include <QComboBox>
#include <QSignalBlocker>

#include "pictures/PictureSources.h"
#include "settings/NamedSettings.h"

void FillSettingsList(QComboBox& list, const QString& appDir, const QString& selSettings) {
  const QSignalBlocker quiet(&list);
  list.clear();
  list.addItems(NamedSettingsNames(
      ScanFolder(appDir + QStringLiteral("Data"), QStringLiteral("*.set"), false)));
  int selected = -1;
  // The loop stops at the first case-insensitive match, so of two names differing only in case the
  // earlier one is selected.
  for (int i = 0; i < list.count() && selected < 0; ++i)
    if (list.itemText(i).compare(selSettings, Qt::CaseInsensitive) == 0) selected = i;
  list.setCurrentIndex(selected);
}
