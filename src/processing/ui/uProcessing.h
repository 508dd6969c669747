#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TfrmProcess;
}
class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class TGradientProgressBar;

// The progress dialog of a run: the percentage done on a gradient bar, the buttons "&Hide"
// and "&Abort", and the details box that ">> &Details" opens. Created once at start-up, shown
// (not modal, on top of the other windows) by the run and hidden at its end. Whether the
// details box is open is kept from run to run; its lines too, until the run empties it.
class TfrmProcess : public QDialog {
  Q_OBJECT

 public:
  // The dialog's outer height (title bar and frame included) with the details box closed and
  // open.
  static constexpr int kCollapsedHeight = 103;
  static constexpr int kExpandedHeight = 300;

  explicit TfrmProcess(QWidget* parent = nullptr);
  ~TfrmProcess() override;

  TGradientProgressBar* ProgBar() const;
  QPushButton* btnOK() const;
  QPushButton* btnAbort() const;
  QPushButton* btnDetails() const;
  QGroupBox* gbDetails() const;
  QPlainTextEdit* mDetails() const;

  // The run's side: the percentage (0..100), the details box's lines.
  void SetPercent(int percent);
  void AddDetailsLine(const QString& line);
  int DetailsLineCount() const { return Lines; }
  void ClearDetails();
  // Paints the details box now when it is on the screen.
  void RepaintDetails();
  // Shows the dialog with its details lines open (the last run's, after the run).
  void ShowDetails();

  // "&Hide": the dialog goes, the run goes on writing its details.
  void btnOKClick();
  // "&Abort": asks the run to stop before its next picture (AbortRequested), then hides.
  void btnAbortClick();
  // ">> &Details" / "&Details <<": opens or closes the details box.
  void btnDetailsClick();

 signals:
  // "&Abort" was pressed.
  void AbortRequested();

 protected:
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // The details button's caption and the dialog's height for the details box's state.
  void FormShow();
  // Makes the outer height the one of the state, once the frame's height is known.
  void FitOuterHeight();

  std::unique_ptr<Ui::TfrmProcess> UiForm;
  int Lines = 0;
};
