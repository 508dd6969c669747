#pragma once

#include <QList>
#include <QString>

class QWidget;

// A kind of file a save dialog offers: its filter line and the extension (without the dot)
// that a name typed without one receives.
struct SaveFileType {
  QString Filter;  // "CSV File (*.csv)"
  QString Suffix;  // "csv"
};

// Asks for a file to write with the toolkit's own save dialog (the same on every desktop):
// the types as its filters, the first one chosen; a name typed without an extension gets the
// chosen type's; an existing file is written over only when the user says so. startPath is a
// folder, or a file name in one. Returns the chosen path, empty when the user cancelled; the
// index of the chosen type in *typeIndex when asked for.
QString AskSaveFile(QWidget* parent, const QString& title, const QList<SaveFileType>& types,
                    const QString& startPath, int* typeIndex = nullptr);
