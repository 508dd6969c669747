// The focal points of a fill and crop: a click on the Original preview sets the point of the
// picture shown there, the view marks it, "Clear Focal Point" in the list's menu forgets it,
// and a row that leaves the list takes its point with it. The previews and the run get the
// points with their jobs (PreviewJob::FocalPoints, BatchJob::FocalPoints).
#include "app/window/MainActions.h"
#include "app/window/PreviewPane.h"
#include "app/window/uMain.h"
#include "pictures/ui/PictureListView.h"
#include "viewing/ui/PictureView.h"

void TfrmMain::SrcEnViewClick(QPointF share) {
  // Only a picture of the list has a row to keep the point with.
  if (CurrentPicture.isEmpty() || !PictureListData.IsInList(CurrentPicture) ||
      !Previews->SrcEnView->HasPicture())
    return;
  FocalPointsByPath.insert(CurrentPicture, share);
  Previews->SrcEnView->SetMark(share);
  Actions.ActClearFocalPoint->setEnabled(true);
}

void TfrmMain::ActClearFocalPointExecute() {
  bool cleared = false;
  for (const int row : PictureList->SelectedRows())
    cleared |= FocalPointsByPath.remove(PictureListData.Path(row)) > 0;
  cleared |= FocalPointsByPath.remove(CurrentPicture) > 0;
  Actions.ActClearFocalPoint->setEnabled(!FocalPointsByPath.isEmpty());
  if (!cleared) return;
  FollowFocalPointMark();
  if (DestinationShown()) ShowDestinationPreview();
}

void TfrmMain::FollowFocalPointMark() {
  const auto point = FocalPointsByPath.constFind(CurrentPicture);
  Previews->SrcEnView->SetMark(point != FocalPointsByPath.cend() &&
                                       Previews->SrcEnView->HasPicture()
                                   ? std::optional<QPointF>(*point)
                                   : std::nullopt);
}

void TfrmMain::PruneFocalPoints() {
  for (auto it = FocalPointsByPath.begin(); it != FocalPointsByPath.end();) {
    if (PictureListData.IsInList(it.key()))
      ++it;
    else
      it = FocalPointsByPath.erase(it);
  }
  Actions.ActClearFocalPoint->setEnabled(!FocalPointsByPath.isEmpty());
}
