/*
 * Builds the preview pane: a coloured strip holding the tab bar tbPic, over a stacked widget
 * plView whose two pages each hold a picture view above a caption label. Callers switch pages
 * through plView using the Page enum. ShowPlaceholders resets both views from picture files in the
 * application's Data folder. ShowSource loads one picture file into the source view and describes
 * it in the source caption. Read failures are caught, so neither method changes a view or caption
 * it could not fill.
 */
#include "app/PreviewPane.h"

#include <QFileInfo>
#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <exception>

#include "imaging/PictureIO.h"
#include "util/uFunction.h"
#include "util/ui/WindowLook.h"
#include "viewing/PictureInfo.h"
#include "viewing/ScreenRead.h"
#include "viewing/ui/PictureView.h"

namespace {

// The same texts serve as the views' tooltips, the captions' starting text and the captions
// restored by ShowPlaceholders.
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

  plSourceHint = new QLabel(kSourceCaption);
  plSourceHint->setObjectName(QStringLiteral("plSourceHint"));
  plSourceHint->setFrameShape(QFrame::Panel);
  plSourceHint->setFrameShadow(QFrame::Sunken);
  plDestHint = new QLabel(kDestinationCaption);
  plDestHint->setObjectName(QStringLiteral("plDestHint"));
  plDestHint->setAutoFillBackground(true);
  plDestHint->setStyleSheet(QStringLiteral(
      "QLabel { color: white; font-weight: bold; background: rgb(126, 167, 228); }"));
  // Both captions share the same height, centring and mouse-selectable text, so a picture
  // description can be copied.
  for (QLabel* hint : {plSourceHint, plDestHint}) {
    hint->setAlignment(Qt::AlignCenter);
    hint->setFixedHeight(18);
    hint->setTextInteractionFlags(Qt::TextSelectableByMouse);
  }

  plView = new QStackedWidget(this);
  plView->setObjectName(QStringLiteral("plView"));
  // The order of adding is what gives kSourcePage index 0 and kDestinationPage index 1.
  plView->addWidget(MakePage(QStringLiteral("spSource"), SrcEnView, plSourceHint));
  plView->addWidget(MakePage(QStringLiteral("spDestination"), DesEnView, plDestHint));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(tabStrip);
  layout->addWidget(plView, 1);
}

void TPreviewPane::ShowPlaceholders(const QString& appDir) {
  // Caption holds a reference to the file-scope constants, which outlive this call.
  const struct {
    TPictureView* View;
    QLabel* Hint;
    const char* File;
    const QString& Caption;
  } views[] = {{SrcEnView, plSourceHint, "Data/source.bmp", kSourceCaption},
               {DesEnView, plDestHint, "Data/destination.bmp", kDestinationCaption}};
  for (const auto& v : views) {
    // appDir is prefixed as is, so it must end in a separator. For example, "C:/App/" gives
    // "C:/App/Data/source.bmp".
    const QString path = appDir + QLatin1String(v.File);
    if (QFileInfo::exists(path)) {
      try {
        v.View->SetPicture(ReadPicture(path).Image);
      } catch (const std::exception&) {
        // A damaged placeholder leaves the view as it was.
      }
    }
    // The view is repainted and its caption restored even when the file was missing or unreadable.
    v.View->update();
    v.Hint->setText(v.Caption);
  }
}

void TPreviewPane::ShowSource(const QString& path) {
  // Paths that are not existing files, or whose extension the reader does not accept, are ignored
  // before any read is attempted.
  if (!QFileInfo(path).isFile() || !CanReadExtension(path)) return;
  try {
    const Picture picture = ReadPicture(path, ScreenReadOptions);
    SrcEnView->SetPicture(picture.Image);
    // The description gives the file's own size, also when it was decoded reduced.
    const int w = picture.Params.Width > 0 ? picture.Params.Width : picture.Width();
    const int h = picture.Params.Height > 0 ? picture.Params.Height : picture.Height();
    plSourceHint->setText(PictureInfoLine(picture.Params, w, h, FileSizeOf(path)));
  } catch (const std::exception&) {
    // A picture that cannot be read leaves the view and its caption as they were.
  }
}
