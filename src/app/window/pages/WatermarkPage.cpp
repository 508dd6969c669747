#include "app/window/pages/WatermarkPage.h"

#include <QFileInfo>
#include <QMenu>
#include <QTimer>

#include "app/window/pages/EatenMacroHint.h"
#include "app/window/pages/FontDlg.h"
#include "pictures/ui/OpenPicturesDialog.h"
#include "settings/JobChoices.h"
#include "ui_WatermarkPage.h"
#include "watermark/ImageWatermark.h"

namespace {

// How long typing in the logo's field must pause before the logo is checked: as long as the
// preview's own delay for typed fields (its third 400-ms tick).
constexpr int kLogoCheckDelayMs = 1000;

// The text's macro menu, in menu order; a separator follows the fourth item and the eighth.
struct MacroItem {
  const char* Name;
  const char* Caption;
  int Tag;
  const char* Macro;
};
constexpr MacroItem kTextMacros[] = {
    {"pmnToday", "The date today", 1, "{$DN}"},
    {"pmnuTimeNow", "The time now", 2, "{$TN}"},
    {"pmnuFilenameU", "FILENAME.EXT", 3, "{$FU}"},
    {"pmnuFilenameL", "filename.ext", 4, "{$FL}"},
    {"EXIFDateTime1", "EXIF DateTime", 5, "{$ED}"},
    {"EXIFCopyright1", "EXIF Copyright", 6, "{$EC}"},
    {"EXIFAperture1", "EXIF Aperture", 7, "{$EX}"},
    {"EXIFShutterSpeed1", "EXIF Shutter Speed", 8, "{$ES}"},
    {"EXIFTaken1", "Date and time taken", 9, "{$TAKEN}"},
    {"EXIFYear1", "Year taken", 10, "{$YEAR}"},
    {"EXIFMonth1", "Month taken", 11, "{$MONTH}"},
    {"EXIFDay1", "Day taken", 12, "{$DAY}"},
    {"EXIFHour1", "Hour taken", 13, "{$HOUR}"},
    {"EXIFMinute1", "Minute taken", 14, "{$MINUTE}"},
    {"EXIFSecond1", "Second taken", 15, "{$SECOND}"},
    {"EXIFCamera1", "Camera model", 16, "{$CAMERA}"},
    {"EXIFLens1", "Lens", 17, "{$LENS}"},
};

}  // namespace

TWatermarkPage::TWatermarkPage(QWidget* parent)
    : TStepPage(parent), UiForm(std::make_unique<Ui::TWatermarkPage>()) {
  UiForm->setupUi(this);
  WatchForEatenMacros(UiForm->edtWmText);
  SetUpStepBox(UiForm->cbAddWatermark);
  FontDlg = new TFontDlg(this);

  pMenuWmTxt = new QMenu(this);
  pMenuWmTxt->setObjectName(QStringLiteral("pMenuWmTxt"));
  for (const MacroItem& m : kTextMacros) {
    QAction* item = pMenuWmTxt->addAction(QString::fromUtf8(m.Caption));
    item->setObjectName(QLatin1String(m.Name));
    item->setData(m.Tag);
    connect(item, &QAction::triggered, this, [this, item] { pmnTodayClick(item); });
    if (m.Tag == 4 || m.Tag == 8) pMenuWmTxt->addSeparator();
  }
  UiForm->btnPopRename->setMenu(pMenuWmTxt);
  UiForm->feWmImage->SetBrowseHint(QStringLiteral("Choose the logo picture"),
                                   QStringLiteral("open-files"));

  // The preview follows the controls through the binding table; the page keeps the type's
  // page, the dialogs and the macro menu.
  connect(UiForm->cmWmType, &QComboBox::currentIndexChanged, this, &TWatermarkPage::FollowType);
  connect(UiForm->shBgColor, &TColorSwatch::Pressed, this, &TWatermarkPage::shBgColorMouseDown);
  connect(UiForm->btnWmFont, &QPushButton::clicked, this, &TWatermarkPage::btnWmFontClick);
  connect(UiForm->feWmImage, &TPathEdit::Browse, this, &TWatermarkPage::feWmImageBrowse);

  // The binding leaves the logo's field to the page (DestinationRefresh::Never).
  TimerWmImage = new QTimer(this);
  TimerWmImage->setObjectName(QStringLiteral("TimerWmImage"));
  TimerWmImage->setSingleShot(true);
  TimerWmImage->setInterval(kLogoCheckDelayMs);
  connect(TimerWmImage, &QTimer::timeout, this, &TWatermarkPage::TimerWmImageTimer);
  connect(UiForm->feWmImage, &QLineEdit::textChanged, this, &TWatermarkPage::feWmImageChange);
  // A line's height also while it is empty, so that the page does not move when it speaks.
  UiForm->lbWmImageCheck->setMinimumHeight(UiForm->lbWmImageCheck->fontMetrics().height());
  QPalette warning = UiForm->lbWmImageCheck->palette();
  warning.setColor(QPalette::WindowText, QColor(0xA0, 0x10, 0x10));
  UiForm->lbWmImageCheck->setPalette(warning);
}

TWatermarkPage::~TWatermarkPage() = default;

QCheckBox* TWatermarkPage::cbAddWatermark() const { return UiForm->cbAddWatermark; }
QComboBox* TWatermarkPage::cmWmType() const { return UiForm->cmWmType; }
QStackedWidget* TWatermarkPage::pcWM() const { return UiForm->pcWM; }
QLineEdit* TWatermarkPage::edtWmText() const { return UiForm->edtWmText; }
QToolButton* TWatermarkPage::btnPopRename() const { return UiForm->btnPopRename; }
QPushButton* TWatermarkPage::btnWmFont() const { return UiForm->btnWmFont; }
TPathEdit* TWatermarkPage::feWmImage() const { return UiForm->feWmImage; }
QCheckBox* TWatermarkPage::cbRemoveBg() const { return UiForm->cbRemoveBg; }
TColorSwatch* TWatermarkPage::shBgColor() const { return UiForm->shBgColor; }
QComboBox* TWatermarkPage::cbWmPosit() const { return UiForm->cbWmPosit; }
TSpinEdit* TWatermarkPage::seWmAngle() const { return UiForm->seWmAngle; }
TSpinEdit* TWatermarkPage::seWmTrans() const { return UiForm->seWmTrans; }
TSpinEdit* TWatermarkPage::seWmRelSize() const { return UiForm->seWmRelSize; }
QCheckBox* TWatermarkPage::cbWmAutoColor() const { return UiForm->cbWmAutoColor; }
QLabel* TWatermarkPage::lbWmImageCheck() const { return UiForm->lbWmImageCheck; }

void TWatermarkPage::FollowType() {
  // Any other index than the text (none selected too) stamps the logo, as the run does.
  const bool text = UiForm->cmWmType->currentIndex() == WatermarkType::Text;
  UiForm->pcWM->setCurrentWidget(text ? UiForm->tsWmText : UiForm->tsWmImage);
  UiForm->seWmAngle->setEnabled(text);
  UiForm->lbWmAngle->setEnabled(text);
}

void TWatermarkPage::pmnTodayClick(QAction* item) {
  if (!item) return;
  const int tag = item->data().toInt();
  QString macro = QString::fromUtf8(kTextMacros[0].Macro);
  for (const MacroItem& m : kTextMacros)
    if (m.Tag == tag) macro = QString::fromUtf8(m.Macro);
  UiForm->edtWmText->setText(UiForm->edtWmText->text() + macro);
}

void TWatermarkPage::btnWmFontClick() { FontDlg->Execute(); }

void TWatermarkPage::shBgColorMouseDown() {
  UiForm->shBgColor->ChooseColor(QStringLiteral("Background colour of the logo"));
}

void TWatermarkPage::feWmImageBrowse() {
  TOpenPicDlg dialog(this);
  dialog.setWindowTitle(QStringLiteral("Select the logo picture"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  QStringList filters{QStringLiteral("All files (*)")};
  for (const QString& f : TOpenPicDlg::NameFilters(TOpenPicDlg::kFilter))
    if (!f.startsWith(QStringLiteral("All Files"))) filters.append(f);
  dialog.setNameFilters(filters);
  const QFileInfo current(UiForm->feWmImage->text());
  if (current.dir().exists()) dialog.setDirectory(current.dir());
  if (current.isFile()) dialog.selectFile(current.fileName());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  UiForm->feWmImage->setText(QDir::toNativeSeparators(dialog.selectedFiles().first()));
}

void TWatermarkPage::feWmImageChange() {
  // The user's typing marks the field modified; a text set by the program (a browse, a load)
  // does not. While the window is being made (the change lock is held), the check waits too,
  // so that reading the logo's header stays out of the window's start.
  if (UiForm->feWmImage->isModified() || Lock().Held()) {
    TimerWmImage->start();
    return;
  }
  TimerWmImage->stop();
  TimerWmImageTimer();
}

void TWatermarkPage::TimerWmImageTimer() {
  const QString path = UiForm->feWmImage->text();
  const QString problem = LogoProblem(path);
  UiForm->lbWmImageCheck->setText(problem);
  UiForm->lbWmImageCheck->setToolTip(problem);
  if (Lock().Held() || !LogoUsable(path)) return;
  emit DestinationAffected(DestinationRefresh::Update);
}
