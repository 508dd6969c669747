// What the run's memory budget counts for a picture's work against what the work holds: for a
// table of jobs (every output format, resize, colour reduction, flattening, extra sizes, a change
// of DPI, reduced and progressive JPEG decodes) the work's peak, measured as the rise of the
// process's peak resident memory, stays within WorkMemoryEstimate, and the estimate is not
// wildly above it (that would hold back pictures the memory has room for).
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include "common/FixtureFolder.h"
#include "common/TestSupport.h"
#include "imaging/PictureIO.h"
#include "imaging/PictureLimits.h"
#include "processing/work/PictureWork.h"
#include "processing/work/RunSettings.h"
#include "processing/work/WorkMemory.h"
#include "settings/SettingsSources.h"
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

// Makes the peak resident memory (VmHWM) that of now.
bool ResetPeak() {
  QFile refs(QStringLiteral("/proc/self/clear_refs"));
  return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// Noise, which no encoder compresses: the most any of them holds.
Picture Noise(int width, int height, bool alpha) {
  QRandomGenerator random(7);
  Picture picture;
  picture.Image = QImage(width, height, QImage::Format_BGR888);
  for (int y = 0; y < height; ++y)
    random.fillRange(reinterpret_cast<quint32*>(picture.Image.scanLine(y)), width * 3 / 4);
  if (alpha) {
    picture.Alpha = QImage(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
      random.fillRange(reinterpret_cast<quint32*>(picture.Alpha.scanLine(y)), width / 4);
  }
  return picture;
}

}  // namespace

class TestWorkMemory : public QObject, FixtureFolder {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // As in the programs: every block of 1 MB or more is mapped on its own and returned when
    // freed, so that the resident memory follows what the work holds.
    ReturnFreedMemoryPromptly();
    QVERIFY(Dir.isValid());
    if (!ResetPeak())
      QSKIP("The peak resident memory cannot be reset here (/proc/self/clear_refs).");
    const int w = 1600, h = 1000;  // width a multiple of 4: the noise fills whole rows
    WritePicture(Noise(w, h, false), PathOf(QStringLiteral("rgb.png")));
    WritePicture(Noise(w, h, true), PathOf(QStringLiteral("rgba.png")));
    Picture photo = Noise(w, h, false);
    photo.Params.JpegQuality = 95;
    WritePicture(photo, PathOf(QStringLiteral("rgb.jpg")));
    const ProcessResult progressive =
        RunProgram(QStringLiteral("jpegtran"),
                   {QStringLiteral("-progressive"), QStringLiteral("-outfile"),
                    PathOf(QStringLiteral("progressive.jpg")), PathOf(QStringLiteral("rgb.jpg"))});
    QVERIFY2(progressive.ExitCode == 0, progressive.Err.constData());
  }

  void EstimateCoversThePeak_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("keys");
    const QStringList own = {"ResizeChecked=0"};
    QTest::newRow("PNG fitted into 640 x 480, JPEG") << "rgb.png" << QStringList{};
    QTest::newRow("PNG to PNG") << "rgb.png" << own + QStringList{"OutputFormat=2"};
    QTest::newRow("PNG with alpha to PNG") << "rgba.png" << own + QStringList{"OutputFormat=2"};
    QTest::newRow("alpha flattened for JPEG") << "rgba.png" << own;
    QTest::newRow("to BMP, 256 colours")
        << "rgb.png" << own + QStringList{"OutputFormat=1", "BmpColor=3"};
    QTest::newRow("to TIFF, LZW") << "rgba.png"
                                  << own + QStringList{"OutputFormat=3", "TIFFComp=5"};
    QTest::newRow("to GIF") << "rgb.png" << own + QStringList{"OutputFormat=4"};
    QTest::newRow("to GIF with alpha") << "rgba.png" << own + QStringList{"OutputFormat=4"};
    QTest::newRow("to PCX") << "rgb.png" << own + QStringList{"OutputFormat=5"};
    QTest::newRow("to TGA with alpha") << "rgba.png" << own + QStringList{"OutputFormat=6"};
    QTest::newRow("to WebP with alpha") << "rgba.png" << own + QStringList{"OutputFormat=7"};
    QTest::newRow("to AVIF") << "rgb.png" << own + QStringList{"OutputFormat=8"};
    QTest::newRow("JPEG decoded reduced for the fit") << "rgb.jpg" << QStringList{};
    QTest::newRow("progressive JPEG at its own size") << "progressive.jpg" << own;
    QTest::newRow("two extra sizes")
        << "progressive.jpg" << QStringList{"Extra1Checked=1", "Extra2Checked=1"};
    QTest::newRow("extra sizes from alpha, metadata removed")
        << "rgba.png"
        << own +
               QStringList{"RemoveExif=1", "Extra1Checked=1", "Extra2Checked=1", "Extra2Format=2"};
    QTest::newRow("change of DPI") << "rgb.png" << own + QStringList{"ChangeDPI=1", "NewDPI=200"};
  }
  void EstimateCoversThePeak() {
    QFETCH(QString, source);
    QFETCH(QStringList, keys);
    JobSettings settings = JobSettings::Defaults(Dir.path() + QLatin1Char('/'));
    ApplySettingsOverrides(settings, keys);
    settings = NormalizedForRun(settings);
    const QString path = PathOf(source);
    const qint64 estimate = WorkMemoryEstimate(path, settings);

    PictureWork work = MakePictureWork(path, settings);
    const qint64 before = StatusBytes("VmRSS");
    QVERIFY(ResetPeak());
    DoPictureWork(work);
    const qint64 peak = StatusBytes("VmHWM") - before;
    QCOMPARE(work.Out.Reached, PictureWork::Stage::Finished);
    QVERIFY(!work.Out.Encoded.isEmpty());
    const QString figures = QStringLiteral("estimate %1 MB, peak %2 MB")
                                .arg(estimate / 1048576.0, 0, 'f', 1)
                                .arg(peak / 1048576.0, 0, 'f', 1);
    QVERIFY2(peak <= estimate, qPrintable(figures));
    QVERIFY2(estimate <= 4 * peak + (48 << 20), qPrintable(figures));
  }

  // A JPEG that the resize reduces while decoding (to 1000 x 750) is counted at its reduced
  // size: far below the whole picture's 36 MB.
  void ReducedDecodeCountsReduced() {
    Picture photo;
    photo.Image = MakeTestPicture(4000, 3000);
    const QString path = Dir.filePath(QStringLiteral("photo.jpg"));
    WritePicture(photo, path);
    const JobSettings settings =
        NormalizedForRun(JobSettings::Defaults(Dir.path() + QLatin1Char('/')));
    const qint64 estimate = WorkMemoryEstimate(path, settings);
    QVERIFY(estimate > PictureBytes(1000, 750, false));
    QVERIFY(estimate < PictureBytes(4000, 3000, false) / 2);
  }

  // A file whose header cannot be read fails at its read and is counted as nothing; a HEIC whose
  // container says 16 x 12 but whose grid describes 14441 x 27759 is counted as the grid (and
  // is refused before decoding), not as the container's picture.
  void CountsWhatTheHeaderSays() {
    const JobSettings settings = JobSettings::Defaults(Dir.path() + QLatin1Char('/'));
    const QString text = Dir.filePath(QStringLiteral("notes.png"));
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not a picture") > 0);
    file.close();
    QCOMPARE(WorkMemoryEstimate(text, settings), 0);
    QCOMPARE(WorkMemoryEstimate(Dir.filePath(QStringLiteral("missing.png")), settings), 0);
    const QString heic =
        FixturePath(QStringLiteral("heic_grid_claims_401_megapixels_behind_an_unread_index.heic"));
    QVERIFY(WorkMemoryEstimate(heic, settings) >= qint64(14441) * 27759 * 3);
  }
};

QTEST_GUILESS_MAIN(TestWorkMemory)
#include "tst_WorkMemory.moc"
