#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TfrmAbout;
}
class QLabel;
class QUrl;

// The about box: the band picture (AppDir "Logo.bmp", empty when missing), the version, the
// notice line, and the links to the home page and to the support address. Fixed, with only a
// close box; created for one showing.
class TfrmAbout : public QDialog {
  Q_OBJECT

 public:
  TfrmAbout(const QString& appDir, QWidget* parent = nullptr);
  ~TfrmAbout() override;

  static const QString kHomePage;
  static const QString kSupportAddress;

  QLabel* ImageLeft() const;
  QLabel* LabelVer() const;

 signals:
  // A link label asked for an address to be opened (it is opened with the system's handler).
  void LinkOpened(const QUrl& url);

 private:
  std::unique_ptr<Ui::TfrmAbout> UiForm;
};
