// Reads a list of paths and takes a share of it, as quillomar-batch --list FILE --shard K/N
// does before its run (with N > 1, the foresight of the whole list's output names too), and
// prints the time and the peak memory of the process.
//   bench_path_list LIST K/N
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <cstdio>

#include "processing/OutputNaming.h"
#include "processing/PathList.h"
#include "settings/JobSettings.h"

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const std::optional<Shard> shard = args.size() == 3 ? ParseShard(args[2]) : std::nullopt;
  if (!shard) {
    std::fprintf(stderr, "usage: bench_path_list LIST K/N\n");
    return 2;
  }
  QElapsedTimer timer;
  timer.start();
  QFile file(args[1]);
  if (!file.open(QIODevice::ReadOnly)) return 2;
  // The same foresight of output names as the program's with more than one share.
  const JobSettings settings;
  OutputTarget target = OutputTargetOf(settings);
  target.Folder.clear();
  QHash<size_t, int> first;
  std::function<void(const ListEntry&)> every;
  if (shard->N > 1)
    every = [&](const ListEntry& e) {
      first.insert(qHash(OutputPathFor(target, settings, {}, e.Path, -1, e.Index)), e.Index);
    };
  const PathList list = ReadPathList(file, {'\n', {}, QStringLiteral("/")}, *shard, every);
  const qint64 ms = timer.elapsed();
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%d paths, share %d/%d: %lld entries, %lld ms, peak %ld MB\n", list.Total, shard->K,
              shard->N, static_cast<long long>(list.Entries.size()), static_cast<long long>(ms),
              usage.ru_maxrss / 1024);
  return 0;
}
