/*
 * Sets up the output page from its designer form and wires its local reactions. These are the
 * format's encoder page in pcQuality, the WebP quality enabling, the two-way agreement between the
 * metadata list and the hidden Remove EXIF box, the folder browse dialog and the transparency
 * colour dialog. Control values reach settings through the binding table elsewhere; this page only
 * keeps controls consistent with one another.
 */
#include "app/OutputPage.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QSignalBlocker>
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

  // The preview follows the controls through the binding table; the page keeps the format's
  // page, the enabling and the dialogs.
  connect(UiForm->cbOutputFormat, &QComboBox::currentIndexChanged, this,
          &TOutputPage::FollowFormat);
  // Lossless WebP has no quality to choose.
  connect(UiForm->cbWebP_Lossless, &QCheckBox::toggled, this, &TOutputPage::cbWebP_LosslessChange);
  // The metadata list and the hidden "Remove EXIF" switch behind it say the same.
  connect(UiForm->cbMetaRemove, &QComboBox::currentIndexChanged, this,
          &TOutputPage::cbMetaRemoveChange);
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
QComboBox* TOutputPage::cbMetaRemove() const { return UiForm->cbMetaRemove; }
QLineEdit* TOutputPage::edtMetaAuthor() const { return UiForm->edtMetaAuthor; }
QLineEdit* TOutputPage::edtMetaCopyright() const { return UiForm->edtMetaCopyright; }
TColorSwatch* TOutputPage::shFlattenColor() const { return UiForm->shFlattenColor; }

void TOutputPage::FollowMetadata() {
  // Both blockers stop the two controls from re-triggering each other while they are brought into
  // agreement.
  const QSignalBlocker quietList(UiForm->cbMetaRemove);
  const QSignalBlocker quietBox(UiForm->cbRemoveExif);
  // A checked Remove EXIF box wins and moves the list to RemoveAll. The box is then set from the
  // list, so an unchecked box takes whatever the list says.
  if (UiForm->cbRemoveExif->isChecked())
    UiForm->cbMetaRemove->setCurrentIndex(MetaRemove::RemoveAll);
  UiForm->cbRemoveExif->setChecked(UiForm->cbMetaRemove->currentIndex() == MetaRemove::RemoveAll);
}

void TOutputPage::cbMetaRemoveChange() {
  // Only the box is blocked: the list's own change is what called this, and the box must not loop
  // back into it.
  const QSignalBlocker quiet(UiForm->cbRemoveExif);
  UiForm->cbRemoveExif->setChecked(UiForm->cbMetaRemove->currentIndex() == MetaRemove::RemoveAll);
}

void TOutputPage::FollowFormat() {
  // Refreshes the WebP quality enabling as well, so a format switch always leaves the lossless
  // rule in force.
  cbWebP_LosslessChange();
  const int format = UiForm->cbOutputFormat->currentIndex();
  // An index outside pcQuality, such as -1 when no format is selected, shows page 0.
  UiForm->pcQuality->setCurrentIndex(format >= 0 && format < UiForm->pcQuality->count() ? format
                                                                                        : 0);
}

void TOutputPage::cbWebP_LosslessChange() {
  // The WebP quality label and list are enabled only when lossless is off.
  const bool lossy = !UiForm->cbWebP_Lossless->isChecked();
  UiForm->lbWebP_Quality->setEnabled(lossy);
  UiForm->cbWebP_Quality->setEnabled(lossy);
}

void TOutputPage::shFlattenColorMouseDown() {
  UiForm->shFlattenColor->ChooseColor(QStringLiteral("Colour of the transparent areas"));
}

void TOutputPage::edtOutputFolderBrowse() {
  QFileDialog dialog(this, QStringLiteral("Select destination folder:"),
                     UiForm->edtOutputFolder->text());
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  // A cancelled dialog or an empty selection leaves the folder text unchanged.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  // The chosen folder is stored with native separators and a trailing backslash appended by
  // WithTrailingBackslash.
  UiForm->edtOutputFolder->setText(
      WithTrailingBackslash(QDir::toNativeSeparators(dialog.selectedFiles().first())));
}
