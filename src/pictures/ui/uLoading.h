#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TfrmLoading;
}
class QLabel;
class QPushButton;
class TGradientProgressBar;

// The loading dialog: shown, not modal and on top, while pictures are added to the list, with
// the status line lbStat, the progress bar ProgBar and the button "&Abort". Created once at
// start-up and hidden between loads.
class TfrmLoading : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmLoading(QWidget* parent = nullptr);
  ~TfrmLoading() override;

  // Set by "&Abort", cleared each time the dialog is shown; the load tests it before each path.
  bool AbortLoad = false;

  QLabel* lbStat() const;
  TGradientProgressBar* ProgBar() const;
  QPushButton* btnAbort() const;

 signals:
  // "&Abort" was pressed.
  void AbortRequested();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::unique_ptr<Ui::TfrmLoading> UiForm;
};
