#pragma once

#include <QDialog>
#include <QStringList>
#include <memory>

namespace Ui {
class TfrmSelDir;
}
class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QLineEdit;
class QTreeView;

// The folder dialog of "Select Folder": a volume (DriveList), the path of the chosen folder
// (edtFolder, where a path can be typed or pasted), the volume's folder tree (TreeViewMain,
// twenty rows or more) whose current folder is the one chosen, the filter box (cbFilterType)
// and the check box "Include Sub-Directory" (cbInSubDir). Created for one use; the filter and
// the check box start at "*.*" and unchecked unless the opener sets them.
class TfrmSelDir : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmSelDir(QWidget* parent = nullptr);
  ~TfrmSelDir() override;

  // The items of the filter box, in order.
  static const QStringList kFilterItems;

  // The mounted volumes offered in place of drives: the root folder first, then every other
  // mount point that holds folders of a real file system (not the kernel's pseudo file
  // systems, not a bind-mounted single file), sorted.
  static QStringList Volumes();

  // Chooses the volume that holds folder and makes folder the tree's current folder. A folder
  // that no longer exists is replaced by its nearest existing parent.
  void SetFolder(const QString& folder);
  // The folder typed into edtFolder when it names an existing folder; otherwise the tree's
  // current folder, or the volume's root when none is chosen (absolute, native separators).
  QString Folder() const;
  QString Filter() const;
  bool IncludeSubfolders() const;
  void SetFilter(const QString& filter);
  void SetIncludeSubfolders(bool on);

  QComboBox* DriveList() const;
  QTreeView* TreeViewMain() const;
  QComboBox* cbFilterType() const;
  QCheckBox* cbInSubDir() const;
  QLineEdit* edtFolder() const;

 private:
  void ShowVolume(const QString& root);
  void ShowWanted();
  // A path typed into edtFolder: the tree shows it when it names an existing folder.
  void edtFolderEdited(const QString& text);

  std::unique_ptr<Ui::TfrmSelDir> UiForm;
  QFileSystemModel* Folders;
  QString Wanted;  // the folder SetFolder asked for, shown again as the tree fills
  bool ShowingWanted = false;
};
