#include <QFile>
#include <QtTest>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "util/MemoryTuning.h"

namespace {

// The "THPeligible" line of the mapping of /proc/self/smaps that holds address; -1 when the
// file or the line is missing.
int HugePageEligible(const void* address) {
  QFile smaps(QStringLiteral("/proc/self/smaps"));
  if (!smaps.open(QIODevice::ReadOnly | QIODevice::Text)) return -1;
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  bool inside = false;
  // Files under /proc report no size: read them whole rather than up to an end.
  const QList<QByteArray> lines = smaps.readAll().split('\n');
  for (const QByteArray& line : lines) {
    // A mapping's first line starts with its range, "from-to", the other lines with a "Name:".
    const int space = line.indexOf(' ');
    const int dash = line.left(space).indexOf('-');
    if (dash > 0 && space > dash && !line.left(space).contains(':')) {
      bool ok1 = false, ok2 = false;
      const std::uintptr_t from = line.left(dash).toULongLong(&ok1, 16);
      const std::uintptr_t to = line.mid(dash + 1, space - dash - 1).toULongLong(&ok2, 16);
      inside = ok1 && ok2 && at >= from && at < to;
    } else if (inside && line.startsWith("THPeligible:")) {
      return line.mid(12).trimmed().toInt();
    }
  }
  return -1;
}

bool HugePagesOnRequest() {
  QFile mode(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
  return mode.open(QIODevice::ReadOnly) && !mode.readAll().contains("[never]");
}

}  // namespace

// The allocator's settings for a run of one picture at a time.
class TestMemoryTuning : public QObject {
  Q_OBJECT

 private slots:
  // At one picture at a time a decoder buffer of the size of a photo's coefficients comes from
  // a heap region that the kernel may back with 2 MB pages.
  void DecoderBuffersGetHugePagesAtOneJob() {
#if !defined(__GLIBC__) || !defined(Q_OS_LINUX)
    QSKIP("The allocator's heap settings exist only with glibc on Linux.");
#elif defined(__SANITIZE_ADDRESS__)
    QSKIP("The address sanitizer brings its own allocator.");
#else
    if (!HugePagesOnRequest()) QSKIP("The kernel offers no transparent huge pages.");
    KeepBuffersBetweenPictures(1);
    const std::size_t size = std::size_t(20) << 20;
    void* buffer = std::malloc(size);
    QVERIFY(buffer);
    std::memset(buffer, 1, size);
    const int eligible = HugePageEligible(static_cast<char*>(buffer) + size / 2);
    std::free(buffer);
    ReturnFreedMemoryPromptly();
    if (eligible < 0) QSKIP("This kernel's smaps has no THPeligible line.");
    QCOMPARE(eligible, 1);
#endif
  }
};

QTEST_GUILESS_MAIN(TestMemoryTuning)
#include "tst_MemoryTuning.moc"
