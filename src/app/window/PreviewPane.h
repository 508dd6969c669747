#pragma once

#include <QWidget>

#include "viewing/ui/BusyCursor.h"

class NewestRequest;
class QLabel;
class QStackedWidget;
class QTabBar;
class QTimer;
class TPictureView;
struct PreviewJob;

// The preview area of the main window: the tab bar tbPic ("Original ", "Destination") over
// the page list plView, whose two pages show the source view SrcEnView and the destination
// view DesEnView, each above its caption strip.
class TPreviewPane : public QWidget {
  Q_OBJECT

 public:
  explicit TPreviewPane(QWidget* parent = nullptr);

  enum Page { kSourcePage = 0, kDestinationPage = 1 };
  static constexpr int kTabHeight = 26;
  static constexpr int kTabWidth = 75;

  QTabBar* tbPic = nullptr;
  QStackedWidget* plView = nullptr;
  TPictureView* SrcEnView = nullptr;
  TPictureView* DesEnView = nullptr;
  QLabel* plSourceHint = nullptr;
  QLabel* plDestHint = nullptr;

  // Both views back to the placeholder pictures of appDir's Data folder ("source.bmp",
  // "destination.bmp"; a missing file leaves the view as it is) and their captions. A preview
  // still under way is dropped.
  void ShowPlaceholders(const QString& appDir);

  // Shows path in the source view with its description. A file that is not there or cannot be
  // read as a picture leaves the view without a picture and says why in the caption ("NAME
  // cannot be read: ..."), so that no other picture stands for it. Read off the window thread
  // when it takes long; the newest request wins. An empty path changes nothing.
  void ShowSource(const QString& path);

  // Shows path in the destination view as job would write it (BuildPreview), with the
  // description of the temporary file read back. Built off the window thread when it takes
  // long; the newest request wins, and the busy cursor shows meanwhile. A source that is not
  // there or cannot be read is shown as ShowSource shows it; another error of the steps is
  // shown in a message box. An empty path changes nothing.
  void ShowDestination(const QString& path, const PreviewJob& job);

  // Drops a destination preview still under way, for when the view shows something else (the
  // run's working picture).
  void CancelDestination();

  // Whether a preview is still under way.
  bool Busy() const;

  // How long the previews stay untouched before the pane lets go of what no view needs.
  static constexpr int kIdleMs = 30000;

  // Lets go of what no view needs, once no preview has been asked for kIdleMs (IdleTimer's
  // slot): the source the last preview decoded and kept for the next (ForgetKeptSource), and
  // of a picture larger than a view needs in either view (the run's last working picture) all
  // but a view's copy (ReduceForScreen, made off the window thread); then gives the freed
  // memory back to the system.
  void LetGoWhenIdle();

  QTimer* IdleTimer = nullptr;

 signals:
  // The source view and its caption show the newest request.
  void SourceReady();
  // The destination view and its caption show the newest request (or its error was shown).
  void DestinationReady();

 private:
  void BusyChanged();
  // Why path cannot be previewed before any reading: it is not a file, or no reader takes its
  // extension; empty when it may be read.
  static QString MissingReason(const QString& path);
  // The view without a picture, and the caption saying why path cannot be read.
  static void ShowUnreadable(TPictureView* view, QLabel* hint, const QString& path,
                             const QString& reason);

  // Starts IdleTimer over: called whenever a preview is asked for or shown.
  void NotIdle();

  NewestRequest* SourceRequests = nullptr;
  NewestRequest* DestinationRequests = nullptr;
  TBusyCursor BusyCursor;
};
