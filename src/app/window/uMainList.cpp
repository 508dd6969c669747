// The main window's picture list and its three sources: the open-file dialog, the folder
// scan and dropped files.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QTabBar>

#include "app/window/PreviewPane.h"
#include "app/window/pages/RenamePage.h"
#include "app/window/uMain.h"
#include "imaging/PictureIO.h"
#include "pictures/PictureSources.h"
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
  ListLoading().AddPictures(files,
                            [this](const TListLoading::LoadEnd& end) { AfterLoad(end.Added > 0); });
}

void TfrmMain::AddFolder(const QString& folder, const QString& filter, bool includeSubfolders) {
  ActPicturesListExecute();
  const QString chosen = WithTrailingBackslash(QDir::toNativeSeparators(folder));
  InitDir = chosen;
  // The choice stands for folders dropped later.
  SetFolderChoice(filter, includeSubfolders);
  // The scan's pictures replace the list's rows; a scan that finds none leaves the list (and
  // the folder its rows come from) as they were, and says so; the message also names the
  // folders that the scan could not read (ScanNoticeText).
  ListLoading().AddFolder(
      chosen, filter, includeSubfolders,
      [this, chosen, filter, includeSubfolders](const TListLoading::LoadEnd& end) {
        if (end.Added > 0) SourceFolder = chosen;
        AfterLoad(end.Added > 0);
        const QString notice = ScanNoticeText(chosen, filter, includeSubfolders,
                                              end.Added == 0 && !end.Aborted, end.PassedOver);
        if (!notice.isEmpty()) ShowNotice(notice);
      });
}

void TfrmMain::SetFolderChoice(const QString& filter, bool includeSubfolders) {
  FolderFilter = filter;
  FolderSubfolders = includeSubfolders;
}

void TfrmMain::DropFiles(const QStringList& paths) {
  // The list keeps its rows while a run is in progress: the files are added once it has ended.
  if (Running()) {
    FilesAfterRun.append(paths);
    return;
  }
  ActPicturesListExecute();
  if (paths.isEmpty()) return;
  // A drop keeps the list's rows and changes neither SourceFolder nor InitDir, except that a
  // single folder dropped on an empty list becomes the folder whose sub-folders the run
  // mirrors, as a folder scan makes it.
  const bool newSource =
      PictureListData.Count() == 0 && paths.size() == 1 && QFileInfo(paths.first()).isDir();
  const QString folder = WithTrailingBackslash(QDir::toNativeSeparators(paths.first()));
  ListLoading().AddDropped(paths, FolderFilter, FolderSubfolders,
                           [this, newSource, folder](const TListLoading::LoadEnd& end) {
                             if (newSource && end.Added > 0) SourceFolder = InitDir = folder;
                             AfterLoad(end.Added > 0);
                             if (!end.PassedOver.isEmpty())
                               ShowNotice(PassedOverText(end.PassedOver));
                           });
}

QString TfrmMain::PassedOverText(const QStringList& lines) {
  constexpr int kShown = 12;
  QString text = lines.size() == 1 ? QStringLiteral("This was not added to the list:\n\n")
                                   : QStringLiteral("These were not added to the list:\n\n");
  text += lines.mid(0, kShown).join(QLatin1Char('\n'));
  if (lines.size() > kShown) text += QStringLiteral("\n... and %1 more").arg(lines.size() - kShown);
  return text;
}

void TfrmMain::ShowNotice(const QString& text) {
  // Shown without waiting for it, so that a load queued behind this one goes on.
  auto* box = new QMessageBox(QMessageBox::Information, QApplication::applicationName(), text,
                              QMessageBox::Ok, this);
  box->setObjectName(QStringLiteral("NoticeBox"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

void TfrmMain::AfterLoad(bool added) {
  // A load that added nothing leaves the selection and the previews as they were.
  if (added) {
    SelectFirstPicture();
    RefreshSelectedTabPreview();
  }
  UpdateActionStates();
  emit PicturesAdded();
}

void TfrmMain::SelectFirstPicture() {
  if (PictureListData.Count() == 0) return;
  // The first row alone is highlighted and current, so that what is highlighted is what the
  // preview, the editor and Delete act on; selecting it runs the selection handler.
  const QModelIndex first = PictureListData.index(0, 0);
  PictureList->selectionModel()->setCurrentIndex(
      first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  CurrentPicture = PictureListData.Path(0);
  ShowNewName();
}

void TfrmMain::PictureListRowSelected(int row) {
  if (!Running()) Actions.ActRemoveSel->setEnabled(true);
  CurrentPicture = PictureListData.Path(row);
  ShowNewName();
  RefreshSelectedTabPreview();
}

void TfrmMain::ListedFilesChanged(const QStringList& paths) {
  bool currentChanged = false;
  for (const QString& path : paths) {
    const QString listed = QDir::toNativeSeparators(path);
    if (!PictureListData.IsInList(listed)) continue;
    PictureListData.RefreshRow(listed, ReadHeaderFacts(listed));
    currentChanged = currentChanged || listed == CurrentPicture;
  }
  if (currentChanged) RefreshSelectedTabPreview();
}

void TfrmMain::RefreshSelectedTabPreview() {
  if (Previews->tbPic->currentIndex() == TPreviewPane::kDestinationPage)
    ShowDestinationPreview();
  else
    ShowSourcePreview();
}
