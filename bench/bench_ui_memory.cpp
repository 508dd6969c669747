// The memory of the real main window around one picture, read from /proc/self/status.
//
//   bench_ui_memory APPDIR FILE [--idle MS] [--viewer] [--set KEY=VALUE]...
//     The main window with FILE in its list (as a drop), the source preview shown; then the
//     "Destination" tab and its preview; then MS milliseconds of idle window (default 35000,
//     past the pane's idle time, TPreviewPane::kIdleMs), its event loop running. With
//     --viewer, the result viewer is opened on the picture at its first zoom (100 %), then
//     closed, and the window idles again. After each stage it prints the peak resident memory
//     so far (VmHWM) and the resident memory now (VmRSS), in MB.
//
// The job is the program folder's current settings (a fresh folder: the default job), with the
// --set keys assigned to the window's controls before the picture is listed.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTabBar>
#include <cstdio>

#include "app/window/PreviewPane.h"
#include "app/window/uMain.h"
#include "settings/SettingsSources.h"
#include "util/Errors.h"
#include "viewing/ui/PictureView.h"
#include "viewing/ui/uView.h"

namespace {

// A line "Key:   1234 kB" of /proc/self/status, in MB; -1 where there is none.
long StatusMegabytes(const char* key) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  const QByteArray prefix = QByteArray(key) + ':';
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(prefix))
      return line.mid(prefix.size()).trimmed().split(' ')[0].toLong() / 1024;
  return -1;
}

void Report(const char* stage) {
  std::printf("%-40s peak %6ld MB   now %6ld MB\n", stage, StatusMegabytes("VmHWM"),
              StatusMegabytes("VmRSS"));
  std::fflush(stdout);
}

// Runs the event loop until done() holds (or the time is up); false when it is up.
template <class F>
bool RunUntil(F&& done, int timeoutMs = 600000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  }
  return true;
}

void Settle(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

TPreviewPane* PreviewsOf(const TfrmMain& window) {
  return window.findChild<TPreviewPane*>(QStringLiteral("Previews"));
}

int Run(const QString& appDir, const QString& file, int idleMs, bool viewer,
        const QStringList& sets) {
  TfrmMain window(appDir);
  window.resize(1280, 900);
  window.show();
  Settle(300);
  if (!sets.isEmpty()) {
    JobSettings settings = window.Settings();
    try {
      ApplySettingsOverrides(settings, sets);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", qPrintable(ErrorText(e)));
      return 2;
    }
    window.AssignSettings(settings);
  }
  Report("window shown");

  bool added = false;
  QObject::connect(&window, &TfrmMain::PicturesAdded, [&] { added = true; });
  window.DropFiles({file});
  if (!RunUntil([&] { return added && !PreviewsOf(window)->Busy(); })) return 1;
  Settle(100);
  Report("listed, source preview shown");

  PreviewsOf(window)->tbPic->setCurrentIndex(TPreviewPane::kDestinationPage);
  if (!RunUntil([&] { return !PreviewsOf(window)->Busy(); })) return 1;
  Settle(100);
  const TPictureView* view = PreviewsOf(window)->DesEnView;
  std::printf("destination view holds %d x %d\n", view->Image().width(), view->Image().height());
  Report("destination preview shown");

  Settle(idleMs);
  Report("idle");

  if (viewer) {
    {
      const auto frmView = window.CreateViewer();
      int rendered = 0;
      QObject::connect(frmView.get(), &TfrmView::Rendered, [&] { ++rendered; });
      frmView->show();
      if (!RunUntil([&] { return rendered == 1 && !frmView->Rendering(); })) return 1;
      Settle(100);
      std::printf("viewer holds %d x %d at %d %%\n", frmView->ImageEnView->Image().width(),
                  frmView->ImageEnView->Image().height(), frmView->Zoom);
      Report("result viewer at 100 %");
      frmView->close();
    }
    Settle(idleMs);
    Report("viewer closed, idle");
  }
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quillomar"));
  QStringList args = QApplication::arguments().mid(1);
  int idleMs = 35000;
  const qsizetype at = args.indexOf(QStringLiteral("--idle"));
  if (at >= 0 && at + 1 < args.size()) {
    idleMs = std::max(0, args[at + 1].toInt());
    args.remove(at, 2);
  }
  const bool viewer = args.removeAll(QStringLiteral("--viewer")) > 0;
  QStringList sets;
  for (qsizetype i = args.indexOf(QStringLiteral("--set")); i >= 0 && i + 1 < args.size();
       i = args.indexOf(QStringLiteral("--set"))) {
    sets << args[i + 1];
    args.remove(i, 2);
  }
  if (args.size() != 2) {
    std::fprintf(
        stderr, "usage: bench_ui_memory APPDIR FILE [--idle MS] [--viewer] [--set KEY=VALUE]...\n");
    return 2;
  }
  return Run(args[0], args[1], idleMs, viewer, sets);
}
