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
class QTreeView;

// The folder dialog of "Select Folder": a volume (DriveList), its folder tree (TreeViewMain)
// whose current folder is the one chosen, the filter box (cbFilterType) and the check box
// "Include Sub-Directory" (cbInSubDir). Created for one use; the filter and the check box
// start at "*.*" and unchecked every time.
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
  // The tree's current folder (absolute, native separators), or the volume's root when none is
  // chosen.
  QString Folder() const;
  QString Filter() const;
  bool IncludeSubfolders() const;

  QComboBox* DriveList() const;
  QTreeView* TreeViewMain() const;
  QComboBox* cbFilterType() const;
  QCheckBox* cbInSubDir() const;

 private:
  void ShowVolume(const QString& root);
  void ShowWanted();

  std::unique_ptr<Ui::TfrmSelDir> UiForm;
  QFileSystemModel* Folders;
  QString Wanted;  // the folder SetFolder asked for, shown again as the tree fills
  bool ShowingWanted = false;
};
