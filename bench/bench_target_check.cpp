// The check before a run over a large list: how long CheckTargets takes for every picture's
// target and status, the listing of the pictures not included.
//
//   bench_target_check [--count N] [--runs R] [--keep DIR] [--source jpg|png|gif|tif|webp]
//
// Makes N small JPEG files (default 10000; or files of the --source format, whose header the
// check reads to count their frames) in 100 sub-folders of a temporary source folder (or
// of DIR, kept afterwards), a destination in which every tenth target exists already, and the
// job: sub-folders mirrored, renamed by "{filename}_{DATE:YYYYMMDD}_#####" from 1, written as
// PNG with the extension in upper case. The list is the N paths as made (no folder is listed).
// Then times CheckTargets R times (default 5) after one untimed pass and prints the median, the
// fastest and the slowest wall time and the median processor time (steadier on a busy machine),
// with the statuses found, so that a run can be checked.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "imaging/PictureIO.h"
#include "processing/check/TargetCheck.h"
#include "settings/JobChoices.h"

namespace {

double ProcessCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

int ArgumentAfter(const QStringList& args, const QString& name, int fallback) {
  const int i = static_cast<int>(args.indexOf(name));
  return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const int count = ArgumentAfter(args, QStringLiteral("--count"), 10000);
  const int runs = std::max(1, ArgumentAfter(args, QStringLiteral("--runs"), 5));
  const int keepAt = static_cast<int>(args.indexOf(QStringLiteral("--keep")));
  const int sourceAt = static_cast<int>(args.indexOf(QStringLiteral("--source")));
  const QString extension =
      sourceAt >= 0 && sourceAt + 1 < args.size() ? args[sourceAt + 1] : QStringLiteral("jpg");

  std::unique_ptr<QTemporaryDir> temporary;
  QString root;
  if (keepAt >= 0 && keepAt + 1 < args.size()) {
    root = QDir(args[keepAt + 1]).absolutePath();
  } else {
    temporary = std::make_unique<QTemporaryDir>();
    root = temporary->path();
  }
  const QString src = root + QStringLiteral("/src/");
  const QString out = root + QStringLiteral("/out/");
  QDir().mkpath(out);

  Picture picture;
  picture.Image = QImage(32, 24, QImage::Format_BGR888);
  picture.Image.fill(Qt::darkGreen);
  const QByteArray source = EncodePicture(picture, extension);

  JobSettings settings = JobSettings::Defaults(root + QLatin1Char('/'));
  settings.SetText(JobField::OutputFolder, out);
  settings.SetOn(JobField::RenameChecked, true);
  settings.SetText(JobField::RnMask, QStringLiteral("{filename}_{DATE:YYYYMMDD}_#####"));
  settings.SetInt(JobField::StartNo, 1);
  settings.SetInt(JobField::OutputFormat, OutputFormat::Png);
  settings.SetInt(JobField::ChangeCase, ChangeCase::UpperExtension);

  TargetCheckJob job;
  job.SourceFolder = src;
  job.Answer = StandingAnswer::SkipAll;
  std::fprintf(stderr, "making %d pictures in %s ...\n", count, qPrintable(src));
  for (int i = 0; i < count; ++i) {
    const QString folder = src + QStringLiteral("f%1/").arg(i % 100, 2, 10, QLatin1Char('0'));
    if (i < 100) QDir().mkpath(folder);
    const QString path =
        folder + QStringLiteral("IMG_%1.").arg(i, 5, 10, QLatin1Char('0')) + extension;
    if (!QFileInfo::exists(path)) {
      QFile file(path);
      if (!file.open(QIODevice::WriteOnly) || file.write(source) != source.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 2;
      }
    }
    job.Paths << path;
  }
  // Every tenth target exists: the check names them all first, then the existing ones are made.
  const TargetCheck first = CheckTargets(settings, job);
  for (int i = 0; i < first.Rows.size(); i += 10) {
    QDir().mkpath(QFileInfo(first.Rows[i].Target).absolutePath());
    QFile(first.Rows[i].Target).open(QIODevice::WriteOnly);
  }

  CheckTargets(settings, job);  // untimed: the same caches as the timed passes
  std::vector<double> ms, cpu;
  TargetCheck check;
  for (int r = 0; r < runs; ++r) {
    QElapsedTimer timer;
    const double cpuStart = ProcessCpuMs();
    timer.start();
    check = CheckTargets(settings, job);
    ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    cpu.push_back(ProcessCpuMs() - cpuStart);
  }
  std::sort(ms.begin(), ms.end());
  std::sort(cpu.begin(), cpu.end());
  std::printf(
      "%d pictures checked in %.0f ms (median of %d; fastest %.0f, slowest %.0f), processor "
      "time %.0f ms\n",
      count, ms[ms.size() / 2], runs, ms.front(), ms.back(), cpu[cpu.size() / 2]);
  std::printf("%s\n", qPrintable(TargetCountsText(check)));
  return 0;
}
