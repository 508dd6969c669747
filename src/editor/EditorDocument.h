#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <optional>

// The picture the editor works on and its one step of undo, with the editor's operations on
// them. Pictures are QImage::Format_ARGB32 (blue, green, red, alpha bytes per pixel). A
// selection is a rectangle in whole picture pixels (editor/EditorSelection.h); the part of it
// that lies outside the picture is left out.
//
// Which operations take an undo snapshot is part of each operation's description: opening,
// Copy, Paste, automatic contrast and the adjust dialog do; crop, rotation and the flips do not,
// so Undo after them goes back to the last snapshot.
//
// Operations that make a new picture throw QuillomarError when its memory cannot be had; the
// picture is then unchanged.
class EditorDocument {
 public:
  // The picture shown and edited; null when nothing could be loaded.
  QImage Picture;
  // The copy Undo puts back.
  QImage UndoSnapshot;
  // The picture as it was last loaded or saved.
  QImage SavedPicture;

  // Loads the file into the snapshot and the picture (LoadEditorPicture). When it cannot be
  // loaded both become null and false is returned; no error is raised.
  bool Load(const QString& path);

  // Whether the picture differs, pixel for pixel, from the one last loaded or saved: an Undo
  // back to it, or a flip and the same flip again, leaves nothing unsaved.
  bool Modified() const;
  // The picture has just been written to a file.
  void MarkSaved();

  // Copies the picture into the undo snapshot.
  void TakeSnapshot();
  // Copies the undo snapshot into the picture; repeating it gives the same picture.
  void Undo();

  // Crops the picture to the selection ("Cut"); no snapshot. Returns false and changes nothing
  // when the selection holds no pixel of the picture.
  bool Cut(const QRect& selection);

  // Takes a snapshot and returns what Copy puts on the clipboard: the selected part of the
  // picture, or the whole picture without a selection.
  QImage Copy(const std::optional<QRect>& selection);

  // Takes a snapshot and pastes clipboardPicture (any format; converted to Format_ARGB32).
  // Without a selection it replaces the picture, size included. With one it is copied, pixels
  // and alpha as they are and at its own size, with its top-left corner at the selection's;
  // what falls outside the picture is cut off. Without a clipboard picture the picture stays
  // as it was.
  void Paste(const std::optional<QImage>& clipboardPicture, const std::optional<QRect>& selection);

  // A quarter turn clockwise: the pixel at (x, y) of a W x H picture moves to (H - 1 - y, x) of
  // the H x W picture. No snapshot.
  void Rotate();
  // Rows swapped top to bottom; no snapshot.
  void FlipVertical();
  // Each row mirrored left to right; no snapshot.
  void FlipHorizontal();

  // Takes a snapshot and stretches the whole picture's contrast (AutoContrast).
  void AutoContrast();

 private:
  // The part of the picture inside selection, or the whole picture without one.
  QImage WorkArea(const std::optional<QRect>& selection) const;
};

// A picture file as the editor shows it: Format_ARGB32, fully opaque. A picture with
// transparency is laid on white. Returns a null image when the file is missing or cannot be
// read; no error is raised.
QImage LoadEditorPicture(const QString& path);
