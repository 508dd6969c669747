#pragma once

#include <QDialog>
#include <memory>

#include "processing/run/BatchHost.h"

namespace Ui {
class TfrmReplace;
}
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class TFitPictureBox;
class TPathStrip;

// The question the run asks when an output file exists already: the existing file ("Replace
// file") beside the picture in hand ("With file"), each scaled to fit with its path above it,
// the new name to write under instead, and six answers. Created once at start-up and shown
// modally by the run, on top of the other windows.
//
// When the existing file belongs to the run (its own source, another listed picture, or a file
// the run wrote for an earlier picture), a warning says so and that Replace All does not cover
// it; the keyboard's first button is then Skip rather than Replace. A typed new name that names
// an existing file is written over only after the user has said yes to that too.
class TfrmReplace : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmReplace(QWidget* parent = nullptr);
  ~TfrmReplace() override;

  // The answer. Showing the dialog sets Skip, so that closing it by its title bar skips.
  ::ReplaceChoice ReplaceChoice = ::ReplaceChoice::Skip;

  // Fills the dialog for a question: the existing file's picture (read off the window thread),
  // a copy of the picture in hand, the two paths, the proposed new name and the warning.
  void Fill(const ReplaceQuestion& question);
  // Fills the dialog, shows it modally and returns the answer with the new name as typed.
  // The pictures are let go of afterwards.
  ReplaceAnswer Ask(const ReplaceQuestion& question);

  TPathStrip* plReplaceName() const;
  TPathStrip* plWithName() const;
  TFitPictureBox* ImgOri() const;
  TFitPictureBox* ImgDes() const;
  QLineEdit* edtNewName() const;
  QFrame* plSourceWarning() const;
  QLabel* lbSourceWarning() const;
  QPushButton* btnReplace() const;
  QPushButton* btnReplaceAll() const;
  QPushButton* btnSkip() const;
  QPushButton* btnSkipAll() const;
  QPushButton* btnCancel() const;
  QPushButton* btnRename() const;

  void btnReplaceClick();
  void btnReplaceAllClick();
  void btnSkipClick();
  void btnSkipAllClick();
  void btnCancelClick();
  // Renames to the typed name; when that names an existing file, asks first.
  void btnRenameClick();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Answer(::ReplaceChoice choice);
  void ClearPictures();

  std::unique_ptr<Ui::TfrmReplace> UiForm;
  QString ExistingPath;
  bool AskedAboutRunFile = false;
};
