#pragma once

#include <QFileDialog>
#include <QStringList>

class QLabel;

// The open-file dialog of "Open Files" (OpenPicDlg): title "Select pictures", several files,
// the picture filter list, and a preview pane beside the file list that shows the picture
// under the cursor, read off the window thread (the newest choice wins).
class TOpenPicDlg : public QFileDialog {
  Q_OBJECT

 public:
  explicit TOpenPicDlg(QWidget* parent = nullptr);
  ~TOpenPicDlg() override;

  // The filter list as "description|patterns|description|patterns|...".
  static const QString kFilter;

  // The filter list as Qt name filters, "description (patterns)", in order. Each pattern
  // matches its extension in any letter case ("*.jpg" finds "IMG.JPG" too).
  static QStringList NameFilters(const QString& filter);

  QLabel* PreviewPane() const { return Preview; }

 signals:
  // The preview pane shows the picture of path (empty when it shows none).
  void PreviewShown(const QString& path);

 private:
  void ShowPreview(const QString& path);

  QLabel* Preview;
  int Request = 0;  // the newest preview asked for; older answers are dropped
};
