#include "viewing/ui/uView.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <utility>

#include "processing/work/OutputFormats.h"
#include "util/NewestRequest.h"
#include "util/PathText.h"
#include "util/uFunction.h"
#include "util/ui/WindowLook.h"
#include "viewing/PictureInfo.h"
#include "viewing/ui/PictureView.h"

namespace {

// How long a render may keep the window waiting before it goes on in the background.
constexpr int kRenderWaitMs = 50;

// Renders in work at once: the one asked for last, and the one it replaced, which runs to its
// end in the background. A step while both still run waits for one of them, so that paging
// through large pictures never holds more than two of them in memory.
constexpr int kRendersAtOnce = 2;

constexpr int kPanelWidths[5] = {180, 90, 100, 120, 50};

}  // namespace

TfrmView::TfrmView(ViewerLinks links, QWidget* parent) : QDialog(parent), Links(std::move(links)) {
  setObjectName(QStringLiteral("frmView"));
  setWindowTitle(QStringLiteral("View Result"));
  setFont(TahomaFont(11));
  setSizeGripEnabled(true);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  resize(761, 577);

  RowCount = static_cast<int>(Links.Paths.size());
  if (RowCount > 0) {
    Position = Links.SelectedRow >= 0 && Links.SelectedRow < RowCount ? Links.SelectedRow : 0;
    PicturePath = Links.Paths[Position];
  }

  Renders = new NewestRequest(this, kRendersAtOnce);
  connect(Renders, &NewestRequest::BusyChanged, this, &TfrmView::ShowBusy);
  TimerRendering = new QTimer(this);
  TimerRendering->setObjectName(QStringLiteral("TimerRendering"));
  TimerRendering->setInterval(1000);
  connect(TimerRendering, &QTimer::timeout, this, &TfrmView::TimerRenderingTimer);

  BuildToolBar();
  ImageEnView = new TPictureView(this);
  ImageEnView->setObjectName(QStringLiteral("ImageEnView"));
  // The zoom alone decides the size.
  ImageEnView->SetAutoFit(false);
  ImageEnView->SetAutoStretch(false);
  ImageEnView->SetAutoShrink(false);
  ImageEnView->SetZoom(Zoom);
  ImageEnView->setFocusPolicy(Qt::NoFocus);
  BuildStatusBar();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(ToolBar);
  layout->addWidget(ImageEnView, 1);
  layout->addWidget(SBarView);
}

TfrmView::~TfrmView() = default;

void TfrmView::BuildToolBar() {
  ToolBar = new QToolBar(this);
  ToolBar->setObjectName(QStringLiteral("ToolBar"));
  ToolBar->setIconSize(QSize(24, 24));
  ToolBar->setFocusPolicy(Qt::NoFocus);
  const struct {
    QAction** Action;
    const char* Name;
    const char* Icon;
    const char* ToolTip;
    bool SeparatorBefore;
  } buttons[] = {
      {&ToolBtnPre, "ToolBtnPre", "view-previous", "Previous picture", false},
      {&ToolBtnNext, "ToolBtnNext", "view-next", "Next picture", false},
      {&ToolBtnZoomOut, "ToolBtnZoomOut", "editor-zoom-out", "Zoom Out", true},
      {&ToolBtnZoomIn, "ToolBtnZoomIn", "editor-zoom-in", "Zoom In", false},
      {&ToolBtnZoom, "ToolBtnZoom", "editor-actual-size", "Original size view", false},
      {&ToolBtnExit, "ToolBtnExit", "exit", "Close", true},
  };
  for (const auto& b : buttons) {
    if (b.SeparatorBefore) ToolBar->addSeparator();
    QAction* action = ToolBar->addAction(ProgramIcon(QString::fromLatin1(b.Icon)),
                                         QString::fromLatin1(b.ToolTip));
    action->setObjectName(QString::fromLatin1(b.Name));
    action->setToolTip(QString::fromLatin1(b.ToolTip));
    *b.Action = action;
  }
  ToolBtnPre->setProperty("tag", -1);
  ToolBtnNext->setProperty("tag", 1);
  for (QAction* step : {ToolBtnPre, ToolBtnNext})
    connect(step, &QAction::triggered, this,
            [this, step] { ToolBtnStepClick(step->property("tag").toInt()); });
  connect(ToolBtnZoomOut, &QAction::triggered, this, &TfrmView::ToolBtnZoomOutClick);
  connect(ToolBtnZoomIn, &QAction::triggered, this, &TfrmView::ToolBtnZoomInClick);
  connect(ToolBtnZoom, &QAction::triggered, this, &TfrmView::ToolBtnZoomClick);
  connect(ToolBtnExit, &QAction::triggered, this, &QDialog::close);
}

void TfrmView::BuildStatusBar() {
  SBarView = new QStatusBar(this);
  SBarView->setObjectName(QStringLiteral("SBarView"));
  SBarView->setSizeGripEnabled(false);
  for (int i = 0; i < 5; ++i) {
    Panels[i] = new QLabel(SBarView);
    Panels[i]->setObjectName(QStringLiteral("SBarViewPanel%1").arg(i));
    Panels[i]->setMinimumWidth(kPanelWidths[i]);
    Panels[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The last panel, the destination path, takes the rest of the bar.
    if (i < 4) Panels[i]->setFixedWidth(kPanelWidths[i]);
    SBarView->addWidget(Panels[i], i == 4 ? 1 : 0);
  }
}

void TfrmView::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (ShownOnce) return;
  ShownOnce = true;
  // A picture that has gone since it was listed is rendered too, so that the viewer says so.
  if (!PicturePath.isEmpty()) Render();
  UpdateStepButtons();
}

void TfrmView::UpdateStepButtons() {
  ToolBtnPre->setEnabled(Position != 0);
  ToolBtnNext->setEnabled(Position != RowCount - 1);
}

void TfrmView::ToolBtnStepClick(int tag) {
  if (RowCount == 0) return;
  if (tag == -1 && Position > 0) --Position;
  if (tag == 1 && Position < RowCount - 1) ++Position;
  UpdateStepButtons();
  PicturePath = Links.Paths[Position];
  Render();
}

void TfrmView::ToolBtnZoomOutClick() {
  if (Zoom <= kZoomMin) return;
  Zoom -= kZoomStep;
  ImageEnView->SetZoom(Zoom);
}

void TfrmView::ToolBtnZoomInClick() {
  if (Zoom >= kZoomMax) return;
  Zoom += kZoomStep;
  ImageEnView->SetZoom(Zoom);
}

void TfrmView::ToolBtnZoomClick() {
  Zoom = 100;
  ImageEnView->SetZoom(Zoom);
}

bool TfrmView::Rendering() const { return Renders->Busy(); }

void TfrmView::Render() {
  PreviewJob job = Links.Job();
  job.ReuseSource = false;  // every render from the picture's file
  const int format = job.Settings.Int(JobField::OutputFormat);
  const QString name = QFileInfo(PicturePath).fileName();
  const QString type = FileTypeName(OutputFileType(format));
  RenderingWhat = RowCount > 0 ? QStringLiteral("%1 (%2 of %3) as %4")
                                     .arg(name)
                                     .arg(Position + 1)
                                     .arg(RowCount)
                                     .arg(type)
                               : QStringLiteral("%1 as %2").arg(name, type);
  RenderingFor.start();
  // The work may outlive the viewer: it holds copies of what it reads, and `this` only for the
  // delivery, which never runs once the viewer is gone.
  decltype(ViewerLinks::Render) render = Links.Render;
  if (!render) render = MakeReadyPreview;
  Renders->Request(
      [this, render, path = PicturePath, job, format]() -> NewestRequest::Delivery {
        auto ready = std::make_shared<ReadyPreview>(render(path, job));
        return [this, ready, path, appDir = job.AppDir, format] {
          ShowRender(*ready, path, appDir, format);
        };
      },
      kRenderWaitMs);
  // A step while a render is under way: the busy line names the new picture.
  if (Rendering()) TimerRenderingTimer();
}

void TfrmView::ShowRender(const ReadyPreview& ready, const QString& path, const QString& appDir,
                          int format) {
  // Nothing built without an error: the file has gone, or no reader takes its type.
  const QString unreadable = !ready.Unreadable.isEmpty() ? ready.Unreadable
                             : ready.Error.isEmpty() && !ready.Result.Built()
                                 ? MissingSourceReason(path)
                                 : QString();
  if (!unreadable.isEmpty()) {
    // No picture rather than the previous row's under this one: the status bar says why.
    ImageEnView->SetPicture(Picture());
    DestinationPath.clear();
    SBarView->showMessage(UnreadableInfoLine(path, unreadable));
    emit Rendered();
    return;
  }
  if (!ready.Error.isEmpty()) {
    QMessageBox::critical(this, QApplication::applicationName(), ready.Error);
    emit Rendered();
    return;
  }
  if (ready.Result.Built()) ImageEnView->SetPicture(ready.Result.Shown, ready.Display);
  DestinationPath = ready.Result.OutputPath;
  TempOutputPath = TempPicturePath(WithTrailingBackslash(appDir), format);
  FillStatusBar(ready.Result.TempSize);
  emit Rendered();
}

QString TfrmView::RenderingLine() const {
  if (!Rendering()) return {};
  const qint64 seconds = RenderingFor.elapsed() / 1000;
  QString line = QStringLiteral("Rendering %1...").arg(RenderingWhat);
  if (seconds > 0) line += QStringLiteral(" %1 s").arg(seconds);
  return line;
}

void TfrmView::TimerRenderingTimer() {
  if (Rendering()) SBarView->showMessage(RenderingLine());
}

void TfrmView::FillStatusBar(qint64 outputSize) {
  // The panels show again, unless a newer render is still under way.
  if (Rendering())
    SBarView->showMessage(RenderingLine());
  else
    SBarView->clearMessage();
  // The facts of the picture the view holds: the encoded result as read back.
  const Picture& shown = ImageEnView->Shown();
  const PictureParams& params = shown.Params;
  Panels[0]->setText(
      QStringLiteral("Dimensions(px): %1 x %2").arg(shown.Width()).arg(shown.Height()));
  Panels[1]->setText(QStringLiteral("Type: ") + FileTypeName(params.FileType));
  Panels[2]->setText(QStringLiteral("Color: ") +
                     ColorCountText(params.BitsPerSample * params.SamplesPerPixel));
  // The size of the file this render wrote: the temporary file may be written again meanwhile
  // by another render (a superseded one, or the main window's preview).
  Panels[3]->setText(QStringLiteral("File size: ") +
                     FileSizeText(outputSize >= 0 ? outputSize : FileSizeOf(TempOutputPath)));
  Panels[4]->setText(DestinationPath);
  Panels[4]->setToolTip(DestinationPath);
}

void TfrmView::keyPressEvent(QKeyEvent* event) {
  // The keys work like the step buttons, also when a button is disabled: the step then stays
  // at its end and renders the same row again.
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      ToolBtnStepClick(-1);
      return;
    case Qt::Key_Right:
    case Qt::Key_Down:
      ToolBtnStepClick(1);
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void TfrmView::ShowBusy(bool busy) {
  Busy.Set(busy);
  if (busy) {
    TimerRendering->start();
    TimerRenderingTimer();
  } else {
    TimerRendering->stop();
    SBarView->clearMessage();
  }
}
