// The destination preview's own work, timed: BuildPreview on one picture (the run's steps,
// the temporary file written and read back) and the picture made ready for the view.
//
//   bench_preview [--runs N] [--set KEY=VALUE]... FILE...
//
// The job is the default one (resize into 640 x 480 keeping the aspect, Lanczos3, JPEG
// quality 80, no watermark) with the settings overrides given. Prints, per file, the median
// and the best wall time of N builds (default 9) after one untimed build, in milliseconds.
// The window's own share (the view painting the result) is timed by bench_ui_preview.
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "util/Errors.h"
#include "viewing/Preview.h"

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  QTemporaryDir dir;
  const QString appDir = dir.path() + QLatin1Char('/');
  JobSettings settings = JobSettings::Defaults(appDir);
  settings.SetText(JobField::OutputFolder, dir.path());
  int runs = 9;
  QStringList files;
  for (int i = 0; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--runs") && i + 1 < args.size()) {
      runs = std::max(1, args[++i].toInt());
    } else if (args[i] == QLatin1String("--set") && i + 1 < args.size()) {
      const QString kv = args[++i];
      const int eq = kv.indexOf(QLatin1Char('='));
      const FieldInfo* field = FindField(kv.left(eq));
      if (eq < 0 || !field || !settings.SetFromSettingsText(field->Id, kv.mid(eq + 1))) {
        std::fprintf(stderr, "bad setting: %s\n", qPrintable(kv));
        return 2;
      }
    } else {
      files << args[i];
    }
  }
  if (files.isEmpty()) {
    std::fprintf(stderr, "usage: bench_preview [--runs N] [--set KEY=VALUE]... FILE...\n");
    return 2;
  }
  const PreviewJob job{settings, appDir, QString()};
  for (const QString& file : files) {
    try {
      PreviewResult result = BuildPreview(file, job);  // warm-up
      std::vector<double> ms;
      for (int r = 0; r < runs; ++r) {
        QElapsedTimer clock;
        clock.start();
        const ReadyPreview ready = MakeReadyPreview(file, job);
        ms.push_back(clock.nsecsElapsed() / 1e6);
        if (!ready.Error.isEmpty()) throw QuillomarError(ready.Error);
        result = ready.Result;
      }
      std::sort(ms.begin(), ms.end());
      std::printf("%s: median %.1f ms, best %.1f ms (%d builds) -> %d x %d, %lld bytes\n",
                  qPrintable(QDir::toNativeSeparators(file)), ms[ms.size() / 2], ms.front(), runs,
                  result.Shown.Width(), result.Shown.Height(), result.TempSize);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", qPrintable(file), qPrintable(ErrorText(e)));
      return 1;
    }
  }
  return 0;
}
