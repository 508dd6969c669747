// What one picture's work holds at its peak, against what the run's memory budget counts for it.
//
//   bench_work_memory FILE [KEY=VALUE]...
//     The picture work of a run (DoPictureWork: read, preparation, resize, watermark, colour
//     depth, encoding of the main output and of every extra size) on FILE, with the default job
//     and the given settings keys (as --set takes them). Prints WorkMemoryEstimate, the peak of
//     the work measured as the rise of the process's peak resident memory over what it held
//     before (/proc/self/status VmHWM, reset through /proc/self/clear_refs), and their ratio.
//     The estimate should never be below the peak.
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#include "processing/work/PictureWork.h"
#include "processing/work/RunSettings.h"
#include "processing/work/WorkMemory.h"
#include "settings/SettingsSources.h"
#include "util/Errors.h"
#include "util/MemoryTuning.h"

namespace {

// A line "Key:   1234 kB" of /proc/self/status, in bytes; -1 where there is none.
qint64 StatusBytes(const char* key) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  const QByteArray prefix = QByteArray(key) + ':';
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(prefix))
      return line.mid(prefix.size()).trimmed().split(' ')[0].toLongLong() * 1024;
  return -1;
}

// Makes VmHWM the resident memory of now (Linux 4.0 and later).
bool ResetPeak() {
  QFile refs(QStringLiteral("/proc/self/clear_refs"));
  return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments().mid(1);
  if (args.isEmpty()) {
    std::fprintf(stderr, "usage: bench_work_memory FILE [KEY=VALUE]...\n");
    return 2;
  }
  // Every block of 1 MB or more mapped on its own and given back when freed, as in the programs.
  ReturnFreedMemoryPromptly();
  JobSettings settings = JobSettings::Defaults(QStringLiteral("/nonexistent/"));
  try {
    ApplySettingsOverrides(settings, args.mid(1));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", qPrintable(ErrorText(e)));
    return 2;
  }
  settings = NormalizedForRun(settings);
  const QString path = args[0];
  const qint64 estimate = WorkMemoryEstimate(path, settings);

  qint64 peak = 0;
  {
    PictureWork work = MakePictureWork(path, settings);
    const qint64 before = StatusBytes("VmRSS");
    if (!ResetPeak()) {
      std::fprintf(stderr, "cannot reset the peak (/proc/self/clear_refs)\n");
      return 1;
    }
    DoPictureWork(work);
    peak = StatusBytes("VmHWM") - before;
    if (work.Out.Reached != PictureWork::Stage::Finished) {
      std::fprintf(stderr, "%s: the work did not finish\n", qPrintable(path));
      return 1;
    }
  }
  std::printf("%s %s: estimate %.1f MB, peak %.1f MB, estimate / peak %.2f\n", qPrintable(path),
              qPrintable(args.mid(1).join(' ')), estimate / 1048576.0, peak / 1048576.0,
              peak > 0 ? double(estimate) / peak : 0.0);
  return estimate >= peak ? 0 : 1;
}
