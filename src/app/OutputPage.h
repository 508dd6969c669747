#pragma once

#include <memory>

#include "app/OptionPage.h"

namespace Ui {
class TOutputPage;
}
class QComboBox;
class QStackedWidget;
class TColorSwatch;
class TPathEdit;

// Option page 4 (spOutput): the output format with its encoder options (one page of pcQuality
// per format, in the order of the format list), the destination folder, the extension's
// letter case, the colour that transparency becomes in a format without it, and the quality,
// EXIF and file time switches.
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
  TColorSwatch* shFlattenColor() const;

  // The format's page of pcQuality, then the destination preview at once.
  void cbOutputFormatChange();
  // The format's page alone (after settings are loaded). A format with nothing selected is
  // written as JPG and shows the JPG page.
  void FollowFormat();
  // The WebP quality list is enabled only for lossy WebP.
  void cbWebP_LosslessChange();
  // The transparency colour's swatch: the colour dialog, then the destination preview.
  void shFlattenColorMouseDown();
  // The destination folder's browse button: the folder dialog "Select destination folder:".
  void edtOutputFolderBrowse();

 private:
  std::unique_ptr<Ui::TOutputPage> UiForm;
};
