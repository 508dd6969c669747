// The main window's picture list and its three sources: the open-file dialog, the folder
// scan and dropped files.
#include <QDir>
#include <QTabBar>

#include "app/PreviewPane.h"
#include "app/RenamePage.h"
#include "app/uMain.h"
#include "pictures/ui/ListLoading.h"
#include "pictures/ui/PictureListView.h"
#include "util/PathText.h"

TListLoading& TfrmMain::ListLoading() {
  if (!ListLoader) ListLoader = new TListLoading(PictureListData, LoadingDialog, this);
  return *ListLoader;
}

bool TfrmMain::Loading() const { return ListLoader && ListLoader->Busy(); }

void TfrmMain::AddChosenFiles(const QStringList& files) {
  ActPicturesListExecute();
  if (files.isEmpty()) return;
  SourceFolder = WithTrailingBackslash(QDir::toNativeSeparators(FolderOf(files.first())));
  InitDir = SourceFolder;
  ListLoading().AddPictures(files, [this](int) { AfterLoad(); });
}

void TfrmMain::AddFolder(const QString& folder, const QString& filter, bool includeSubfolders) {
  ActPicturesListExecute();
  SourceFolder = WithTrailingBackslash(QDir::toNativeSeparators(folder));
  InitDir = SourceFolder;
  // A folder scan replaces the list's rows, also when it finds nothing.
  PictureListData.Clear();
  ListLoading().AddFolder(SourceFolder, filter, includeSubfolders, [this](int listed) {
    if (listed == 0) {
      UpdateActionStates();
      emit PicturesAdded();
      return;
    }
    AfterLoad();
  });
}

void TfrmMain::DropFiles(const QStringList& paths) {
  // The list keeps its rows while a run is in progress: the files are added once it has ended.
  if (Running()) {
    FilesAfterRun.append(paths);
    return;
  }
  ActPicturesListExecute();
  if (paths.isEmpty()) return;
  // A drop changes neither SourceFolder nor InitDir; dropped folders are skipped.
  ListLoading().AddPictures(paths, [this](int) { AfterLoad(); });
}

void TfrmMain::AfterLoad() {
  PictureList->FitFilenameColumn();
  SelectFirstPicture();
  RefreshSelectedTabPreview();
  UpdateActionStates();
  emit PicturesAdded();
}

void TfrmMain::SelectFirstPicture() {
  if (PictureListData.Count() == 0) return;
  // Selecting the row runs the selection handler; the first selected row becomes current.
  const QModelIndex first = PictureListData.index(0, 0);
  PictureList->selectionModel()->select(first,
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
  PictureList->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
  const QList<int> selected = PictureList->SelectedRows();
  CurrentPicture = PictureListData.Path(selected.isEmpty() ? 0 : selected.first());
  ShowNewName();
}

void TfrmMain::PictureListRowSelected(int row) {
  if (!Running()) Actions.ActRemoveSel->setEnabled(true);
  CurrentPicture = PictureListData.Path(row);
  RefreshSelectedTabPreview();
}

void TfrmMain::RefreshSelectedTabPreview() {
  if (Previews->tbPic->currentIndex() == TPreviewPane::kDestinationPage)
    ShowDestinationPreview();
  else
    ShowSourcePreview();
}
