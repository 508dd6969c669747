#include "app/window/PreviewPane.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <memory>

#include "imaging/PictureIO.h"
#include "imaging/ScreenRead.h"
#include "processing/work/OutputFormats.h"
#include "util/Errors.h"
#include "util/MemoryTuning.h"
#include "util/NewestRequest.h"
#include "util/PathText.h"
#include "util/uFunction.h"
#include "util/ui/ElidedLabel.h"
#include "util/ui/WindowLook.h"
#include "viewing/DisplayImage.h"
#include "viewing/PictureInfo.h"
#include "viewing/Preview.h"
#include "viewing/SourcePreview.h"
#include "viewing/ui/PictureView.h"

namespace {

const QString kSourceCaption = QStringLiteral("Original picture");
const QString kDestinationCaption = QStringLiteral("Destination picture");

// A page of plView: the view over its caption strip.
QWidget* MakePage(const QString& name, TPictureView* view, QLabel* hint) {
  auto* page = new QWidget;
  page->setObjectName(name);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(view, 1);
  layout->addWidget(hint);
  return page;
}

// How long a preview may keep the window waiting before it goes on in the background: a
// quick one then shows at once, without the busy cursor flickering.
constexpr int kPreviewWaitMs = 50;

}  // namespace

TPreviewPane::TPreviewPane(QWidget* parent) : QWidget(parent) {
  auto* tabStrip = new QWidget(this);
  tabStrip->setFixedHeight(kTabHeight);
  tabStrip->setAutoFillBackground(true);
  QPalette pal = tabStrip->palette();
  pal.setColor(QPalette::Window, WindowColors::TaskPane);
  tabStrip->setPalette(pal);
  tbPic = new QTabBar(tabStrip);
  tbPic->setObjectName(QStringLiteral("tbPic"));
  tbPic->addTab(QStringLiteral("Original "));
  tbPic->addTab(QStringLiteral("Destination"));
  tbPic->setTabsClosable(false);
  tbPic->setDrawBase(false);
  tbPic->setExpanding(false);
  tbPic->setStyleSheet(
      QStringLiteral("QTabBar::tab { width: %1px; height: %2px; margin-right: 2px;"
                     " color: white; background: rgb(50, 101, 254);"
                     " border-top-left-radius: 4px; border-top-right-radius: 4px; }"
                     "QTabBar::tab:selected { font-weight: bold; background: rgb(2, 53, 206); }"
                     "QTabBar::tab:!selected:hover { background: rgb(80, 128, 255); }")
          .arg(kTabWidth)
          .arg(kTabHeight - 3));
  auto* tabRow = new QHBoxLayout(tabStrip);
  tabRow->setContentsMargins(4, 3, 0, 0);
  tabRow->addWidget(tbPic);
  tabRow->addStretch();

  SrcEnView = new TPictureView;
  SrcEnView->setObjectName(QStringLiteral("SrcEnView"));
  SrcEnView->setToolTip(kSourceCaption);
  DesEnView = new TPictureView;
  DesEnView->setObjectName(QStringLiteral("DesEnView"));
  DesEnView->setToolTip(kDestinationCaption);

  plSourceHint = new TElidedLabel(kSourceCaption);
  plSourceHint->setObjectName(QStringLiteral("plSourceHint"));
  plSourceHint->setFrameShape(QFrame::Panel);
  plSourceHint->setFrameShadow(QFrame::Sunken);
  plDestHint = new TElidedLabel(kDestinationCaption);
  plDestHint->setObjectName(QStringLiteral("plDestHint"));
  plDestHint->setAutoFillBackground(true);
  plDestHint->setStyleSheet(QStringLiteral(
      "QLabel { color: white; font-weight: bold; background: rgb(126, 167, 228); }"));
  for (QLabel* hint : {plSourceHint, plDestHint}) {
    hint->setAlignment(Qt::AlignCenter);
    hint->setFixedHeight(18);
    // The line's length never sets the window's width (the window is no narrower than its
    // layout): a long line ends in "…", and its tooltip holds it whole.
    hint->setTextInteractionFlags(Qt::TextSelectableByMouse);
  }

  plView = new QStackedWidget(this);
  plView->setObjectName(QStringLiteral("plView"));
  plView->addWidget(MakePage(QStringLiteral("spSource"), SrcEnView, plSourceHint));
  plView->addWidget(MakePage(QStringLiteral("spDestination"), DesEnView, plDestHint));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(tabStrip);
  layout->addWidget(plView, 1);

  SourceRequests = new NewestRequest(this);
  DestinationRequests = new NewestRequest(this);
  for (NewestRequest* requests : {SourceRequests, DestinationRequests})
    connect(requests, &NewestRequest::BusyChanged, this, &TPreviewPane::BusyChanged);

  IdleTimer = new QTimer(this);
  IdleTimer->setObjectName(QStringLiteral("IdleTimer"));
  IdleTimer->setSingleShot(true);
  IdleTimer->setInterval(kIdleMs);
  connect(IdleTimer, &QTimer::timeout, this, &TPreviewPane::LetGoWhenIdle);
}

void TPreviewPane::NotIdle() { IdleTimer->start(); }

void TPreviewPane::LetGoWhenIdle() {
  if (Busy()) {
    NotIdle();
    return;
  }
  ForgetKeptSource();
  // A view holding a picture larger than a view needs (the run's working picture) keeps only a
  // copy of a view's size, made off the window thread; the view takes it if it still shows the
  // same picture then.
  for (TPictureView* view : {SrcEnView, DesEnView}) {
    const Picture shown = view->Shown();
    if (ScreenReduction(shown.Width(), shown.Height()) < 2) continue;
    NewestRequest* requests = view == SrcEnView ? SourceRequests : DestinationRequests;
    const QSize whole = view->WholeSize();
    requests->Request([view, shown, whole]() -> NewestRequest::Delivery {
      try {
        auto copy = std::make_shared<Picture>(shown);
        ReduceForScreen(*copy);
        auto display = std::make_shared<QImage>(DisplayImage(*copy));
        return [view, copy, display, whole, key = shown.Image.cacheKey()] {
          if (view->Shown().Image.cacheKey() == key) view->SetPicture(*copy, *display, whole);
          ReturnFreedMemoryPromptly();
        };
      } catch (const std::exception&) {
        return [] {};  // no memory for the copy: the view keeps what it has
      }
    });
  }
  ReturnFreedMemoryPromptly();
}

void TPreviewPane::ShowPlaceholders(const QString& appDir) {
  SourceRequests->Cancel();
  DestinationRequests->Cancel();
  const struct {
    TPictureView* View;
    QLabel* Hint;
    const char* File;
    const QString& Caption;
  } views[] = {{SrcEnView, plSourceHint, "Data/source.bmp", kSourceCaption},
               {DesEnView, plDestHint, "Data/destination.bmp", kDestinationCaption}};
  for (const auto& v : views) {
    const QString path = appDir + QLatin1String(v.File);
    if (QFileInfo::exists(path)) {
      try {
        v.View->SetPicture(ReadPicture(path));
      } catch (const std::exception&) {
        // A damaged placeholder leaves the view as it was.
      }
    }
    v.View->update();
    v.Hint->setText(v.Caption);
  }
}

QString TPreviewPane::MissingReason(const QString& path) { return MissingSourceReason(path); }

void TPreviewPane::ShowUnreadable(TPictureView* view, QLabel* hint, const QString& path,
                                  const QString& reason) {
  view->SetPicture(Picture());
  const QString line = UnreadableInfoLine(path, reason);
  hint->setText(line);
  hint->setToolTip(line);
}

void TPreviewPane::ShowSource(const QString& path) {
  if (path.isEmpty()) return;
  plSourceHint->setToolTip({});
  if (const QString missing = MissingReason(path); !missing.isEmpty()) {
    SourceRequests->Cancel();
    ShowUnreadable(SrcEnView, plSourceHint, path, missing);
    emit SourceReady();
    return;
  }
  NotIdle();
  SourceRequests->Request(
      [this, path]() -> NewestRequest::Delivery {
        try {
          auto source = std::make_shared<SourcePreview>(ReadSourcePreview(path));
          auto display = std::make_shared<QImage>(DisplayImage(source->Shown));
          return [this, source, display] {
            NotIdle();
            SrcEnView->SetPicture(source->Shown, *display, source->WholeSize);
            plSourceHint->setText(source->InfoLine);
            plSourceHint->setToolTip(source->InfoLine);
            emit SourceReady();
          };
        } catch (const std::exception& e) {
          // No picture rather than the previous one: the caption says why.
          return [this, path, reason = ErrorText(e)] {
            ShowUnreadable(SrcEnView, plSourceHint, path, reason);
            emit SourceReady();
          };
        }
      },
      kPreviewWaitMs);
}

void TPreviewPane::ShowDestination(const QString& path, const PreviewJob& job) {
  if (path.isEmpty()) return;
  plDestHint->setToolTip({});
  if (const QString missing = MissingReason(path); !missing.isEmpty()) {
    DestinationRequests->Cancel();
    ShowUnreadable(DesEnView, plDestHint, path, missing);
    emit DestinationReady();
    return;
  }
  const QString tempPath = TempPicturePath(job);
  // The view shows the picture fitted into it: a view's copy of the result is enough.
  PreviewJob viewJob = job;
  viewJob.ScreenCopy = true;
  NotIdle();
  DestinationRequests->Request(
      [this, path, viewJob, tempPath]() -> NewestRequest::Delivery {
        auto ready = std::make_shared<ReadyPreview>(MakeReadyPreview(path, viewJob));
        return [this, ready, path, tempPath] {
          NotIdle();
          if (!ready->Unreadable.isEmpty()) {
            // The source itself cannot be read: no picture, and the reason in the caption.
            ShowUnreadable(DesEnView, plDestHint, path, ready->Unreadable);
            emit DestinationReady();
            return;
          }
          if (!ready->Error.isEmpty()) {
            emit DestinationReady();
            QMessageBox::critical(window(), QApplication::applicationName(), ready->Error);
            return;
          }
          if (ready->Result.Built()) {
            DesEnView->SetPicture(ready->Result.Shown, ready->Display, ready->Result.WholeSize);
            plDestHint->setText(PreviewInfoLine(ready->Result));
            // A narrow window cuts the line short; its tooltip holds it whole.
            plDestHint->setToolTip(plDestHint->text());
          } else {
            // Nothing built: the view keeps its picture, described with the temporary file
            // that the last preview of this format left.
            const QSize whole = DesEnView->WholeSize();
            plDestHint->setText(PictureInfoLine(DesEnView->Shown().Params, whole.width(),
                                                whole.height(), FileSizeOf(tempPath)));
            plDestHint->setToolTip(plDestHint->text());
          }
          emit DestinationReady();
        };
      },
      kPreviewWaitMs);
}

void TPreviewPane::CancelDestination() {
  DestinationRequests->Cancel();
  // The view is about to show something else (the run's picture), which may be let go later.
  NotIdle();
}

bool TPreviewPane::Busy() const { return SourceRequests->Busy() || DestinationRequests->Busy(); }

void TPreviewPane::BusyChanged() { BusyCursor.Set(Busy()); }
