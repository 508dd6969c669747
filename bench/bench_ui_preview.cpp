// The previews of the real main window, timed in the program itself.
//
//   bench_ui_preview change APPDIR FILE... [--runs N]
//     For each FILE: the main window with that one picture, its "Destination" tab shown, then
//     N changes of the JPEG quality list (80 and 85 in turn, each refreshing the destination at
//     once). Prints the median and the worst time from the change to the end of the
//     destination view's repaint with the new picture, and the longest time the window's event
//     loop went without running a 1-ms timer meanwhile.
//
//   bench_ui_preview paging APPDIR FOLDER
//     The pictures of FOLDER in the list, the result viewer opened on the first and stepped
//     with "Next" to the last, each step waiting for its render and its paint. Prints pictures
//     per second and the longest event-loop stall within a step, with the picture it was at.
//
// The job is the program folder's current settings (a fresh folder: the default job).
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTabBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/window/PreviewPane.h"
#include "app/window/pages/OptionControls.h"
#include "app/window/uMain.h"
#include "pictures/ui/PictureListView.h"
#include "viewing/ui/PictureView.h"
#include "viewing/ui/uView.h"

namespace {

// The longest time between two runs of a 1-ms timer: how long the event loop was held up.
class StallWatch {
 public:
  StallWatch() {
    Ticker.setInterval(1);
    QObject::connect(&Ticker, &QTimer::timeout, [this] { Note(); });
  }
  void Start() {
    Longest = 0;
    Gap.start();
    Ticker.start();
  }
  qint64 Stop() {
    Ticker.stop();
    Note();
    return Longest;
  }

 private:
  void Note() { Longest = std::max(Longest, Gap.restart()); }
  QTimer Ticker;
  QElapsedTimer Gap;
  qint64 Longest = 0;
};

// Runs the event loop until done() holds (or the time is up); false when it is up.
template <class F>
bool RunUntil(F&& done, int timeoutMs = 120000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  }
  return true;
}

// The window's preview pane, found by its object name.
TPreviewPane* PreviewsOf(const TfrmMain& window) {
  return window.findChild<TPreviewPane*>(QStringLiteral("Previews"));
}

void Settle(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool AddPictures(TfrmMain& window, const QStringList& paths) {
  bool added = false;
  QObject::connect(&window, &TfrmMain::PicturesAdded, [&] { added = true; });
  window.DropFiles(paths);
  return RunUntil([&] { return added && !PreviewsOf(window)->Busy(); });
}

int Change(const QString& appDir, const QStringList& files, int runs) {
  for (const QString& file : files) {
    TfrmMain window(appDir);
    window.show();
    Settle(300);
    if (!AddPictures(window, {file})) {
      std::fprintf(stderr, "%s: not added\n", qPrintable(file));
      return 1;
    }
    PreviewsOf(window)->tbPic->setCurrentIndex(TPreviewPane::kDestinationPage);
    if (!RunUntil([&] { return !PreviewsOf(window)->Busy(); })) return 1;
    auto* quality = window.findChild<QComboBox*>(ControlNameOf(JobField::JPEGQuality));
    TPictureView* view = PreviewsOf(window)->DesEnView;

    std::vector<double> ms;
    qint64 longest = 0;
    StallWatch stalls;
    for (int r = 0; r < runs; ++r) {
      bool ready = false;
      QElapsedTimer clock;
      const auto link = QObject::connect(PreviewsOf(window), &TPreviewPane::DestinationReady, [&] {
        view->repaint();  // the new picture on the screen
        ms.push_back(clock.nsecsElapsed() / 1e6);
        ready = true;
      });
      stalls.Start();
      clock.start();
      // "80" and "85" in turn (the folder's settings may hold either).
      quality->setCurrentIndex(quality->currentIndex() == 15 ? 14 : 15);
      const bool done = RunUntil([&] { return ready; });
      longest = std::max(longest, stalls.Stop());
      QObject::disconnect(link);
      if (!done) {
        std::fprintf(stderr, "%s: no refresh\n", qPrintable(file));
        return 1;
      }
      Settle(20);
    }
    std::sort(ms.begin(), ms.end());
    std::printf(
        "%s: change to repainted destination: median %.1f ms, worst %.1f ms (%d changes), "
        "longest event-loop stall %lld ms -> %d x %d\n",
        qPrintable(file), ms[ms.size() / 2], ms.back(), runs, static_cast<long long>(longest),
        view->Image().width(), view->Image().height());
  }
  return 0;
}

int Paging(const QString& appDir, const QString& folder) {
  TfrmMain window(appDir);
  window.show();
  Settle(300);
  bool added = false;
  QObject::connect(&window, &TfrmMain::PicturesAdded, [&] { added = true; });
  window.AddFolder(folder, QStringLiteral("*.*"), false);
  if (!RunUntil([&] { return added && !PreviewsOf(window)->Busy(); })) return 1;
  window.findChild<TPictureListView*>(QStringLiteral("PictureList"))->selectRow(0);
  if (!RunUntil([&] { return !PreviewsOf(window)->Busy(); })) return 1;

  const auto viewer = window.CreateViewer();
  int rendered = 0;
  QObject::connect(viewer.get(), &TfrmView::Rendered, [&] { ++rendered; });
  viewer->show();
  if (!RunUntil([&] { return rendered == 1; })) return 1;
  const int rows = viewer->RowCount;
  StallWatch stalls;
  QElapsedTimer clock;
  qint64 longest = 0;
  QString worstAt;
  clock.start();
  for (int i = 1; i < rows; ++i) {
    stalls.Start();
    viewer->ToolBtnNext->trigger();
    if (!RunUntil([&] { return rendered == i + 1; })) return 1;
    // The picture painted, as the window does before it reads the next key (a render that
    // ended within the wait was shown before the step returned, with no event handled).
    QApplication::processEvents();
    const qint64 stall = stalls.Stop();
    if (stall > longest) {
      longest = stall;
      worstAt = viewer->PicturePath;
    }
  }
  const double seconds = clock.nsecsElapsed() / 1e9;
  std::printf(
      "paging: %d pictures in %.2f s = %.1f pictures/s; longest event-loop stall %lld ms (at "
      "%s)\n",
      rows - 1, seconds, (rows - 1) / seconds, static_cast<long long>(longest),
      qPrintable(worstAt));
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quillomar"));
  QStringList args = QApplication::arguments().mid(1);
  int runs = 9;
  const qsizetype at = args.indexOf(QStringLiteral("--runs"));
  if (at >= 0 && at + 1 < args.size()) {
    runs = std::max(1, args[at + 1].toInt());
    args.remove(at, 2);
  }
  if (args.size() >= 3 && args[0] == QStringLiteral("change"))
    return Change(args[1], args.mid(2), runs);
  if (args.size() == 3 && args[0] == QStringLiteral("paging")) return Paging(args[1], args[2]);
  std::fprintf(stderr,
               "usage: bench_ui_preview change APPDIR FILE... [--runs N] | paging APPDIR FOLDER\n");
  return 2;
}
