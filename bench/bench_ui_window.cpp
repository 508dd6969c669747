// The window's start and a large load, timed in the program itself.
//
//   bench_ui_window first-paint APPDIR
//     Time from main() to the end of the main window's first paint, and, when the launcher
//     sets QUILLOMAR_BENCH_LAUNCH_NS to its CLOCK_REALTIME in nanoseconds just before it
//     started this program, the time from that launch (loading of the libraries included).
//
//   bench_ui_window listing APPDIR FOLDER
//     Lists FOLDER through "Select Folder" as the window does (folder scan, loading dialog,
//     rows appended, first row selected and previewed) and reports the files per second and
//     the longest time the window's event loop went without running a 1-ms timer.
#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "app/window/uMain.h"

namespace {

long long RealtimeNs() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Notices the end of the window's first paint.
class PaintWatch : public QObject {
 public:
  bool Painted = false;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !Painted) {
      Painted = true;
      // The paint in progress ends before the next turn of the event loop.
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    return false;
  }
};

int FirstPaint(const QString& appDir, const QElapsedTimer& sinceMain) {
  TfrmMain window(appDir);
  PaintWatch watch;
  window.installEventFilter(&watch);
  window.show();
  QApplication::exec();
  const double mainMs = sinceMain.nsecsElapsed() / 1e6;
  std::printf("first paint: %.1f ms after main()", mainMs);
  const QByteArray launch = qgetenv("QUILLOMAR_BENCH_LAUNCH_NS");
  if (!launch.isEmpty())
    std::printf(", %.1f ms after launch", (RealtimeNs() - launch.toLongLong()) / 1e6);
  std::printf("\n");
  return 0;
}

int Listing(const QString& appDir, const QString& folder) {
  TfrmMain window(appDir);
  window.show();
  // Let the window settle before the clock starts.
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 50);

  QElapsedTimer clock, gap;
  qint64 longest = 0;
  QTimer ticker;
  ticker.setInterval(1);
  QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, gap.restart()); });
  QObject::connect(&window, &TfrmMain::PicturesAdded, qApp, &QCoreApplication::quit);
  clock.start();
  gap.start();
  ticker.start();
  window.AddFolder(folder, QStringLiteral("*.*"), false);
  QApplication::exec();
  ticker.stop();
  longest = std::max(longest, gap.elapsed());
  const double seconds = clock.nsecsElapsed() / 1e9;
  const int rows =
      window.findChild<QAbstractItemView*>(QStringLiteral("PictureList"))->model()->rowCount();
  std::printf("listing: %d rows in %.3f s = %.0f files/s; longest event-loop stall %lld ms\n", rows,
              seconds, rows / seconds, static_cast<long long>(longest));
  return rows > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  QElapsedTimer sinceMain;
  sinceMain.start();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quillomar"));
  const QStringList args = QApplication::arguments();
  if (args.size() >= 3 && args[1] == QStringLiteral("first-paint"))
    return FirstPaint(args[2], sinceMain);
  if (args.size() >= 4 && args[1] == QStringLiteral("listing")) return Listing(args[2], args[3]);
  std::fprintf(stderr, "usage: bench_ui_window first-paint APPDIR | listing APPDIR FOLDER\n");
  return 2;
}
