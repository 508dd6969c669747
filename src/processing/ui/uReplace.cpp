/*
 * Runs the modal question shown when an output file already exists. It shows the existing file
 * beside the picture in hand, a proposed new name, and a warning when the existing file belongs to
 * the run. Ask fills the dialog from a ReplaceQuestion, runs it with exec(), clears both pictures
 * and returns the stored ReplaceChoice with the name field's text. Each answer button stores its
 * choice and closes the dialog through Answer; showEvent first resets the choice to Skip, so any
 * other way of closing yields Skip. Rename answers only when RenamedOutputPath gives a target and,
 * if that target exists, the user agrees to write over it.
 */
#include "processing/ui/uReplace.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>

#include "imaging/PictureIO.h"
#include "imaging/ScreenRead.h"
#include "processing/work/OutputNaming.h"
#include "ui_uReplace.h"
#include "util/FileIdentity.h"
#include "util/PathText.h"
#include "util/ui/FitPictureBox.h"
#include "util/ui/PathStrip.h"
#include "util/ui/WindowLook.h"

namespace {

// What Replace does with a file of the run, as the run will really do it: into the Trash first
// when it keeps replaced files (undoing the run then puts it back), else written over for good.
struct RunFileWarning {
  // Kept is used when the run keeps replaced files, Lost when it does not.
  const char* Kept;
  const char* Lost;
};
// Appended after whichever warning is chosen.
const char kNotCovered[] =
    " Replace All does not cover this file; answered here, it skips this picture and replaces "
    "the other existing files.";
constexpr RunFileWarning kOwnSourceWarning{
    "The existing file is the source picture itself: Replace moves the original to the Trash "
    "and writes the new picture in its place; \"Undo Last Run\" puts the original back.",
    "The existing file is the source picture itself: Replace writes over the original, which "
    "is then lost."};
constexpr RunFileWarning kOtherSourceWarning{
    "The existing file is another picture of this run: Replace moves it to the Trash and "
    "writes this picture in its place; \"Undo Last Run\" puts it back.",
    "The existing file is another picture of this run: Replace writes over it, which is then "
    "lost."};
constexpr RunFileWarning kWrittenByRunWarning{
    "The existing file was written by this run for another picture: Replace moves that "
    "picture's result to the Trash and writes this picture in its place.",
    "The existing file was written by this run for another picture: Replace writes over that "
    "picture's result, which is then lost."};

// WrittenByRun is checked first. Otherwise the existing path is compared with the source path: the
// same file gives the own-source text, and a different file gives the other-picture text. The text
// is also built for ExistingFile::Other, but Fill hides the panel in that case.
QString WarningFor(const ReplaceQuestion& question) {
  const RunFileWarning& warning =
      question.Existing == ExistingFile::WrittenByRun          ? kWrittenByRunWarning
      : IsSameFile(question.ExistingPath, question.SourcePath) ? kOwnSourceWarning
                                                               : kOtherSourceWarning;
  // For example, when the question keeps replaced files and the existing file is the source
  // itself, the result is kOwnSourceWarning.Kept followed by kNotCovered.
  return QString::fromUtf8(question.KeepsReplaced ? warning.Kept : warning.Lost) +
         QString::fromUtf8(kNotCovered);
}

}  // namespace

TfrmReplace::TfrmReplace(QWidget* parent)
    : QDialog(parent, kFixedDialogFlags | Qt::WindowStaysOnTopHint),
      UiForm(std::make_unique<Ui::TfrmReplace>()) {
  UiForm->setupUi(this);
  setFont(TahomaFont(11));
  setModal(true);
  UiForm->imgArrow->setPixmap(ProgramPixmap(QStringLiteral("replace-arrow"), {16, 16}));
  UiForm->imgWarning->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32));
  // Lets eventFilter catch Enter in the name field before the default button does.
  UiForm->edtNewName->installEventFilter(this);
  connect(UiForm->btnReplace, &QPushButton::clicked, this, &TfrmReplace::btnReplaceClick);
  connect(UiForm->btnReplaceAll, &QPushButton::clicked, this, &TfrmReplace::btnReplaceAllClick);
  connect(UiForm->btnSkip, &QPushButton::clicked, this, &TfrmReplace::btnSkipClick);
  connect(UiForm->btnSkipAll, &QPushButton::clicked, this, &TfrmReplace::btnSkipAllClick);
  connect(UiForm->btnCancel, &QPushButton::clicked, this, &TfrmReplace::btnCancelClick);
  connect(UiForm->btnRename, &QPushButton::clicked, this, &TfrmReplace::btnRenameClick);
  // A blank name names no file: there is nothing to rename to.
  connect(UiForm->edtNewName, &QLineEdit::textChanged, this, [this](const QString& text) {
    UiForm->btnRename->setEnabled(!text.trimmed().isEmpty());
  });
}

TfrmReplace::~TfrmReplace() = default;

TPathStrip* TfrmReplace::plReplaceName() const { return UiForm->plReplaceName; }
TPathStrip* TfrmReplace::plWithName() const { return UiForm->plWithName; }
TFitPictureBox* TfrmReplace::ImgOri() const { return UiForm->ImgOri; }
TFitPictureBox* TfrmReplace::ImgDes() const { return UiForm->ImgDes; }
QLineEdit* TfrmReplace::edtNewName() const { return UiForm->edtNewName; }
QFrame* TfrmReplace::plSourceWarning() const { return UiForm->plSourceWarning; }
QLabel* TfrmReplace::lbSourceWarning() const { return UiForm->lbSourceWarning; }
QPushButton* TfrmReplace::btnReplace() const { return UiForm->btnReplace; }
QPushButton* TfrmReplace::btnReplaceAll() const { return UiForm->btnReplaceAll; }
QPushButton* TfrmReplace::btnSkip() const { return UiForm->btnSkip; }
QPushButton* TfrmReplace::btnSkipAll() const { return UiForm->btnSkipAll; }
QPushButton* TfrmReplace::btnCancel() const { return UiForm->btnCancel; }
QPushButton* TfrmReplace::btnRename() const { return UiForm->btnRename; }

void TfrmReplace::Fill(const ReplaceQuestion& question) {
  // Kept for btnRenameClick, which builds the rename target from it.
  ExistingPath = question.ExistingPath;
  UiForm->plReplaceName->SetPath(question.ExistingPath);
  // The path is captured by value, so reading the file does not depend on the question outliving
  // this call.
  UiForm->ImgOri->ShowFile([path = question.ExistingPath] {
    return ReadPicture(path, ScreenReadOptions).Image;  // a large JPEG decoded reduced
  });
  UiForm->plWithName->SetPath(question.SourcePath);
  // Without a working picture the box is cleared, so the previous question's picture is never left
  // showing.
  if (question.Working)
    UiForm->ImgDes->ShowImage(question.Working->Image);
  else
    UiForm->ImgDes->Clear();
  UiForm->edtNewName->setText(question.NewName);
  // Any kind other than Other counts as a file of the run. This sets the warning panel here and
  // the default button in showEvent, so Fill must run before the dialog is shown.
  AskedAboutRunFile = question.Existing != ExistingFile::Other;
  UiForm->lbSourceWarning->setText(WarningFor(question));
  UiForm->plSourceWarning->setVisible(AskedAboutRunFile);
}

ReplaceAnswer TfrmReplace::Ask(const ReplaceQuestion& question) {
  Fill(question);
  // exec()'s return value is not used; the answer is ReplaceChoice, which Answer or showEvent has
  // set.
  exec();
  // Releases both images between questions.
  ClearPictures();
  return {ReplaceChoice, UiForm->edtNewName->text()};
}

void TfrmReplace::ClearPictures() {
  UiForm->ImgOri->Clear();
  UiForm->ImgDes->Clear();
}

void TfrmReplace::showEvent(QShowEvent* event) {
  // Resetting on every show makes a title-bar close or Escape answer Skip.
  ReplaceChoice = ::ReplaceChoice::Skip;
  // The safe answer has the keyboard: Enter never writes over a picture of the run.
  QPushButton* first = AskedAboutRunFile ? UiForm->btnSkip : UiForm->btnReplace;
  first->setDefault(true);
  first->setFocus();
  // Showing or hiding the warning panel changes the layout, so the size is recomputed before
  // centring.
  adjustSize();
  if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
  QDialog::showEvent(event);
}

bool TfrmReplace::eventFilter(QObject* watched, QEvent* event) {
  // Enter in the new-name field renames, and does nothing else.
  if (watched == UiForm->edtNewName && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Enter is consumed even when Rename is disabled, so it never reaches the default button,
      // such as Replace.
      if (UiForm->btnRename->isEnabled()) UiForm->btnRename->click();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmReplace::Answer(::ReplaceChoice choice) {
  ReplaceChoice = choice;
  // Closed the way the title bar would close it: the choice stored is the answer.
  done(QDialog::Accepted);
}

void TfrmReplace::btnReplaceClick() { Answer(::ReplaceChoice::Replace); }
void TfrmReplace::btnReplaceAllClick() { Answer(::ReplaceChoice::ReplaceAll); }
void TfrmReplace::btnSkipClick() { Answer(::ReplaceChoice::Skip); }
void TfrmReplace::btnSkipAllClick() { Answer(::ReplaceChoice::SkipAll); }
void TfrmReplace::btnCancelClick() { Answer(::ReplaceChoice::Cancel); }

void TfrmReplace::btnRenameClick() {
  // An empty target leaves the dialog open with no answer given.
  const QString target = RenamedOutputPath(ExistingPath, UiForm->edtNewName->text());
  if (target.isEmpty()) return;
  if (QFileInfo::exists(target)) {
    const QString question =
        QStringLiteral("%1 exists already.\nDo you want to write over it?").arg(target);
    // No is the default button, so only an explicit Yes goes on to rename over the existing file.
    if (QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) != QMessageBox::Yes)
      return;
  }
  Answer(::ReplaceChoice::Rename);
}
