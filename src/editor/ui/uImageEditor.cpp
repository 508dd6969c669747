/*
 * The picture editor window: a tool bar built from one table of actions, the picture view and a
 * status bar in a column, with each tool bar action and each mouse event on the view turned into
 * an operation on Doc. Most commands go through Run, which shows an error in a message box and
 * then redraws the view from Doc.Picture. FileName must be set before the first show, which loads
 * it once; the window's outer size is fitted in two steps, because the frame size is known only
 * after the window manager decorates it. Saving maps the save dialog's chosen filter to a file
 * type numbered from 1, and the close question reuses that save path.
 */
#include "editor/ui/uImageEditor.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "editor/EditorClipboard.h"
#include "editor/EditorSave.h"
#include "editor/EditorSelection.h"
#include "editor/ui/EditorView.h"
#include "editor/ui/uContrast.h"
#include "util/Errors.h"
#include "util/ui/WindowLook.h"

namespace {

// The intended outer size including the window manager's frame; the client size is this minus the
// frame once the frame is known.
const QSize kOuterSize(749, 609);

// The editor's outer size on screen: kOuterSize, made smaller where the screen's free area is
// (a small screen, or a large scale factor), so that its status bar is never cut off.
QSize OuterSizeOn(const QScreen* screen) {
  // boundedTo shrinks each side on its own, e.g. a free area of 1024x568 gives 749x568; with no
  // screen the full size is used.
  return screen ? kOuterSize.boundedTo(screen->availableGeometry().size()) : kOuterSize;
}

// The index of a save dialog filter among filters. The dialog names a filter by its whole text
// or, hiding the patterns, by its description alone. -1 when it is none of them.
int FilterIndex(const QStringList& filters, const QString& filter) {
  // Relies on filters being built one per type in the order of EditorFileTypes(), so i indexes
  // both lists.
  for (int i = 0; i < filters.size(); ++i)
    if (filters[i] == filter || EditorFileTypes()[i].Description == filter.trimmed()) return i;
  return -1;
}

}  // namespace

TfrmImageEditor::TfrmImageEditor(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmImageEditor"));
  setWindowTitle(QStringLiteral("Picture Editor"));
  // Qt::Window with these hints gives the dialog a full top-level frame with minimize and maximize
  // buttons.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  setFont(TahomaFont(11));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // BuildToolBar creates ToolBar1, so it must run before ToolBar1 is added to the layout.
  BuildToolBar();
  layout->addWidget(ToolBar1);

  ImgViewEdit = new TEditorView(this);
  ImgViewEdit->setObjectName(QStringLiteral("ImgViewEdit"));
  ImgViewEdit->setAccessibleName(QStringLiteral("Picture"));
  layout->addWidget(ImgViewEdit, 1);
  connect(ImgViewEdit, &TEditorView::MousePressed, this, &TfrmImageEditor::ImgViewEditMouseDown);
  connect(ImgViewEdit, &TEditorView::MouseMoved, this, &TfrmImageEditor::ImgViewEditMouseMove);
  connect(ImgViewEdit, &TEditorView::MouseReleased, this, &TfrmImageEditor::ImgViewEditMouseUp);
  // Moving or resizing the band by its handles ends the spanning of a new selection.
  connect(ImgViewEdit, &TEditorView::BandEdited, this, [this] { Drawing = false; });
  // Any direction that is not positive zooms out, zero included.
  connect(ImgViewEdit, &TEditorView::ZoomRequested, this,
          [this](int direction) { direction > 0 ? btnZoomInClick() : btnZoomOutClick(); });

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(true);
  layout->addWidget(StatusBar1);

  setMinimumSize(320, 200);
  // At first the client size equals the whole outer size; the frame is taken off in showEvent and
  // FitOuterSize.
  resize(OuterSizeOn(screen()));
}

TfrmImageEditor::~TfrmImageEditor() = default;

void TfrmImageEditor::BuildToolBar() {
  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setIconSize(QSize(20, 20));
  ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
  ToolBar1->setMovable(false);

  // One row per action in tool bar order; Action is where the created action is stored, and a null
  // Handler leaves the action unconnected here (Exit is connected below).
  const struct {
    QAction** Action;
    const char* Name;
    const char* Icon;
    const char* ToolTip;
    const char* StatusTip;
    QKeySequence Key;
    void (TfrmImageEditor::*Handler)();
    bool SeparatorBefore;
  } buttons[] = {
      {&btnSave, "btnSave", "editor-save", "Save",
       "Save the picture under a name and file type you choose", QKeySequence::Save,
       &TfrmImageEditor::btnSaveClick, false},
      {&btnArrow,
       "btnArrow",
       "editor-arrow",
       "Arrow",
       "Arrow: a click on the picture removes the selection",
       {},
       &TfrmImageEditor::btnArrowClick,
       true},
      {&btnSelect,
       "btnSelect",
       "editor-select",
       "Select",
       "Select: drag over the picture to select a rectangle; drag its handles to change it",
       {},
       &TfrmImageEditor::btnSelectClick,
       false},
      {&btnUndo, "btnUndo", "editor-undo", "Undo",
       "Undo: back to the picture before the last copy, paste or contrast change",
       QKeySequence::Undo, &TfrmImageEditor::btnUndoClick, false},
      {&btnCut,
       "btnCut",
       "editor-crop",
       "Cut",
       "Cut the picture down to the selection",
       {},
       &TfrmImageEditor::btnCutClick,
       true},
      {&btnCopy, "btnCopy", "editor-copy", "Copy",
       "Copy the selection (or the whole picture) to the clipboard", QKeySequence::Copy,
       &TfrmImageEditor::btnCopyClick, false},
      {&btnPaste, "btnPaste", "editor-paste", "Paste",
       "Paste the clipboard's picture at the selection (or in place of the whole picture)",
       QKeySequence::Paste, &TfrmImageEditor::btnPasteClick, false},
      {&btnRotate,
       "btnRotate",
       "editor-rotate",
       "Rotate 90\u00B0",
       "Turn the picture a quarter turn clockwise",
       {},
       &TfrmImageEditor::btnRotateClick,
       true},
      {&btnFlipvertical,
       "btnFlipvertical",
       "editor-flip-vertical",
       "Flip Vertical",
       "Turn the picture upside down",
       {},
       &TfrmImageEditor::btnFlipverticalClick,
       false},
      {&btnFiphorizontal,
       "btnFiphorizontal",
       "editor-flip-horizontal",
       "Fip Horizontal",
       "Mirror the picture left to right",
       {},
       &TfrmImageEditor::btnFiphorizontalClick,
       false},
      {&btnAutoContrast,
       "btnAutoContrast",
       "editor-auto-contrast",
       "Auto Contrast",
       "Stretch each colour to the full range",
       {},
       &TfrmImageEditor::btnAutoContrastClick,
       true},
      {&btnContrast,
       "btnContrast",
       "editor-contrast",
       "Adjust Contrast",
       "Adjust contrast, brightness and gamma",
       {},
       &TfrmImageEditor::btnContrastClick,
       false},
      {&btnZoomOut, "btnZoomOut", "editor-zoom-out", "Zoom Out", "Show the picture smaller",
       QKeySequence::ZoomOut, &TfrmImageEditor::btnZoomOutClick, true},
      {&btnZoomIn, "btnZoomIn", "editor-zoom-in", "Zoom In", "Show the picture larger",
       QKeySequence::ZoomIn, &TfrmImageEditor::btnZoomInClick, false},
      {&btnZoom, "btnZoom", "editor-actual-size", "Show actual size",
       "Show the picture at its actual size", QKeySequence(Qt::CTRL | Qt::Key_0),
       &TfrmImageEditor::btnZoomClick, false},
      {&btnExit,
       "btnExit",
       "exit",
       "Exit",
       "Close the editor (it asks first about changes that are not saved)",
       {},
       nullptr,
       false},
  };
  for (const auto& b : buttons) {
    if (b.SeparatorBefore) ToolBar1->addSeparator();
    QAction* action =
        ToolBar1->addAction(ProgramIcon(QString::fromLatin1(b.Icon)), QString::fromUtf8(b.ToolTip));
    action->setObjectName(QString::fromLatin1(b.Name));
    action->setToolTip(QString::fromUtf8(b.ToolTip));
    action->setStatusTip(QString::fromUtf8(b.StatusTip));
    // An empty key sequence means the action has no shortcut.
    if (!b.Key.isEmpty()) action->setShortcut(b.Key);
    if (b.Handler) connect(action, &QAction::triggered, this, b.Handler);
    *b.Action = action;
  }
  // close() goes through closeEvent, so Exit also asks about unsaved changes.
  connect(btnExit, &QAction::triggered, this, &QDialog::close);

  // An action group is exclusive by default, so checking Arrow or Select unchecks the other; Arrow
  // starts checked.
  auto* tools = new QActionGroup(this);
  for (QAction* a : {btnArrow, btnSelect}) {
    a->setCheckable(true);
    tools->addAction(a);
  }
  btnArrow->setChecked(true);
}

bool TfrmImageEditor::HasSelection() const { return ImgViewEdit->HasBand(); }

std::optional<QRect> TfrmImageEditor::Selection() const {
  // No band gives no selection, which the document commands take as the whole picture where they
  // accept one.
  if (!HasSelection()) return std::nullopt;
  return SelectionInWholePixels(ImgViewEdit->BandRect());
}

void TfrmImageEditor::ShowPicture() { ImgViewEdit->SetPicture(Doc.Picture); }

// Only std::exception is caught; the picture is redrawn even after a failure, so the view shows
// whatever state the command left in Doc.
void TfrmImageEditor::Run(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& e) {
    QMessageBox::critical(this, windowTitle(), ErrorText(e));
  }
  ShowPicture();
}

// --- Showing

void TfrmImageEditor::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // showEvent runs on every show, but the file is loaded and the window placed only the first
  // time.
  if (ShownOnce) return;
  ShownOnce = true;
  // A file that cannot be loaded leaves the view empty, without a message.
  Doc.Load(FileName);
  ShowPicture();
  // Until the window manager has framed the editor, the frame of the window that opened it
  // (framed alike) stands in for its own, so that it opens at its size however it was opened.
  if (const QWidget* opener = parentWidget() ? parentWidget()->window() : nullptr;
      !OuterSizeFitted && windowState() == Qt::WindowNoState && opener) {
    // The opener's frame, e.g. frame 1000x800 around a 992x770 client gives 8x30, so the editor is
    // resized to 741x579 and its outer size becomes 749x609.
    const QSize frame = opener->frameGeometry().size() - opener->geometry().size();
    if (frame.width() > 0 || frame.height() > 0) resize(OuterSizeOn(screen()) - frame);
  }
  if (const QScreen* s = screen()) {
    const QSize outer = OuterSizeOn(s);
    // Centred by the outer size, so the framed window sits in the middle of the free area.
    move(s->availableGeometry().center() - QPoint(outer.width() / 2, outer.height() / 2));
  }
  // Finishes at once when the frame is already known; otherwise event() calls it again at a later
  // move or activation.
  FitOuterSize();
}

// The outer size (with the window manager's frame) is kOuterSize at first show; the frame is
// known only once the window is decorated, which is seen at its first move or activation
// (a window opened by a double-click may not become the active one).
void TfrmImageEditor::FitOuterSize() {
  // Runs at most once, and not while the window is maximized, minimized or full screen, where
  // resizing would fight the window state.
  if (OuterSizeFitted || windowState() != Qt::WindowNoState) return;
  const QSize frame = frameGeometry().size() - geometry().size();
  // No frame yet: wait for a later Move or WindowActivate event.
  if (frame.width() <= 0 && frame.height() <= 0) return;
  OuterSizeFitted = true;
  const QSize outer = OuterSizeOn(screen());
  // Resized only when the size differs, to avoid an extra resize.
  if (size() != outer - frame) resize(outer - frame);
  if (const QScreen* s = screen())
    move(s->availableGeometry().center() - QPoint(outer.width() / 2, outer.height() / 2));
}

void TfrmImageEditor::closeEvent(QCloseEvent* event) {
  if (Doc.Modified()) {
    QMessageBox question(QMessageBox::Warning, windowTitle(),
                         QStringLiteral("The picture has changes that are not saved."),
                         QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    question.setObjectName(QStringLiteral("UnsavedQuestion"));
    question.setInformativeText(QStringLiteral("Save them before the editor closes?"));
    question.setDefaultButton(QMessageBox::Save);
    question.setEscapeButton(QMessageBox::Cancel);
    const int answer = question.exec();
    // Cancel, the box closed without an answer, or a save that did not happen: the editor
    // stays open with its changes.
    const bool close =
        answer == QMessageBox::Discard || (answer == QMessageBox::Save && SaveThroughDialog());
    // SaveThroughDialog runs only for the Save answer, thanks to the short-circuit.
    if (!close) {
      event->ignore();
      return;
    }
  }
  QDialog::closeEvent(event);
}

bool TfrmImageEditor::event(QEvent* event) {
  // Status tips from hovered actions go to the editor's own status bar; returning true ends their
  // handling here.
  if (event->type() == QEvent::StatusTip) {
    StatusBar1->showMessage(static_cast<QStatusTipEvent*>(event)->tip());
    return true;
  }
  const bool result = QDialog::event(event);
  // QDialog::event runs first so the geometry is current when the frame is measured.
  if (ShownOnce && (event->type() == QEvent::WindowActivate || event->type() == QEvent::Move))
    FitOuterSize();
  return result;
}

void TfrmImageEditor::keyPressEvent(QKeyEvent* event) {
  // Escape drops the selection; it never closes the editor, whose changes would be lost.
  if (event->key() == Qt::Key_Escape) {
    if (HasSelection()) ImgViewEdit->RemoveBand();
    // Accepted here so that QDialog's own Escape handling, which rejects the dialog and so skips
    // closeEvent, is never reached.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// --- Tools and the selection

void TfrmImageEditor::btnArrowClick() {
  // Arrow ends any spanning, drops the band and locks it against editing by its handles.
  Drawing = false;
  ImgViewEdit->RemoveBand();
  ImgViewEdit->SetBandEditable(false);
}

void TfrmImageEditor::btnSelectClick() {
  Drawing = true;
  ImgViewEdit->SetBandEditable(true);
}

void TfrmImageEditor::ImgViewEditMouseDown(QPoint point, Qt::MouseButton) {
  // Each press reads the Select button again; in Arrow mode a press on the picture removes the
  // band.
  Drawing = btnSelect->isChecked();
  if (!Drawing) {
    ImgViewEdit->RemoveBand();
    return;
  }
  // The anchor stays fixed for the drag; each move with the left button spans the band from it to
  // the new point.
  Anchor = point;
  EndPoint = point;
}

void TfrmImageEditor::ImgViewEditMouseMove(QPoint point, Qt::MouseButtons buttons) {
  if (!Drawing || !(buttons & Qt::LeftButton)) return;
  EndPoint = point;
  // The picture size is passed so SpannedSelection can relate the band to the picture.
  ImgViewEdit->SetBand(SpannedSelection(Anchor, EndPoint, Doc.Picture.size()));
}

void TfrmImageEditor::ImgViewEditMouseUp() {
  // A band without area selects nothing (a click, or a drag outside the picture).
  if (HasSelection() && ImgViewEdit->BandRect().isEmpty()) ImgViewEdit->RemoveBand();
}

// --- Commands

void TfrmImageEditor::btnUndoClick() {
  // Not run through Run, so an exception from Undo is not caught here.
  Doc.Undo();
  ShowPicture();
}

void TfrmImageEditor::btnCutClick() {
  // A selection is required, so Selection() below is never empty.
  if (!HasSelection()) return;
  Run([this] {
    // The band is removed only when Cut reports that it cropped.
    if (Doc.Cut(*Selection())) ImgViewEdit->RemoveBand();
  });
}

void TfrmImageEditor::btnCopyClick() {
  Run([this] {
    const QImage work = Doc.Copy(Selection());
    // A null or empty copy leaves the clipboard as it was.
    if (work.isNull() || work.size().isEmpty()) return;
    QGuiApplication::clipboard()->setMimeData(ClipboardDataFor(work));
  });
}

void TfrmImageEditor::btnPasteClick() {
  Run([this] {
    // No picture on the clipboard gives nullopt, which is passed to Paste as it is.
    const std::optional<QImage> pasted =
        PictureFromClipboard(QGuiApplication::clipboard()->mimeData());
    Doc.Paste(pasted, Selection());
    Drawing = true;
  });
}

void TfrmImageEditor::btnRotateClick() {
  Run([this] { Doc.Rotate(); });
}

void TfrmImageEditor::btnFlipverticalClick() {
  Run([this] { Doc.FlipVertical(); });
}

void TfrmImageEditor::btnFiphorizontalClick() {
  Run([this] { Doc.FlipHorizontal(); });
}

void TfrmImageEditor::btnAutoContrastClick() {
  Run([this] { Doc.AutoContrast(); });
}

void TfrmImageEditor::btnContrastClick() {
  Run([this] {
    // The snapshot is taken before any live result is written into Doc.Picture, so Undo on Cancel,
    // or the Undo button after Ok, returns to the picture before the dialog.
    Doc.TakeSnapshot();
    TfrmContrast dialog(this);
    // Points at a dialog on the stack, so it is cleared as soon as exec returns.
    ContrastDialog = &dialog;
    dialog.SetSource(Doc.Picture);
    // The dialog shows its live result in the editor while it is open.
    connect(&dialog, &TfrmContrast::ResultChanged, this, [this](const QImage& result) {
      Doc.Picture = result;
      ShowPicture();
    });
    const bool ok = dialog.exec() == QDialog::Accepted;
    ContrastDialog = nullptr;
    if (ok)
      Doc.Picture = dialog.Result();
    else
      Doc.Undo();  // takes back the live changes
  });
}

// --- Zoom

void TfrmImageEditor::SetZoomStep(int step) {
  ZoomStep = step;
  // The scale is step / 10, e.g. step 15 shows 1.5 times actual size; the steps 2..20 give 0.2 to
  // 2.0.
  ImgViewEdit->SetScale(step / 10.0);
}

void TfrmImageEditor::btnZoomOutClick() {
  if (ZoomStep > kZoomMin) SetZoomStep(ZoomStep - 1);
}

void TfrmImageEditor::btnZoomInClick() {
  if (ZoomStep < kZoomMax) SetZoomStep(ZoomStep + 1);
}

// Step 10 is actual size.
void TfrmImageEditor::btnZoomClick() { SetZoomStep(10); }

// --- Save

void TfrmImageEditor::btnSaveClick() { SaveThroughDialog(); }

bool TfrmImageEditor::SaveThroughDialog() {
  QFileDialog dialog(this, QStringLiteral("Save Picture"));
  SavePictureDlg = &dialog;
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // With details hidden, filterSelected may pass only the description, which is why FilterIndex
  // matches either form.
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  const QFileInfo info(FileName);
  dialog.setDirectory(info.absolutePath());
  // completeBaseName drops the last extension, so the extension comes from the chosen filter's
  // default suffix.
  dialog.selectFile(info.completeBaseName());
  QStringList filters;
  for (const EditorFileTypeInfo& type : EditorFileTypes())
    filters << QStringLiteral("%1 (%2)").arg(type.Description, type.Pattern);
  dialog.setNameFilters(filters);
  // The first filter is chosen by default, matching the default suffix set next.
  dialog.selectNameFilter(filters.first());
  // A name typed without an extension gets the chosen type's.
  dialog.setDefaultSuffix(EditorFileTypes().first().Extension);
  // The lambda holds its own copy of filters and the dialog is the context, so the connection ends
  // with the dialog.
  connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, filters](const QString& f) {
    const int index = FilterIndex(filters, f);
    if (index >= 0) dialog.setDefaultSuffix(EditorFileTypes()[index].Extension);
  });
  // No selected file counts as a cancelled dialog.
  const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
  SavePictureDlg = nullptr;
  if (!chosen) return false;
  const QString path = dialog.selectedFiles().first();
  // FilterIndex is 0-based and file types are 1-based; an unknown filter gives -1 + 1 = 0, which
  // SavePictureAs refuses without writing.
  const int fileType = FilterIndex(filters, dialog.selectedNameFilter()) + 1;
  bool saved = false;
  // A failed write throws inside Run: the error is shown, saved stays false, and closeEvent keeps
  // the editor open.
  Run([&] {
    saved = SavePictureAs(path, fileType);
    if (saved)
      StatusBar1->showMessage(QStringLiteral("Saved %1").arg(QDir::toNativeSeparators(path)));
  });
  return saved;
}

bool TfrmImageEditor::SavePictureAs(const QString& path, int fileType) {
  // Guards the 1-based type against the number of known file types.
  if (fileType < 1 || fileType > int(EditorFileTypes().size())) return false;
  // The path and the chosen type both go to FileTypeForPath, whose result picks the writer.
  SaveEditorPicture(Doc.Picture, path, FileTypeForPath(path, EditorFileType(fileType)));
  // Reached only when SaveEditorPicture returned without throwing, so a failed write leaves the
  // picture modified.
  Doc.MarkSaved();
  emit PictureSaved(path);
  return true;
}
