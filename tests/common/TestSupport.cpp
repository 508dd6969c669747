/*
 * Helpers shared by the tests. They cover paths into the source and build trees, whole-file reads
 * and writes, capture of standard error, running external programs, a Pillow decoder independent
 * of the codecs, colour comparisons and generated test pictures. MaxChannelDifference,
 * MeanChannelDifference and Psnr all walk the pictures through ForEachChannelDifference after
 * converting both to RGB888. The Unix-only helpers mount tmpfs, build over-long paths and switch
 * to the user nobody, and they need root. On other systems these helpers are stubs that mostly
 * return empty results.
 */
#include "common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <limits>
#ifdef Q_OS_WIN
#include <io.h>
// The Windows C runtime names the descriptor calls with a leading underscore; these map the POSIX
// names that StderrOf uses.
#define dup _dup
#define dup2 _dup2
#define close _close
#define fileno _fileno
#else
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>

QString SourceDir() { return QStringLiteral(QUILLOMAR_SOURCE_DIR); }

QString ExamplePhoto(const QString& name) {
  return SourceDir() + QStringLiteral("/examples/") + name;
}

QString FixturePath(const QString& name) {
  return SourceDir() + QStringLiteral("/tests/fixtures/") + name;
}

// Empty when the variable is not set, which leaves paths built on it starting at the file system
// root, such as "/src/app/quillomar-batch".
QString BinaryDir() { return qEnvironmentVariable("QUILLOMAR_BINARY_DIR"); }

ByteView View(const QByteArray& bytes) {
  // The view points into the storage of bytes itself.
  return ByteView(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                  std::size_t(bytes.size()));
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray StderrOf(const std::function<void()>& f) {
  // Flushed first, so text buffered before the call still reaches the real standard error rather
  // than the capture.
  std::fflush(stderr);
  std::FILE* sink = std::tmpfile();
  if (!sink) return QByteArrayLiteral("(no temporary file)");
  const int saved = dup(2);
  // Descriptor 2 itself is redirected, so output that native libraries write straight to the
  // descriptor is caught too, not only what goes through stdio's stream.
  dup2(fileno(sink), 2);
  std::exception_ptr failure;
  try {
    f();
  } catch (...) {
    // The exception is held until descriptor 2 is restored, so a throwing f cannot leave standard
    // error redirected.
    failure = std::current_exception();
  }
  // Flushed again, so whatever f left in stderr's buffer lands in the temporary file before the
  // switch back.
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::rewind(sink);
  QByteArray text;
  char buffer[512];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, sink))
    text.append(buffer, qsizetype(n));
  std::fclose(sink);
  if (failure) std::rethrow_exception(failure);
  return text;
}

QString SystemPython() { return QStringLiteral("/usr/bin/python3"); }

ProcessResult RunProgram(const QString& program, const QStringList& args, int timeoutMs,
                         const QString& workingDir) {
  QProcess process;
  if (!workingDir.isEmpty()) process.setWorkingDirectory(workingDir);
  process.start(program, args);
  ProcessResult result;
  // When the program cannot start, ExitCode stays -1 and Err holds Qt's reason.
  if (!process.waitForStarted(timeoutMs)) {
    result.Err = process.errorString().toUtf8();
    return result;
  }
  // Closing standard input gives a program that reads it an end of input instead of a wait.
  process.closeWriteChannel();
  process.waitForFinished(timeoutMs);
  result.Out = process.readAllStandardOutput();
  result.Err = process.readAllStandardError();
  // A crash reports -1 rather than the exit code Qt holds.
  result.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  return result;
}

ProcessResult RunPython(const QString& script, const QStringList& args) {
  return RunProgram(SystemPython(), QStringList{QStringLiteral("-c"), script} + args);
}

QImage DecodeWithPillow(const QString& path, QString* error) {
  // The script writes "W H" and a newline, then the raw RGB bytes row by row; convert('RGB') drops
  // alpha and expands palettes.
  static const char kScript[] =
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1])\n"
      "im.load()\n"
      "rgb = im.convert('RGB')\n"
      "sys.stdout.buffer.write(b'%d %d\\n' % rgb.size)\n"
      "sys.stdout.buffer.write(rgb.tobytes())\n";
  const ProcessResult r = RunPython(QString::fromLatin1(kScript), {path});
  if (r.ExitCode != 0) {
    if (error) *error = QString::fromUtf8(r.Err);
    return {};
  }
  const int eol = r.Out.indexOf('\n');
  const QList<QByteArray> size = r.Out.left(eol).split(' ');
  if (eol < 0 || size.size() != 2) {
    if (error) *error = QStringLiteral("unexpected output from Pillow");
    return {};
  }
  const int w = size[0].toInt();
  const int h = size[1].toInt();
  // The rest must be exactly w × h × 3 bytes: a 640 × 480 picture needs 921600 bytes after the
  // header line.
  if (r.Out.size() - eol - 1 != qsizetype(w) * h * 3) {
    if (error) *error = QStringLiteral("short output from Pillow");
    return {};
  }
  QImage image(w, h, QImage::Format_RGB888);
  const char* src = r.Out.constData() + eol + 1;
  // Copied row by row because QImage pads each row to a multiple of four bytes: a 5-pixel row
  // holds 15 bytes in a 16-byte line.
  for (int y = 0; y < h; ++y) memcpy(image.scanLine(y), src + qsizetype(y) * w * 3, size_t(w) * 3);
  return image;
}

namespace {

// Calls f with the absolute difference of every colour channel of two pictures of one size.
template <typename F>
bool ForEachChannelDifference(const QImage& a, const QImage& b, F&& f) {
  if (a.isNull() || b.isNull() || a.size() != b.size()) return false;
  // Both are converted to RGB888, so pictures of different formats compare channel by channel;
  // alpha is not compared.
  const QImage ra = a.convertToFormat(QImage::Format_RGB888);
  const QImage rb = b.convertToFormat(QImage::Format_RGB888);
  for (int y = 0; y < ra.height(); ++y) {
    const uchar* pa = ra.constScanLine(y);
    const uchar* pb = rb.constScanLine(y);
    for (int x = 0; x < ra.width() * 3; ++x) f(std::abs(pa[x] - pb[x]));
  }
  return true;
}

}  // namespace

int MaxChannelDifference(const QImage& a, const QImage& b) {
  int worst = 0;
  const bool same = ForEachChannelDifference(a, b, [&](int d) { worst = std::max(worst, d); });
  return same ? worst : -1;
}

double MeanChannelDifference(const QImage& a, const QImage& b) {
  double sum = 0;
  if (!ForEachChannelDifference(a, b, [&](int d) { sum += d; }))
    return std::numeric_limits<double>::infinity();
  return sum / (double(a.width()) * a.height() * 3);
}

double Psnr(const QImage& a, const QImage& b) {
  double squares = 0;
  if (!ForEachChannelDifference(a, b, [&](int d) { squares += double(d) * d; })) return 0;
  const double mean = squares / (double(a.width()) * a.height() * 3);
  if (mean == 0) return std::numeric_limits<double>::infinity();
  // The value is 10·log10(255²/mean). A mean squared difference of 1 gives about 48.1 dB; a mean
  // of 100 gives about 28.1 dB.
  return 10 * std::log10(255.0 * 255.0 / mean);
}

QImage MakeTestPicture(int width, int height) {
  QImage image(width, height, QImage::Format_BGR888);
  for (int y = 0; y < height; ++y) {
    uchar* p = image.scanLine(y);
    for (int x = 0; x < width; ++x) {
      const double fx = double(x) / std::max(1, width - 1);
      const double fy = double(y) / std::max(1, height - 1);
      // detail lies in -8..8 and repeats every 17 steps; x = 1, y = 0 gives 7 - 8 = -1.
      const int detail = ((x * 7 + y * 13) % 17) - 8;
      const int r = int(255 * fx) + detail;
      const int g = int(255 * fy) - detail;
      // Blue follows a sine over fx + fy, which runs from 0 to 2, so two full waves cross the
      // diagonal, staying between 7 and 247.
      const int b = int(127 + 120 * std::sin(6.28318 * (fx + fy)));
      // Written blue, green, red: the byte order of Format_BGR888 in memory.
      p[3 * x + 0] = uchar(std::clamp(b, 0, 255));
      p[3 * x + 1] = uchar(std::clamp(g, 0, 255));
      p[3 * x + 2] = uchar(std::clamp(r, 0, 255));
    }
  }
  return image;
}

QImage MakeIndexed(int width, int height, int colours) {
  QImage image(width, height, QImage::Format_Indexed8);
  QList<QRgb> table;
  for (int i = 0; i < colours; ++i) table.append(qRgb(255 - i, (i * 37) % 256, (i * 101) % 256));
  image.setColorTable(table);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.scanLine(y)[x] = uchar((x / 3 + y * 7 + 190) % colours);
  return image;
}

QImage MakeFewColours(int width, int height, const QList<QRgb>& colours) {
  QImage image(width, height, QImage::Format_BGR888);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, colours[(x / 4 + y) % colours.size()]);
  return image;
}

Picture SolidPicture(int width, int height, QColor color) {
  Picture picture;
  picture.Image = QImage(width, height, QImage::Format_BGR888);
  picture.Image.fill(color);
  return picture;
}

QRect ChangedRect(const QImage& before, const QImage& after) {
  QRect rect;
  for (int y = 0; y < before.height(); ++y)
    for (int x = 0; x < before.width(); ++x)
      if (before.pixel(x, y) != after.pixel(x, y)) rect |= QRect(x, y, 1, 1);
  return rect;
}

SmallFileSystem::SmallFileSystem(const QString& folder, int megabytes) : Folder(folder) {
  QDir().mkpath(folder);
  const ProcessResult r =
      RunProgram(QStringLiteral("mount"),
                 {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                  QStringLiteral("size=%1m").arg(megabytes), QStringLiteral("tmpfs"), folder});
  // Recorded for IsMounted and Problem, and so that the destructor unmounts only what was mounted.
  Mounted = r.ExitCode == 0;
  if (!Mounted)
    Why = QStringLiteral("cannot mount a %1 MB tmpfs on %2 (it needs root): %3")
              .arg(megabytes)
              .arg(folder, QString::fromLocal8Bit(r.Err).trimmed());
}

SmallFileSystem::~SmallFileSystem() {
  if (!Mounted) return;
  // Lazily, so that a file still open somewhere cannot keep the mount behind.
  RunProgram(QStringLiteral("umount"), {QStringLiteral("-l"), Folder});
}

bool SmallFileSystem::MakeReadOnly() {
  return Mounted && RunProgram(QStringLiteral("mount"),
                               {QStringLiteral("-o"), QStringLiteral("remount,ro"), Folder})
                            .ExitCode == 0;
}

#ifdef Q_OS_UNIX

QString MakeFolderTooDeep(const QString& base) {
  const QByteArray level(200, 'd');
  // Each level is made and opened relative to a descriptor of the one above, so no call ever
  // passes the full path, which would exceed the limit.
  int fd = ::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {};
  QString path = base;
  // Each level adds 200 characters plus a slash. Below "/tmp/x" the path reaches 4026 bytes after
  // 20 levels and 4227 after 21, where the loop stops.
  while (QFile::encodeName(path).size() <= 4096) {
    // EEXIST is accepted, so a chain left by an earlier run is walked down rather than abandoned.
    if (::mkdirat(fd, level.constData(), 0755) != 0 && errno != EEXIST) break;
    const int next = ::openat(fd, level.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = next;
    if (fd < 0) return {};
    path += QLatin1Char('/') + QString::fromLatin1(level);
  }
  ::close(fd);
  return QFile::encodeName(path).size() > 4096 ? path : QString();
}

void RemoveFolderTree(const QString& folder) {
  // rm walks the tree by descriptors, whatever the length of its paths.
  QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), folder});
}

QString SwitchUserProgram() {
  // Only an effective user id of 0 may switch users.
  if (::geteuid() != 0) return {};
  const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
  if (setpriv.isEmpty()) return {};
  // Some containers forbid the switch: try it once.
  QProcess probe;
  // The probe runs /bin/true as nobody; a timeout, a crash or a non-zero exit means the switch
  // cannot be used here.
  probe.start(setpriv, RunAsNobodyArguments(QStringLiteral("/bin/true"), {}));
  if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit ||
      probe.exitCode() != 0)
    return {};
  return setpriv;
}

uint NobodyId() {
  const passwd* nobody = ::getpwnam("nobody");
  return nobody ? nobody->pw_uid : 65534;
}

QStringList RunAsNobodyArguments(const QString& program, const QStringList& args) {
  const QString id = QString::number(NobodyId());
  // setpriv sets the real and effective user and group ids to nobody's and drops the supplementary
  // groups before it runs program.
  return QStringList{QStringLiteral("--reuid=") + id, QStringLiteral("--regid=") + id,
                     QStringLiteral("--clear-groups"), program} +
         args;
}

#else

// Without Unix there are no over-long folders and no user switch, and program runs with its
// arguments as given.
QString MakeFolderTooDeep(const QString&) { return {}; }
void RemoveFolderTree(const QString& folder) { QDir(folder).removeRecursively(); }
QString SwitchUserProgram() { return {}; }
uint NobodyId() { return 65534; }
QStringList RunAsNobodyArguments(const QString& program, const QStringList& args) {
  return QStringList{program} + args;
}

#endif
