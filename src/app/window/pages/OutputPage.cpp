/*
 * Builds the Output page from its form, adds a generated table of extra output sizes, and keeps
 * the page's own reactions: which quality page a format shows, which quality controls lossless
 * disables, the metadata list and its hidden switch kept in step, and the folder and colour
 * dialogs. The extra-size controls get object names, which the binding and FollowExtraSizes use to
 * find them. The page itself only enables each row, labels each row's option and rebuilds the list
 * of outputs the destination preview may show. FollowExtraSizes rereads the controls by name each
 * time, so the table must exist before it first runs. The accessors hand out controls that stay
 * owned by the page's private form.
 */
#include "app/window/pages/OutputPage.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QStackedWidget>

#include "app/window/pages/EatenMacroHint.h"
#include "processing/work/ExtraOutputs.h"
#include "settings/JobChoices.h"
#include "settings/JobSettings.h"
#include "ui_OutputPage.h"
#include "util/PathText.h"
#include "util/ui/SpinEdit.h"
#include "watermark/ui/ColorSwatch.h"

TOutputPage::TOutputPage(QWidget* parent)
    : TOptionPage(parent), UiForm(std::make_unique<Ui::TOutputPage>()) {
  UiForm->setupUi(this);
  WatchForEatenMacros(UiForm->edtMetaAuthor);
  WatchForEatenMacros(UiForm->edtMetaCopyright);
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
  // Lossless JPEG XL likewise has no quality; both lossless handlers also run from FollowFormat,
  // so a change of format reapplies their enabling.
  connect(UiForm->cbJXL_Lossless, &QCheckBox::toggled, this, &TOutputPage::cbJXL_LosslessChange);
  // The metadata list and the hidden "Remove EXIF" switch behind it say the same.
  connect(UiForm->cbMetaRemove, &QComboBox::currentIndexChanged, this,
          &TOutputPage::cbMetaRemoveChange);
  // Browsing opens a folder dialog that writes its choice back into the field.
  connect(UiForm->edtOutputFolder, &TPathEdit::Browse, this, &TOutputPage::edtOutputFolderBrowse);
  // A press on the swatch opens the colour choice for the transparent areas.
  connect(UiForm->shFlattenColor, &TColorSwatch::Pressed, this,
          &TOutputPage::shFlattenColorMouseDown);
  // Names for a screen reader where no label names the control.
  UiForm->shFlattenColor->setAccessibleName(QStringLiteral("Transparency"));
  UiForm->tcOutput->setAccessibleName(QStringLiteral("Output"));
  // Built in the constructor, after setupUi has made tsExtraSizes, so every extra-size control
  // exists as soon as the page does.
  MakeExtraSizesTable();
}

// Lays a grid on tsExtraSizes: row 0 holds the headings, rows 1 to kExtraOutputCount hold one
// extra output each across ten columns, then a row with the preview choice, and below it an empty
// row that takes the spare height.
void TOutputPage::MakeExtraSizesTable() {
  auto* grid = new QGridLayout(UiForm->tsExtraSizes);
  grid->setContentsMargins(8, 5, 8, 2);
  grid->setHorizontalSpacing(5);
  grid->setVerticalSpacing(2);
  // Column 6 holds the label that spells out the option, so its heading is empty; each row list
  // below uses the same column order.
  const QStringList headings = {QStringLiteral("Size"),
                                QStringLiteral("Width"),
                                QStringLiteral("Height"),
                                QStringLiteral("Fit"),
                                QStringLiteral("Format"),
                                QStringLiteral("Option"),
                                QString(),
                                QStringLiteral("Max KB"),
                                QStringLiteral("Suffix"),
                                QStringLiteral("Sub-folder")};
  for (int column = 0; column < headings.size(); ++column) {
    auto* heading = new QLabel(headings[column], UiForm->tsExtraSizes);
    // The name and folder columns take the width that is left; their headings do not widen
    // the page.
    if (column >= 8) heading->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    grid->addWidget(heading, 0, column);
  }
  // For example, name("cbExtra%1", 2) gives "cbExtra2"; FollowExtraSizes looks these names up with
  // findChild, so a renamed control there fails at the lookup.
  const auto name = [](const char* pattern, int n) { return QString::fromLatin1(pattern).arg(n); };
  // Rows count from 1, so the size number, the grid row and the %1 in each name are the same.
  for (int n = 1; n <= kExtraOutputCount; ++n) {
    // The controls take their items and ranges from the field table through the binding.
    auto* on = new QCheckBox(QString::number(n), UiForm->tsExtraSizes);
    on->setObjectName(name("cbExtra%1", n));
    on->setToolTip(QStringLiteral("Write this size of every picture too"));
    auto* width = new TSpinEdit(UiForm->tsExtraSizes);
    width->setObjectName(name("seExtra%1Width", n));
    width->setToolTip(QStringLiteral("The width of the box the picture is brought to (pixels)"));
    auto* height = new TSpinEdit(UiForm->tsExtraSizes);
    height->setObjectName(name("seExtra%1Height", n));
    height->setToolTip(QStringLiteral("The height of the box the picture is brought to (pixels)"));
    auto* fit = new QComboBox(UiForm->tsExtraSizes);
    fit->setObjectName(name("cbExtra%1Fit", n));
    fit->setToolTip(QStringLiteral(
        "How the picture meets the box: fitted inside it, filled and cropped (with the focus of "
        "the Resize page), or fitted and padded to its size"));
    auto* format = new QComboBox(UiForm->tsExtraSizes);
    format->setObjectName(name("cbExtra%1Format", n));
    format->setToolTip(QStringLiteral("The format of this size"));
    auto* option = new TSpinEdit(UiForm->tsExtraSizes);
    option->setObjectName(name("seExtra%1Option", n));
    option->setToolTip(QStringLiteral(
        "The format's option as its list on the main output counts it, from 0: the JPEG, WebP, "
        "AVIF or JPEG XL quality, the PNG level, the TIFF compression, the colours of the "
        "others"));
    // Filled by FollowExtraSizes with the text of the chosen option, or "(ignored)".
    auto* meaning = new QLabel(UiForm->tsExtraSizes);
    meaning->setObjectName(name("lbExtra%1Option", n));
    meaning->setMinimumWidth(30);
    auto* maxKb = new TSpinEdit(UiForm->tsExtraSizes);
    maxKb->setObjectName(name("seExtra%1MaxKB", n));
    // Room for five digits and the arrows, so that the suffix and folder keep theirs.
    maxKb->setMaximumWidth(maxKb->fontMetrics().horizontalAdvance(QStringLiteral("99999")) + 28);
    maxKb->setToolTip(QStringLiteral(
        "Keep each file of this size under so many KB, at the highest quality that fits (0: no "
        "limit)"));
    auto* suffix = new QLineEdit(UiForm->tsExtraSizes);
    suffix->setObjectName(name("edtExtra%1Suffix", n));
    suffix->setToolTip(QStringLiteral("Put after the name of this size's files, e.g. _thumb"));
    auto* folder = new QLineEdit(UiForm->tsExtraSizes);
    folder->setObjectName(name("edtExtra%1Folder", n));
    folder->setToolTip(QStringLiteral(
        "The sub-folder of the destination for this size, e.g. thumbs (empty: the destination)"));
    // The sizes and the limit are typed: without arrows the row keeps within the window's
    // width, and the suffix and folder keep their room.
    for (TSpinEdit* typed : {width, height, maxKb})
      typed->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // Must keep the headings' order: the accessible names below pair each cell with the heading in
    // its column.
    const QList<QWidget*> row{on,     width,   height, fit,    format,
                              option, meaning, maxKb,  suffix, folder};
    for (int column = 0; column < row.size(); ++column) grid->addWidget(row[column], n, column);
    // Only the changes that alter a row's enabling, its option text or its caption in the preview
    // list rerun FollowExtraSizes; fit, max KB, suffix and folder affect none of these.
    connect(on, &QCheckBox::toggled, this, &TOutputPage::FollowExtraSizes);
    connect(format, &QComboBox::currentIndexChanged, this, &TOutputPage::FollowExtraSizes);
    connect(option, &QSpinBox::valueChanged, this, &TOutputPage::FollowExtraSizes);
    connect(width, &QSpinBox::valueChanged, this, &TOutputPage::FollowExtraSizes);
    connect(height, &QSpinBox::valueChanged, this, &TOutputPage::FollowExtraSizes);
  }
  // Suffix and folder share the leftover width 2 to 3.
  grid->setColumnStretch(8, 2);
  grid->setColumnStretch(9, 3);
  // Each control of the table is named for a screen reader by its row and column heading
  // ("Size 2: Width").
  for (int n = 1; n < grid->rowCount(); ++n)
    for (int column = 0; column < grid->columnCount(); ++column) {
      // rowCount is read before the preview row is added, so this covers just the heading row's
      // data rows; itemAtPosition gives null for an empty cell, hence the checks.
      QLayoutItem* cell = grid->itemAtPosition(n, column);
      QLayoutItem* head = grid->itemAtPosition(0, column);
      auto* heading = head ? qobject_cast<QLabel*>(head->widget()) : nullptr;
      // A name already set is kept; '&' is stripped so a mnemonic marker does not reach the spoken
      // name.
      if (cell && cell->widget() && heading && cell->widget()->accessibleName().isEmpty())
        cell->widget()->setAccessibleName(
            QStringLiteral("Size %1: %2").arg(n).arg(heading->text().remove(QLatin1Char('&'))));
    }

  auto* previewRow = new QHBoxLayout;
  auto* previewLabel =
      new QLabel(QStringLiteral("Destination pre&view shows:"), UiForm->tsExtraSizes);
  cbPreviewOutput = new QComboBox(UiForm->tsExtraSizes);
  cbPreviewOutput->setObjectName(QStringLiteral("cbPreviewOutput"));
  cbPreviewOutput->setToolTip(QStringLiteral("Which output the destination preview shows"));
  cbPreviewOutput->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  previewLabel->setBuddy(cbPreviewOutput);
  previewRow->addWidget(previewLabel);
  previewRow->addWidget(cbPreviewOutput);
  previewRow->addStretch(1);
  // The preview row spans all ten columns below the last size; the row after it stretches so the
  // table stays at the top.
  grid->addLayout(previewRow, kExtraOutputCount + 1, 0, 1, 10);
  grid->setRowStretch(kExtraOutputCount + 2, 1);
  // Showing another output changes the destination picture whichever page is shown.
  connect(cbPreviewOutput, &QComboBox::activated, this,
          [this] { emit DestinationAffected(DestinationRefresh::Always); });
  // Run once now so that each row's enabling matches its check box, every option label has text
  // and the list holds at least "Main output".
  FollowExtraSizes();
}

// Each item's data is its output number, 0 for the main output and n for size n; with no current
// item the main output is assumed.
int TOutputPage::PreviewOutput() const {
  return cbPreviewOutput->currentIndex() < 0 ? 0 : cbPreviewOutput->currentData().toInt();
}

// Rebuilds the preview list from scratch, keeping the shown output if it is still enabled. For
// example, with size 2 shown and its box then unchecked, findData(2) gives -1 and the main output
// is chosen.
void TOutputPage::FollowExtraSizes() {
  const int shown = PreviewOutput();
  // No currentIndexChanged reaches any listener while the list passes through empty and partial
  // states.
  const QSignalBlocker quiet(cbPreviewOutput);
  cbPreviewOutput->clear();
  cbPreviewOutput->addItem(QStringLiteral("Main output"), 0);
  for (int n = 1; n <= kExtraOutputCount; ++n) {
    auto* on = findChild<QCheckBox*>(QStringLiteral("cbExtra%1").arg(n));
    auto* format = findChild<QComboBox*>(QStringLiteral("cbExtra%1Format").arg(n));
    auto* option = findChild<TSpinEdit*>(QStringLiteral("seExtra%1Option").arg(n));
    auto* meaning = findChild<QLabel*>(QStringLiteral("lbExtra%1Option").arg(n));
    const bool enabled = on->isChecked();
    // The capital letter after the number leaves out the row's own check box, "cbExtra1", and
    // keeps row 1 from matching "seExtra12Width", whose next character is a digit.
    for (QWidget* control : UiForm->tsExtraSizes->findChildren<QWidget*>(
             QRegularExpression(QStringLiteral("^(se|cb|lb|edt)Extra%1[A-Z]").arg(n))))
      control->setEnabled(enabled);
    // The label is kept current in a disabled row too, so it is right once the row is switched on.
    const QString text = FormatOptionText(format->currentIndex(), option->value());
    meaning->setText(text.isEmpty() ? QStringLiteral("(ignored)") : text);
    // Only enabled sizes are offered, captioned with their box, e.g. "Size 2 (800 x 600)".
    if (enabled)
      cbPreviewOutput->addItem(
          QStringLiteral("Size %1 (%2 x %3)")
              .arg(n)
              .arg(findChild<TSpinEdit*>(QStringLiteral("seExtra%1Width").arg(n))->value())
              .arg(findChild<TSpinEdit*>(QStringLiteral("seExtra%1Height").arg(n))->value()),
          n);
  }
  const int index = cbPreviewOutput->findData(shown);
  cbPreviewOutput->setCurrentIndex(index < 0 ? 0 : index);
}

// Defined here, where the form's type is complete, so the unique_ptr can delete it.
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

// Reconciles the list and the hidden switch after they are set from outside: a set switch forces
// RemoveAll, then the switch follows the list. With the switch on, the list becomes RemoveAll;
// with it off and the list at RemoveAll, the switch turns on. Both are blocked so no connection
// reacts to the adjustment.
void TOutputPage::FollowMetadata() {
  const QSignalBlocker quietList(UiForm->cbMetaRemove);
  const QSignalBlocker quietBox(UiForm->cbRemoveExif);
  if (UiForm->cbRemoveExif->isChecked())
    UiForm->cbMetaRemove->setCurrentIndex(MetaRemove::RemoveAll);
  UiForm->cbRemoveExif->setChecked(UiForm->cbMetaRemove->currentIndex() == MetaRemove::RemoveAll);
}

// One-way, from list to switch; blocking the switch keeps its toggled connections quiet.
void TOutputPage::cbMetaRemoveChange() {
  const QSignalBlocker quiet(UiForm->cbRemoveExif);
  UiForm->cbRemoveExif->setChecked(UiForm->cbMetaRemove->currentIndex() == MetaRemove::RemoveAll);
}

// An index outside the stacked pages, such as -1 for an empty list, shows page 0; the constructor
// has checked there is one page per format.
void TOutputPage::FollowFormat() {
  cbWebP_LosslessChange();
  cbJXL_LosslessChange();
  const int format = UiForm->cbOutputFormat->currentIndex();
  UiForm->pcQuality->setCurrentIndex(format >= 0 && format < UiForm->pcQuality->count() ? format
                                                                                        : 0);
}

void TOutputPage::cbWebP_LosslessChange() {
  const bool lossy = !UiForm->cbWebP_Lossless->isChecked();
  UiForm->lbWebP_Quality->setEnabled(lossy);
  UiForm->cbWebP_Quality->setEnabled(lossy);
}

void TOutputPage::cbJXL_LosslessChange() {
  const bool lossy = !UiForm->cbJXL_Lossless->isChecked();
  UiForm->lbJXL_Quality->setEnabled(lossy);
  UiForm->cbJXL_Quality->setEnabled(lossy);
}

void TOutputPage::shFlattenColorMouseDown() {
  UiForm->shFlattenColor->ChooseColor(QStringLiteral("Colour of the transparent areas"));
}

// Starts in the folder typed in the field; a cancelled dialog or an empty selection leaves the
// field unchanged, otherwise the choice is written with native separators through
// WithTrailingBackslash.
void TOutputPage::edtOutputFolderBrowse() {
  QFileDialog dialog(this, QStringLiteral("Select destination folder:"),
                     UiForm->edtOutputFolder->text());
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  UiForm->edtOutputFolder->setText(
      WithTrailingBackslash(QDir::toNativeSeparators(dialog.selectedFiles().first())));
}
