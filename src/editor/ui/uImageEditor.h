#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>
#include <functional>
#include <optional>

#include "editor/EditorDocument.h"

class QAction;
class QFileDialog;
class QStatusBar;
class QToolBar;
class TEditorView;
class TfrmContrast;

// The picture editor: a modal window over one picture file (FileName, set before it is shown).
// The user selects a rectangle, crops to it, copies and pastes through the clipboard (with the
// alpha channel), undoes one step, rotates, flips, stretches or adjusts the tones, zooms, and
// saves under a chosen name as JPEG, PNG, BMP or GIF. The file itself changes only through
// Save; nothing else of the program is touched.
//
// The picture work is the engine's (EditorDocument and its helpers); this class turns the tool
// bar and the mouse into those operations and shows their result. Every error of a command is
// shown in a message box and the editor stays open. Closing it while the picture has changes
// that are not saved asks first: Save (through the save dialog; the editor stays open when
// that is cancelled or fails), Discard, or Cancel (the editor stays open).
class TfrmImageEditor : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmImageEditor(QWidget* parent = nullptr);
  ~TfrmImageEditor() override;

  // Full path of the picture being edited.
  QString FileName;

  // The picture, its undo snapshot and the editor's operations.
  EditorDocument Doc;

  // --- The tool bar, in its order
  QToolBar* ToolBar1 = nullptr;
  QAction* btnSave = nullptr;
  QAction* btnArrow = nullptr;
  QAction* btnSelect = nullptr;
  QAction* btnUndo = nullptr;
  QAction* btnCut = nullptr;
  QAction* btnCopy = nullptr;
  QAction* btnPaste = nullptr;
  QAction* btnRotate = nullptr;
  QAction* btnFlipvertical = nullptr;
  QAction* btnFiphorizontal = nullptr;
  QAction* btnAutoContrast = nullptr;
  QAction* btnContrast = nullptr;
  QAction* btnZoomOut = nullptr;
  QAction* btnZoomIn = nullptr;
  QAction* btnZoom = nullptr;
  QAction* btnExit = nullptr;

  TEditorView* ImgViewEdit = nullptr;
  QStatusBar* StatusBar1 = nullptr;

  // Whether a selection band exists.
  bool HasSelection() const;
  // True while dragging with the left button spans a new selection.
  bool Drawing = false;
  // The view's scale in tenths: 10 is actual size, 2 to 20 the limits.
  int ZoomStep = 10;
  static constexpr int kZoomMin = 2;
  static constexpr int kZoomMax = 20;

  // Writes the picture to path with the writer of the chosen file type (1 JPG, 2 PNG, 3 BMP,
  // 4 GIF); a name that ends in one of the four extensions is written in that format. A type
  // outside 1..4 writes nothing and returns false. Throws on failure (see SaveEditorPicture).
  // A written picture has no unsaved changes left; emits PictureSaved once the file is written.
  bool SavePictureAs(const QString& path, int fileType);

  // The save dialog while Save shows it (null otherwise).
  QFileDialog* SavePictureDlg = nullptr;
  // The adjust dialog while Adjust Contrast shows it (null otherwise).
  TfrmContrast* ContrastDialog = nullptr;

 signals:
  // A file was written at path (which may be a picture of the main window's list).
  void PictureSaved(const QString& path);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildToolBar();
  // Save with the save dialog; whether the picture was written.
  bool SaveThroughDialog();
  // Shows the picture in the view.
  void ShowPicture();
  // Runs a command and shows the picture it leaves; an error it raises is shown in a message
  // box.
  void Run(const std::function<void()>& command);
  // The selection in whole pixels, or none.
  std::optional<QRect> Selection() const;
  void SetZoomStep(int step);
  void FitOuterSize();

  // Handlers of the tool bar and the view.
  void btnSaveClick();
  void btnArrowClick();
  void btnSelectClick();
  void btnUndoClick();
  void btnCutClick();
  void btnCopyClick();
  void btnPasteClick();
  void btnRotateClick();
  void btnFlipverticalClick();
  void btnFiphorizontalClick();
  void btnAutoContrastClick();
  void btnContrastClick();
  void btnZoomOutClick();
  void btnZoomInClick();
  void btnZoomClick();
  void ImgViewEditMouseDown(QPoint point, Qt::MouseButton button);
  void ImgViewEditMouseMove(QPoint point, Qt::MouseButtons buttons);
  void ImgViewEditMouseUp();

  QPoint Anchor;
  QPoint EndPoint;
  bool ShownOnce = false;
  bool OuterSizeFitted = false;
};
