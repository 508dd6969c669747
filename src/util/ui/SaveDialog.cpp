/*
 * Runs a modal, non-native save dialog with one name filter per type, opened in startPath's folder
 * or at its file, and keeps the default suffix matched to the chosen filter so a name typed
 * without an extension gets that type's.
 */
#include "util/ui/SaveDialog.h"

#include <QFileDialog>

QString AskSaveFile(QWidget* parent, const QString& title, const QList<SaveFileType>& types,
                    const QString& startPath, int* typeIndex) {
  QFileDialog dialog(parent, title);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  QStringList filters;
  for (const SaveFileType& type : types) filters.append(type.Filter);
  dialog.setNameFilters(filters);
  const QFileInfo start(startPath);
  if (start.isDir()) {
    dialog.setDirectory(startPath);
  } else {
    dialog.setDirectory(start.absolutePath());
    dialog.selectFile(start.fileName());
  }
  if (!types.isEmpty()) {
    dialog.selectNameFilter(filters.first());
    dialog.setDefaultSuffix(types.first().Suffix);
  }
  // Filters and types share indexes, so filter i picks types[i].Suffix; the captured references
  // outlive the lambda because the dialog is destroyed before this function returns.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                   [&dialog, &types, &filters](const QString& filter) {
                     const qsizetype i = filters.indexOf(filter);
                     if (i >= 0) dialog.setDefaultSuffix(types[i].Suffix);
                   });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  if (typeIndex) *typeIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
  return dialog.selectedFiles().first();
}
