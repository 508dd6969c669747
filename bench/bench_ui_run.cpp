// A run from the main window, timed in the program itself.
//
//   bench_ui_run [--destination] APPDIR SETTINGS OUTDIR PICTURE...
//
// Opens the main window over APPDIR, loads the settings file SETTINGS into its option
// controls, makes OUTDIR the destination, lists the pictures as a drop does, and presses
// "&Process" on the Output page, as a user would. Reports the run's pictures per second (from
// the press to the completion question, which is answered No) and the longest time the
// window's event loop went without running a 1-ms timer during the run, with how much of that
// time the window's thread spent working (the rest it waited for a processor). For comparison,
// the same figure for the idle window over the two seconds before the press: what the machine
// itself costs. --destination shows the destination tab first, so that the preview of the
// highlighted row stays on view through the run. Every gap of 50 ms or more in the run is
// reported on standard error with the last details lines. Exits with 1 unless every picture
// was written.
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "app/window/PreviewPane.h"
#include "app/window/uMain.h"
#include "processing/ui/uProcessing.h"
#include "settings/SettingsFiles.h"

namespace {

constexpr qint64 kReportedGapMs = 50;
constexpr int kIdleMs = 2000;

// Processor time the calling thread has used, in milliseconds.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void Settle(int ms) {
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A 1-ms timer on the window's thread: the longest time between two of its ticks, and how
// much of it the thread spent working.
struct Ticker {
  QTimer Timer;
  QElapsedTimer Gap;
  bool Measuring = false;
  qint64 Longest = 0;
  qint64 Ticks = 0;
  double LastCpu = 0;
  double BusyInLongest = 0;
  double LongestBusy = 0;
  std::function<void(qint64 gap, double busy)> OnGap;

  Ticker() {
    Timer.setInterval(1);
    Timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&Timer, &QTimer::timeout, [this] { Tick(); });
    Timer.start();
  }
  void Start() {
    Measuring = true;
    Longest = Ticks = 0;
    BusyInLongest = LongestBusy = 0;
    Gap.start();
    LastCpu = ThreadCpuMs();
  }
  void Tick() {
    if (!Measuring) return;
    const qint64 gap = Gap.restart();
    const double cpu = ThreadCpuMs();
    const double busy = cpu - LastCpu;
    LastCpu = cpu;
    ++Ticks;
    LongestBusy = std::max(LongestBusy, busy);
    if (gap > Longest) {
      Longest = gap;
      BusyInLongest = busy;
    }
    if (OnGap) OnGap(gap, busy);
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quillomar"));
  QStringList args = QApplication::arguments().mid(1);
  const bool destination = args.removeAll(QStringLiteral("--destination")) > 0;
  if (args.size() < 4) {
    std::fprintf(stderr, "usage: bench_ui_run [--destination] APPDIR SETTINGS OUTDIR PICTURE...\n");
    return 2;
  }
  const QString appDir = args[0];
  TfrmMain window(appDir);
  window.show();
  Settle(300);

  JobSettings settings = LoadSettingsFile(args[1], appDir);
  settings.SetText(JobField::OutputFolder, args[2]);
  window.AssignSettings(settings);
  const QStringList pictures = args.mid(3);
  {
    QEventLoop listed;
    QObject::connect(&window, &TfrmMain::PicturesAdded, &listed, &QEventLoop::quit);
    window.DropFiles(pictures);
    listed.exec();
  }
  if (destination)
    window.findChild<TPreviewPane*>(QStringLiteral("Previews"))
        ->tbPic->setCurrentIndex(TPreviewPane::kDestinationPage);
  window.findChild<QStackedWidget*>(QStringLiteral("plOption"))
      ->setCurrentIndex(TfrmMain::kOutputPage);
  Settle(300);

  Ticker ticker;
  // The idle window first: what the machine itself costs.
  ticker.Start();
  Settle(kIdleMs);
  const qint64 idleLongest = ticker.Longest;
  ticker.Measuring = false;

  // The clock runs from the press to the completion question, which the ticker answers.
  QElapsedTimer clock;
  double seconds = 0;
  ticker.OnGap = [&](qint64 gap, double busy) {
    // Where the run was when the window stood still, for the one who looks into it.
    if (gap >= kReportedGapMs) {
      const QString details = window.ProcessDialog().mDetails()->toPlainText();
      std::fprintf(stderr, "gap of %lld ms (the window's thread working %.1f ms of it) after: %s\n",
                   static_cast<long long>(gap), busy,
                   qPrintable(details.right(100).replace(QLatin1Char('\n'), " | ")));
    }
  };
  QObject::connect(&ticker.Timer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      if (ticker.Measuring) seconds = clock.nsecsElapsed() / 1e9;
      ticker.Measuring = false;
      box->button(QMessageBox::No)->click();
    }
  });
  QObject::connect(&window, &TfrmMain::RunStarted, [&] { ticker.Start(); });
  clock.start();
  // Returns when the run has ended.
  window.findChild<QPushButton*>(QStringLiteral("btnProcess"))->click();
  if (ticker.Measuring) seconds = clock.nsecsElapsed() / 1e9;  // ended without the question
  ticker.Timer.stop();

  const BatchOutcome& run = window.LastRunOutcome();
  std::printf(
      "window run: %d pictures written of %lld in %.3f s = %.2f pictures/s; longest gap "
      "between two handled events %lld ms (the window's thread working %.1f ms of it; at most "
      "%.1f ms between two of %lld ticks of a 1-ms timer); idle window before: %lld ms%s\n",
      run.Written, static_cast<long long>(pictures.size()), seconds, run.Written / seconds,
      static_cast<long long>(ticker.Longest), ticker.BusyInLongest, ticker.LongestBusy,
      static_cast<long long>(ticker.Ticks), static_cast<long long>(idleLongest),
      destination ? "; destination tab shown" : "");
  return run.Written == pictures.size() ? 0 : 1;
}
