#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QStringList>
#include <functional>

#include "viewing/Preview.h"
#include "viewing/ui/BusyCursor.h"

class NewestRequest;
class QAction;
class QLabel;
class QStatusBar;
class QTimer;
class QToolBar;
class TPictureView;

// What the result viewer takes from the main window when it opens.
struct ViewerLinks {
  QStringList Paths;     // the picture list's rows, in order
  int SelectedRow = -1;  // the first selected row; -1 when none is selected
  // The job's options and folders at the moment of a render.
  std::function<PreviewJob()> Job;
  // Renders one picture off the window thread (MakeReadyPreview when empty). It may still run
  // after the viewer has closed, so it must own whatever it reads.
  std::function<ReadyPreview(const QString& path, const PreviewJob& job)> Render;
};

// The result viewer "View Result": a picture of the list as the run would write it, built by
// BuildPreview on the viewer's own view, paged through the list with the two step buttons or
// the arrow keys, zoomed from 10 to 500 percent, and described in the status bar (dimensions,
// type, colours and size of the encoded result, and the path the run would write).
//
// Renders are made off the window thread, and the newest one wins: a step starts the new row's
// render at once, while the render it replaces runs to its end in the background and is
// dropped; stepping quickly through the list renders only the row the viewer ends on. While a
// render is under way the busy cursor shows over the viewer and the status bar says which
// picture is being rendered and for how long (the panels return with the result). Closing the
// viewer never waits for a render: it is abandoned and ends on its own thread.
class TfrmView : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmView(ViewerLinks links, QWidget* parent = nullptr);
  ~TfrmView() override;

  // The picture shown; set from the selected row on creation, and by the opener before the
  // window is shown.
  QString PicturePath;
  QString DestinationPath;  // where the run would write it, as the last render returned
  QString TempOutputPath;   // the temporary file of the last render's output format
  int RowCount = 0;
  int Position = 0;  // the row shown, 0-based
  int Zoom = 100;    // percent

  QToolBar* ToolBar = nullptr;
  QAction* ToolBtnPre = nullptr;
  QAction* ToolBtnNext = nullptr;
  QAction* ToolBtnZoomOut = nullptr;
  QAction* ToolBtnZoomIn = nullptr;
  QAction* ToolBtnZoom = nullptr;
  QAction* ToolBtnExit = nullptr;
  TPictureView* ImageEnView = nullptr;
  QStatusBar* SBarView = nullptr;
  QLabel* Panels[5] = {};

  static constexpr int kZoomStep = 10;
  static constexpr int kZoomMin = 10;
  static constexpr int kZoomMax = 500;

  // The step buttons' shared click handler: tag -1 steps back, 1 forward; at either end the
  // same row is rendered again.
  void ToolBtnStepClick(int tag);
  // "Zoom Out" shows the picture smaller, "Zoom In" larger, "Original size view" at 100.
  void ToolBtnZoomOutClick();
  void ToolBtnZoomInClick();
  void ToolBtnZoomClick();

  // Whether a render is under way.
  bool Rendering() const;
  // The busy line's clock: rewrites the line with the seconds the render has taken so far.
  void TimerRenderingTimer();
  // The busy line's text for the render under way; empty when none is.
  QString RenderingLine() const;

  QTimer* TimerRendering = nullptr;  // ticks once a second while a render is under way

 signals:
  // A render has been shown (or has failed) and the status bar rewritten.
  void Rendered();

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildToolBar();
  void BuildStatusBar();
  void UpdateStepButtons();
  void Render();
  // Shows a render of the picture at path; one whose source cannot be read shows no picture
  // and the reason in the status bar.
  void ShowRender(const ReadyPreview& ready, const QString& path, const QString& appDir,
                  int format);
  void FillStatusBar(qint64 outputSize);
  void ShowBusy(bool busy);

  ViewerLinks Links;
  NewestRequest* Renders = nullptr;
  TBusyCursor Busy;
  bool ShownOnce = false;
  QString RenderingWhat;       // "Storm.jpg (2 of 4) as JPEG": the render asked for last
  QElapsedTimer RenderingFor;  // since the render asked for last
};
