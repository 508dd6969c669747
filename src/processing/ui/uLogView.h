#pragma once

#include <QDialog>
#include <QStringList>

class ProcessLog;
class QAction;
class QPrinter;
class QTableWidget;
class QToolBar;

// The log viewer "Logs": the records of the processing log in a table (time, title,
// description; oldest first), saved as a CSV or DAT file or printed as plain text, one line a
// record: "[time] title > description". Shown modally by "View Log"; it shows the records as
// they were when it opened.
class TfrmLogView : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmLogView(const ProcessLog& log, QWidget* parent = nullptr);

  QToolBar* tbLog = nullptr;
  QTableWidget* lvLog = nullptr;
  QAction* actSave = nullptr;   // "Save", Ctrl+S
  QAction* actPrint = nullptr;  // "&Print", Ctrl+P

  // "Save": asks for a CSV or DAT file and writes the records' lines into it.
  void actSaveExecute();
  // Writes the records' lines into path through a temporary file, so a failed write leaves an
  // existing file as it was. Says why in a message box and returns false when it fails.
  bool SaveTo(const QString& path);
  // "&Print": prints the lines on the default printer; where no printer is set up, asks for a
  // PDF file to print into instead.
  void actPrintExecute();
  // Prints the lines as plain text on printer, page after page.
  void PrintTo(QPrinter& printer) const;

 private:
  const ProcessLog& Log;
};
