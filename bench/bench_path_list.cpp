// Reads a list of paths and takes a share of it, as quillomar-batch --list FILE --shard K/N
// does before its run (with N > 1, the foresight of the whole list's output names too), and
// prints the time and the peak memory of the process.
//   bench_path_list LIST K/N [BASE]   (BASE: as --base, the sub-folders kept below it)
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

#include "processing/shares/OutputClashes.h"
#include "processing/shares/PathList.h"
#include "settings/JobSettings.h"

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const std::optional<Shard> shard = args.size() >= 3 ? ParseShard(args[2]) : std::nullopt;
  if (!shard) {
    std::fprintf(stderr, "usage: bench_path_list LIST K/N [BASE]\n");
    return 2;
  }
  QElapsedTimer timer;
  timer.start();
  QFile file(args[1]);
  if (!file.open(QIODevice::ReadOnly)) return 2;
  // The same foresight of output names as the program's with more than one share (with the
  // default settings: no renaming, so it runs).
  const QString base = args.size() > 3 ? args[3] : QString();
  OutputClashes clashes(JobSettings(), base, *shard);
  std::function<void(const ListEntry&)> every;
  if (shard->N > 1) every = [&](const ListEntry& e) { clashes.See(e); };
  const PathList list = ReadPathList(file, {'\n', base, QStringLiteral("/")}, *shard, every);
  const qint64 ms = timer.elapsed();
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  // The processor time beside the wall time: on a shared machine the wall time carries the
  // waits for the processor.
  const long long cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000LL +
                        (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
  std::printf("%d paths, share %d/%d: %lld entries, %lld ms (processor %lld ms), peak %ld MB\n",
              list.Total, shard->K, shard->N, static_cast<long long>(list.Entries.size()),
              static_cast<long long>(ms), cpu, usage.ru_maxrss / 1024);
  return 0;
}
