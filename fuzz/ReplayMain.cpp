// The fuzz targets without libFuzzer: every target's entry point in one program that feeds it
// files, so that each sanitizer build reads again the seeds and the files of every fault the
// fuzzing has found, and none of those faults can come back unnoticed.
//
//   fuzz_replay TARGET SEEDS [FOLDER...]
//
// runs TARGET (fuzz_TARGET.cpp) over every file of SEEDS and over the files of each further
// FOLDER whose extension the target's codec reads (tests/fixtures holds the reproducers, named
// after their fault, beside other fixtures). A finding aborts, as it does under libFuzzer; the
// file in hand has been named first. A target whose input is not a file of any format (a
// writer's, QuillomarFuzzExtension() null) is fed its seeds alone.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "FuzzTargets.inc"
#include "imaging/CodecRegistry.h"

namespace {

struct Target {
  const char* Name;
  int (*Entry)(const std::uint8_t*, std::size_t);
  const char* (*Extension)();
};

const Target kTargets[] = {QUILLOMAR_FUZZ_TARGETS};

// Feeds one file to the target; false when the file cannot be read.
bool Replay(const Target& target, const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
    return false;
  }
  const QByteArray bytes = file.readAll();
  std::fprintf(stderr, "%s: %s (%lld bytes)\n", target.Name, qPrintable(path),
               static_cast<long long>(bytes.size()));
  target.Entry(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
               static_cast<std::size_t>(bytes.size()));
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: fuzz_replay TARGET SEEDS [FOLDER...]\n");
    return 2;
  }
  const Target* target = nullptr;
  for (const Target& t : kTargets)
    if (std::strcmp(t.Name, argv[1]) == 0) target = &t;
  if (!target) {
    std::fprintf(stderr, "no fuzz target %s\n", argv[1]);
    return 2;
  }
  const char* extension = target->Extension();
  const Codec* codec =
      extension ? CodecRegistry::Instance().ForExtension(QString::fromLatin1(extension)) : nullptr;
  if (extension && !codec) return 2;
  int replayed = 0;
  bool allRead = true;
  for (int i = 2; i < argc; ++i) {
    if (i > 2 && !codec) break;
    const QFileInfoList files =
        QDir(QString::fromLocal8Bit(argv[i])).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
      // The seeds are all the target's; another folder's files only by their extension.
      if (i > 2 && !codec->Extensions().contains(file.suffix().toLower())) continue;
      allRead = Replay(*target, file.filePath()) && allRead;
      ++replayed;
    }
  }
  std::fprintf(stderr, "%s: %d files replayed\n", target->Name, replayed);
  // A target without a single input would test nothing.
  return allRead && replayed > 0 ? 0 : 1;
}
