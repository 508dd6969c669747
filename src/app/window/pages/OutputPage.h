#pragma once

#include <memory>

#include "app/window/pages/OptionPage.h"

namespace Ui {
class TOutputPage;
}
class QComboBox;
class QLineEdit;
class QStackedWidget;
class TColorSwatch;
class TPathEdit;

// Option page 4 (spOutput), two tabs of tcOutput. "Main output": the output format with its
// encoder options (one page of pcQuality per format, in the order of the format list), the
// destination folder, the extension's letter case, the colour that transparency becomes in a
// format without it, the quality and file time switches, and the metadata: what is kept, and
// the author and copyright stamped. "Extra sizes": a table of the four extra sizes, a row each
// (cbExtraN on/off, seExtraNWidth x seExtraNHeight, cbExtraNFit, cbExtraNFormat, seExtraNOption
// with what it means for the format beside it, edtExtraNSuffix, edtExtraNFolder), and
// cbPreviewOutput, the output the destination preview shows.
//
// The metadata choice shows two fields as one list of three: "MetaRemove" (cbMetaRemove) and
// the older "RemoveExif" (cbRemoveExif, a check box kept hidden), which means "Remove all"
// whatever the list says. Choosing in the list sets the check box to match.
class TOutputPage : public TOptionPage {
  Q_OBJECT

 public:
  explicit TOutputPage(QWidget* parent = nullptr);
  ~TOutputPage() override;

  QComboBox* cbOutputFormat() const;
  QStackedWidget* pcQuality() const;
  TPathEdit* edtOutputFolder() const;
  QComboBox* cbChangeCase() const;
  QCheckBox* cbKeepQuality() const;
  QCheckBox* cbRemoveExif() const;
  QCheckBox* cbKeepDateTime() const;
  QComboBox* cbMetaRemove() const;
  QLineEdit* edtMetaAuthor() const;
  QLineEdit* edtMetaCopyright() const;
  TColorSwatch* shFlattenColor() const;

  // The output the destination preview shows: 0 the main output, N extra size N.
  int PreviewOutput() const;
  // Each extra size's row enabled as its switch is, the option's meaning beside it, and the
  // preview's list offering the sizes that are on (the main output when the one shown is
  // switched off). Runs after every change of the table and after settings are loaded.
  void FollowExtraSizes();

  // The format's page of pcQuality. A format with nothing selected is written as JPG and shows
  // the JPG page.
  void FollowFormat();
  // The metadata list and the hidden "RemoveExif" check box brought into line after settings
  // are loaded: "RemoveExif" on shows "Remove all", and "Remove all" checks it. (A list with
  // nothing selected keeps all, as the run reads it.)
  void FollowMetadata();
  // The user's choice in the metadata list: "RemoveExif" on for "Remove all" only, then the
  // destination preview.
  void cbMetaRemoveChange();
  // The WebP quality list is enabled only for lossy WebP.
  void cbWebP_LosslessChange();
  // The JPEG XL quality list likewise.
  void cbJXL_LosslessChange();
  // The transparency colour's swatch: the colour dialog (the binding refreshes the preview).
  void shFlattenColorMouseDown();
  // The destination folder's browse button: the folder dialog "Select destination folder:".
  void edtOutputFolderBrowse();

 private:
  // Builds the extra sizes' table on its tab.
  void MakeExtraSizesTable();

  std::unique_ptr<Ui::TOutputPage> UiForm;
  QComboBox* cbPreviewOutput = nullptr;
};
