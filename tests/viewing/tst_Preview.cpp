// The destination preview: the run's own steps on one picture, written to the temporary file
// of the output format and read back.
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <atomic>

#include "common/TestSupport.h"
#include "imaging/PictureIO.h"
#include "processing/RecordingHost.h"
#include "processing/run/BatchRun.h"
#include "processing/work/OutputFormats.h"
#include "settings/JobChoices.h"
#include "util/Errors.h"
#include "util/PathText.h"
#include "util/uFunction.h"
#include "viewing/Preview.h"

Q_DECLARE_METATYPE(JobSettings)

namespace {

QString Slash(const QString& folder) { return WithTrailingBackslash(folder); }

// A job writing into out, with a fixed watermark position so that two runs draw alike.
JobSettings Job(const QString& appDir, const QString& out) {
  JobSettings s = JobSettings::Defaults(appDir);
  s.SetText(JobField::OutputFolder, out);
  s.SetInt(JobField::WmPosit, WatermarkPosition::BottomRight);
  return s;
}

}  // namespace

class TestPreview : public QObject {
  Q_OBJECT

 private slots:
  // The temporary file holds exactly the bytes the run writes for the same picture and job,
  // and the view gets that file read back.
  void SameBytesAsTheRun_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("overrides");
    QTest::addColumn<QString>("metadata");  // the words of the line's "metadata:"
    const QString kept = QStringLiteral("kept"), none = QStringLiteral("none");
    QTest::newRow("default job") << "Storm.jpg" << QStringList() << kept;
    QTest::newRow("text watermark") << "Garden.jpg" << QStringList{"WatermarkChecked=1"} << kept;
    QTest::newRow("logo, Cut centred")
        << "LadyBird.jpg"
        << QStringList{"WatermarkChecked=1", "WmType=1", "RsMode=0", "RsAlign=1", "RsValign=1"}
        << kept;
    QTest::newRow("PNG, no resize")
        << "Storm.jpg" << QStringList{"ResizeChecked=0", "OutputFormat=2", "PNGComp=1"} << kept;
    QTest::newRow("GIF 16 colours")
        << "YellowFlower.jpg" << QStringList{"OutputFormat=4", "GIFColor=4"} << none;
    QTest::newRow("BMP black and white")
        << "Garden.jpg" << QStringList{"OutputFormat=1", "BmpColor=1", "MetaAuthor=Jane"} << none;
    QTest::newRow("TIFF LZW, DPI 300")
        << "Storm.jpg" << QStringList{"OutputFormat=3", "TIFFComp=5", "ChangeDPI=1", "NewDPI=300"}
        << kept;
    QTest::newRow("JPEG kept as it is")
        << "LadyBird.jpg" << QStringList{"ResizeChecked=0", "KeepQuality=1"}
        << "kept; output: kept its JPEG data";
    QTest::newRow("JPEG quality 10") << "Garden.jpg" << QStringList{"JPEGQuality=0"} << kept;
    QTest::newRow("no filter selected") << "Storm.jpg" << QStringList{"Filter=-1"} << kept;
    QTest::newRow("WebP lossless")
        << "Storm.jpg" << QStringList{"OutputFormat=7", "WebPLossless=1"} << kept;
    QTest::newRow("AVIF, speed 10")
        << "Garden.jpg" << QStringList{"OutputFormat=8", "AVIFSpeed=10", "WatermarkChecked=1"}
        << kept;
    QTest::newRow("private data removed, author stamped")
        << "Storm.jpg" << QStringList{"MetaRemove=1", "MetaAuthor=Jane Doe {$EY}"}
        << "private removed, stamped";
    QTest::newRow("EXIF removed, copyright stamped")
        << "Storm.jpg" << QStringList{"RemoveExif=1", "MetaCopyright=Jane Doe"}
        << "removed, stamped";
    QTest::newRow("all removed, both stamped")
        << "Storm.jpg" << QStringList{"MetaRemove=2", "MetaAuthor=Jane", "MetaCopyright=Jane"}
        << "removed, stamped";
    QTest::newRow("text sized to the picture, automatic place and colour")
        << "LadyBird.jpg"
        << QStringList{"WatermarkChecked=1", "WmRelSize=6", "WmAutoColor=1", "WmPosit=10"} << kept;
    QTest::newRow("logo sized to the picture, tiled")
        << "Storm.jpg"
        << QStringList{"WatermarkChecked=1", "WmType=1", "WmRelSize=10", "WmPosit=11"} << kept;
  }
  void SameBytesAsTheRun() {
    QFETCH(QString, source);
    QFETCH(QStringList, overrides);
    QFETCH(QString, metadata);
    QTemporaryDir app, out;
    const QString appDir = Slash(app.path());
    QDir().mkpath(appDir + "Data");
    QFile::copy(SourceDir() + "/data/Data/dontcopy.png", appDir + "Data/dontcopy.png");
    JobSettings job = Job(appDir, out.path());
    for (const QString& o : overrides) {
      const int eq = o.indexOf('=');
      QVERIFY(job.SetFromSettingsText(FindField(o.left(eq))->Id, o.mid(eq + 1)));
    }
    const QString path = ExamplePhoto(source);

    const PreviewResult preview = BuildPreview(path, {job, appDir, QString()});
    QVERIFY(preview.Built());
    const int format = job.Int(JobField::OutputFormat);
    QCOMPARE(preview.TempPath, TempPicturePath(appDir, format));

    RecordingHost host;
    host.Job = job;
    BatchJob run;
    run.Paths = {path};
    run.Jobs = 1;
    QCOMPARE(RunBatch(host, run).Written, 1);
    // The preview names the file the run wrote, and holds the same bytes.
    QVERIFY(QFileInfo(preview.OutputPath).isFile());
    const QByteArray written = ReadAll(preview.OutputPath);
    QCOMPARE(ReadAll(preview.TempPath), written);
    QCOMPARE(preview.TempSize, qint64(written.size()));

    // Built twice more, the second time from the source kept by the first: the same bytes.
    PreviewJob reusing{job, appDir, QString()};
    reusing.ReuseSource = true;
    BuildPreview(path, reusing);
    QCOMPARE(ReadAll(BuildPreview(path, reusing).TempPath), written);

    const Picture fromFile = ReadPicture(preview.OutputPath);
    QCOMPARE(preview.Shown.Image, fromFile.Image);
    QCOMPARE(preview.Shown.Params.FileType, OutputFileType(format));
    QCOMPARE(
        PreviewInfoLine(preview),
        QStringLiteral("Dimensions(px): %1 x %2; Type: %3; Color: %4; File size: %5; DPI: %6; "
                       "metadata: %7")
            .arg(fromFile.Width())
            .arg(fromFile.Height())
            .arg(FileTypeName(fromFile.Params.FileType),
                 ColorCountText(fromFile.Params.BitsPerSample * fromFile.Params.SamplesPerPixel),
                 FileSizeText(written.size()))
            .arg(fromFile.Params.DpiX)
            .arg(metadata));
  }

  // A reused source follows its file: a file changed since the last preview is read again,
  // and so is one that the options decode at another reduction.
  void ReusedSourceFollowsTheFile() {
    QTemporaryDir app, out, pictures;
    const QString appDir = Slash(app.path());
    const QString path = pictures.filePath("photo.jpg");
    QVERIFY(QFile::copy(ExamplePhoto("Storm.jpg"), path));  // 800 x 533
    PreviewJob job{Job(appDir, out.path()), appDir, QString()};
    job.ReuseSource = true;
    QCOMPARE(BuildPreview(path, job).Shown.Image.size(), QSize(640, 426));
    job.Settings.SetInt(JobField::RsWidth, 200);  // decoded reduced
    job.Settings.SetInt(JobField::RsHeight, 150);
    QCOMPARE(BuildPreview(path, job).Shown.Image.size(), QSize(200, 133));
    job.Settings.SetOn(JobField::ResizeChecked, false);
    QCOMPARE(BuildPreview(path, job).Shown.Image.size(), QSize(800, 533));
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::copy(ExamplePhoto("Garden.jpg"), path));  // 800 x 500
    const PreviewResult garden = BuildPreview(path, job);
    QCOMPARE(garden.Shown.Image.size(), QSize(800, 500));
    job.ReuseSource = false;
    QCOMPARE(garden.Shown.Image, BuildPreview(path, job).Shown.Image);
  }

  // For the main window's views (ScreenCopy) a result larger than a view needs is read back as a
  // view's copy: the same picture reduced (here the JPEG decoded at half its size), described
  // with the size of the file the run writes. The result viewer reads it whole.
  void ScreenCopyOfALargeResult() {
    QTemporaryDir app, pictures;
    const QString appDir = Slash(app.path());
    Picture big;
    big.Image = MakeTestPicture(4000, 2500);
    const QString path = pictures.filePath(QStringLiteral("big.png"));
    WritePicture(big, path);
    PreviewJob job{Job(appDir, app.path()), appDir, QString()};
    job.Settings.SetOn(JobField::ResizeChecked, false);

    const PreviewResult whole = BuildPreview(path, job);
    QCOMPARE(whole.Shown.Image.size(), QSize(4000, 2500));
    QCOMPARE(whole.WholeSize, QSize(4000, 2500));
    job.ScreenCopy = true;
    const PreviewResult copy = BuildPreview(path, job);
    QCOMPARE(copy.Shown.Image.size(), QSize(2000, 1250));
    QCOMPARE(copy.WholeSize, QSize(4000, 2500));
    QCOMPARE(copy.TempSize, whole.TempSize);
    QCOMPARE(PreviewInfoLine(copy), PreviewInfoLine(whole));
    QVERIFY(PreviewInfoLine(copy).startsWith(QStringLiteral("Dimensions(px): 4000 x 2500;")));
    ReadOptions half;
    half.ScaleDenominator = 2;
    QCOMPARE(copy.Shown.Image, ReadPicture(copy.TempPath, half).Image);
  }

  // The source kept for the next preview is let go on request (the window asks when idle).
  void KeptSourceIsLetGo() {
    QTemporaryDir app;
    const QString appDir = Slash(app.path());
    PreviewJob job{Job(appDir, app.path()), appDir, QString()};
    job.ReuseSource = true;
    QVERIFY(BuildPreview(ExamplePhoto("Garden.jpg"), job).Built());
    QVERIFY(KeptSourceBytes() > 0);
    ForgetKeptSource();
    QCOMPARE(KeptSourceBytes(), 0);
    // The next preview reads the file again and keeps it anew.
    QVERIFY(BuildPreview(ExamplePhoto("Garden.jpg"), job).Built());
    QVERIFY(KeptSourceBytes() > 0);
  }

  // Quality 10 shows its blocks: the picture read back is far from the one at quality 100, and
  // the file is a fraction of its size.
  void LowJpegQualityShowsInThePicture() {
    QTemporaryDir app;
    const QString appDir = Slash(app.path());
    JobSettings job = Job(appDir, app.path());
    job.SetInt(JobField::JPEGQuality, 18);  // "100"
    const PreviewResult best = BuildPreview(ExamplePhoto("Garden.jpg"), {job, appDir, {}});
    job.SetInt(JobField::JPEGQuality, 0);  // "10"
    const PreviewResult worst = BuildPreview(ExamplePhoto("Garden.jpg"), {job, appDir, {}});
    QCOMPARE(worst.Shown.Image.size(), best.Shown.Image.size());
    QVERIFY2(worst.TempSize * 4 < best.TempSize,
             qPrintable(QStringLiteral("%1 and %2 bytes").arg(worst.TempSize).arg(best.TempSize)));
    QVERIFY(MeanChannelDifference(worst.Shown.Image, best.Shown.Image) > 2.0);
    QCOMPARE(QFileInfo(worst.TempPath).size(), worst.TempSize);
  }

  // Names as the run makes them, without anything the run does beyond the picture: the
  // counter is used as it is, and no folder is made.
  void NamesTheOutputAsTheRunWould_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("overrides");
    QTest::addColumn<QString>("expected");  // below the output folder
    QTest::newRow("JPEG .JPG kept") << "a/b/P.JPG" << QStringList{} << "a/b/P.JPG";
    QTest::newRow("lower extension") << "a/P.JPG" << QStringList{"ChangeCase=1"} << "a/P.jpg";
    QTest::newRow("PNG upper") << "P.jpeg"
                               << QStringList{"OutputFormat=2", "PNGComp=1", "ChangeCase=0"}
                               << "P.PNG";
    QTest::newRow("renamed from 7")
        << "x/P.jpg" << QStringList{"RenameChecked=1", "RnMask=pic_###", "StartNo=7"}
        << "x/pic_007.jpg";
  }
  void NamesTheOutputAsTheRunWould() {
    QFETCH(QString, file);
    QFETCH(QStringList, overrides);
    QFETCH(QString, expected);
    QTemporaryDir app, source, out;
    const QString appDir = Slash(app.path());
    const QString path = source.filePath(file);
    QDir().mkpath(QFileInfo(path).path());
    QVERIFY(QFile::copy(ExamplePhoto("Storm.jpg"), path));
    JobSettings job = Job(appDir, out.path());
    for (const QString& o : overrides) {
      const int eq = o.indexOf('=');
      QVERIFY(job.SetFromSettingsText(FindField(o.left(eq))->Id, o.mid(eq + 1)));
    }
    const PreviewJob preview{job, appDir, Slash(source.path())};
    const QString first = BuildPreview(path, preview).OutputPath;
    QCOMPARE(first, Slash(out.path()) + expected);
    // Again: the same name, and still no folder.
    QCOMPARE(BuildPreview(path, preview).OutputPath, first);
    if (expected.contains('/')) QVERIFY(!QFileInfo::exists(QFileInfo(first).path()));
    // Without a source folder nothing is mirrored.
    QCOMPARE(BuildPreview(path, {job, appDir, {}}).OutputPath,
             Slash(out.path()) + FileNameOf(expected));
  }

  // A picture that is not there, or that no reader reads, builds nothing and writes nothing; a
  // file that cannot be read as a picture is an error with its reason.
  void NothingToBuild() {
    QTemporaryDir app;
    const QString appDir = Slash(app.path());
    const PreviewJob job{Job(appDir, app.path()), appDir, {}};
    QVERIFY(!BuildPreview(app.filePath("missing.jpg"), job).Built());
    QVERIFY(WriteFile(app.filePath("notes.txt"), "hello"));
    QVERIFY(!BuildPreview(app.filePath("notes.txt"), job).Built());
    QVERIFY(!QFileInfo::exists(appDir + "Temp.jpg"));

    QVERIFY(WriteFile(app.filePath("fake.jpg"), "this is no picture"));
    try {
      BuildPreview(app.filePath("fake.jpg"), job);
      QFAIL("a file that is no picture was built");
    } catch (const QuillomarError& e) {
      QVERIFY2(e.Text().contains("fake.jpg"), qPrintable(e.Text()));
    }
    const ReadyPreview ready = MakeReadyPreview(app.filePath("fake.jpg"), job);
    QVERIFY(!ready.Error.isEmpty());
    QVERIFY(!ready.Result.Built());
  }

  // A temporary file that cannot be written is an error naming it.
  void TemporaryFileNotWritable() {
    QTemporaryDir app;
    const QString appDir = Slash(app.path()) + "missing/";
    try {
      BuildPreview(ExamplePhoto("Storm.jpg"), {Job(appDir, app.path()), appDir, {}});
      QFAIL("written into a folder that does not exist");
    } catch (const QuillomarError& e) {
      QVERIFY2(e.Text().contains("Temp.jpg"), qPrintable(e.Text()));
    }
  }

  // Previews built at once on several threads each read back their own picture.
  void PreviewsAtOnceReadBackTheirOwn() {
    QTemporaryDir app;
    const QString appDir = Slash(app.path());
    std::atomic<int> wrong{0};
    QList<QThread*> threads;
    for (int t = 0; t < 4; ++t) {
      threads << QThread::create([&, t] {
        JobSettings job = Job(appDir, app.path());
        job.SetInt(JobField::RsType, ResizeType::WidthAndHeight);
        job.SetInt(JobField::RsWidth, 100 + t);
        job.SetInt(JobField::RsHeight, 50 + t);
        for (int i = 0; i < 5; ++i) {
          const PreviewResult r = BuildPreview(ExamplePhoto("Storm.jpg"), {job, appDir, {}});
          if (r.Shown.Image.size() != QSize(100 + t, 50 + t)) ++wrong;
        }
      });
      threads.back()->start();
    }
    for (QThread* t : threads) {
      t->wait();
      delete t;
    }
    QCOMPARE(wrong.load(), 0);
  }
};

QTEST_GUILESS_MAIN(TestPreview)
#include "tst_Preview.moc"
