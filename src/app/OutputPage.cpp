#include "app/OutputPage.h"

#include <QFileDialog>
#include <QStackedWidget>

#include "settings/JobChoices.h"
#include "settings/JobSettings.h"
#include "ui_OutputPage.h"
#include "util/PathText.h"
#include "watermark/ui/ColorSwatch.h"

TOutputPage::TOutputPage(QWidget* parent)
    : TOptionPage(parent), UiForm(std::make_unique<Ui::TOutputPage>()) {
  UiForm->setupUi(this);
  // One options page per output format, in the format list's order: a format added to the
  // list needs its page in the form.
  if (UiForm->pcQuality->count() != int(FieldOf(JobField::OutputFormat).Items.size()))
    qFatal("pcQuality has %d pages for %d output formats", UiForm->pcQuality->count(),
           int(FieldOf(JobField::OutputFormat).Items.size()));
  UiForm->edtOutputFolder->SetBrowseHint(QStringLiteral("Choose the destination folder"),
                                         QStringLiteral("select-folder"));

  connect(UiForm->cbOutputFormat, &QComboBox::currentIndexChanged, this,
          &TOutputPage::cbOutputFormatChange);
  for (int i = 0; i < UiForm->pcQuality->count(); ++i) {
    for (QComboBox* list : UiForm->pcQuality->widget(i)->findChildren<QComboBox*>())
      connect(list, &QComboBox::currentIndexChanged, this,
              [this] { emit DestinationAffected(DestinationRefresh::Update); });
    for (QCheckBox* box : UiForm->pcQuality->widget(i)->findChildren<QCheckBox*>())
      connect(box, &QCheckBox::toggled, this,
              [this] { emit DestinationAffected(DestinationRefresh::Update); });
  }
  // Lossless WebP has no quality to choose.
  connect(UiForm->cbWebP_Lossless, &QCheckBox::toggled, this, &TOutputPage::cbWebP_LosslessChange);
  // Keeping the source's own quality changes what the preview shows.
  connect(UiForm->cbKeepQuality, &QCheckBox::toggled, this,
          [this] { emit DestinationAffected(DestinationRefresh::Update); });
  // So does removing the metadata (the watermark's EXIF macros, colours of a profile).
  connect(UiForm->cbRemoveExif, &QCheckBox::toggled, this,
          [this] { emit DestinationAffected(DestinationRefresh::Update); });
  connect(UiForm->edtOutputFolder, &TPathEdit::Browse, this, &TOutputPage::edtOutputFolderBrowse);
  connect(UiForm->shFlattenColor, &TColorSwatch::Pressed, this,
          &TOutputPage::shFlattenColorMouseDown);
}

TOutputPage::~TOutputPage() = default;

QComboBox* TOutputPage::cbOutputFormat() const { return UiForm->cbOutputFormat; }
QStackedWidget* TOutputPage::pcQuality() const { return UiForm->pcQuality; }
TPathEdit* TOutputPage::edtOutputFolder() const { return UiForm->edtOutputFolder; }
QComboBox* TOutputPage::cbChangeCase() const { return UiForm->cbChangeCase; }
QCheckBox* TOutputPage::cbKeepQuality() const { return UiForm->cbKeepQuality; }
QCheckBox* TOutputPage::cbRemoveExif() const { return UiForm->cbRemoveExif; }
QCheckBox* TOutputPage::cbKeepDateTime() const { return UiForm->cbKeepDateTime; }
TColorSwatch* TOutputPage::shFlattenColor() const { return UiForm->shFlattenColor; }

void TOutputPage::FollowFormat() {
  cbWebP_LosslessChange();
  const int format = UiForm->cbOutputFormat->currentIndex();
  UiForm->pcQuality->setCurrentIndex(format >= 0 && format < UiForm->pcQuality->count() ? format
                                                                                        : 0);
}

void TOutputPage::cbWebP_LosslessChange() {
  const bool lossy = !UiForm->cbWebP_Lossless->isChecked();
  UiForm->lbWebP_Quality->setEnabled(lossy);
  UiForm->cbWebP_Quality->setEnabled(lossy);
}

void TOutputPage::cbOutputFormatChange() {
  FollowFormat();
  emit DestinationAffected(DestinationRefresh::Always);
}

void TOutputPage::shFlattenColorMouseDown() {
  if (UiForm->shFlattenColor->ChooseColor(QStringLiteral("Colour of the transparent areas")))
    emit DestinationAffected(DestinationRefresh::Update);
}

void TOutputPage::edtOutputFolderBrowse() {
  QFileDialog dialog(this, QStringLiteral("Select destination folder:"),
                     UiForm->edtOutputFolder->text());
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  UiForm->edtOutputFolder->setText(
      WithTrailingBackslash(QDir::toNativeSeparators(dialog.selectedFiles().first())));
}
