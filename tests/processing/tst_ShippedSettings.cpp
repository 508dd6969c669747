#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "common/Requirements.h"
#include "common/TestSupport.h"
#include "imaging/PictureIO.h"
#include "settings/SettingsFiles.h"

// The named settings that come with the program (data/Data/*.set), each run by quillomar-batch
// over a real photo (Storm.jpg: 800 x 533 with EXIF data), the written file examined.
class TestShippedSettings : public QObject {
  Q_OBJECT

 private:
  QString Program;
  std::unique_ptr<QTemporaryDir> Dir;
  QString App, Out;

  ProcessResult Run(const QString& name, const QStringList& extra = {}) {
    return RunProgram(Program, QStringList{"--appdir", App, "--settings", name, "--output", Out,
                                           "--replace", "all", "--quiet"} +
                                   extra + QStringList{SourceDir() + "/examples/Storm.jpg"});
  }

  static int JpegQuality(const QString& path) {
    const ProcessResult r = RunProgram("gm", {"identify", "-format", "%Q", path});
    return r.ExitCode == 0 ? r.Out.trimmed().toInt() : -1;
  }

 private slots:
  void initTestCase() {
    Program = BatchProgram();
    REQUIRE_BATCH_PROGRAM();
  }

  void init() {
    Dir = std::make_unique<QTemporaryDir>();
    App = Dir->path() + "/app";
    Out = Dir->path() + "/out";
    QDir().mkpath(Out);
    QDir().mkpath(App + "/Data");
    const QDir data(SourceDir() + "/data/Data");
    for (const QString& name : data.entryList({"*.set", "*.png"}))
      QVERIFY(QFile::copy(data.filePath(name), App + "/Data/" + name));
  }

  // The shipped list, each a 4:3 box, so that a load from the window's list keeps both sizes.
  void TheShippedNames() {
    QStringList names = QDir(App + "/Data").entryList({"*.set"});
    QCOMPARE(names, QStringList({"Default(640x480).set", "E-mail(1024x768).set",
                                 "PNG copy(lossless).set", "Thumbnails(160x120).set",
                                 "Web set (thumb, 1600, full).set", "Web(1600px JPEG 85).set"}));
    for (const QString& name : names) {
      const JobSettings s = LoadSettingsFile(App + "/Data/" + name, App + "/");
      QCOMPARE(s.Int(JobField::RsWidth) * 3, s.Int(JobField::RsHeight) * 4);
      // Every key is written in the file but the three paths whose defaults depend on where
      // the program and the user's pictures are ("InitDir", "OutputFolder", "WmImage").
      // The web set adds the metadata choice and its two extra sizes, seven keys each; both
      // web settings convert the colours to sRGB.
      const QByteArray text = ReadAll(App + "/Data/" + name);
      QCOMPARE(text.count('='), name.startsWith("Web set") ? 40 + 1 + 2 * 7 + 1
                                : name.startsWith("Web")   ? 40 + 1
                                                           : 40);
      QCOMPARE(s.Int(JobField::ColorOutput),
               name.startsWith("Web") ? ColorOutput::Srgb : ColorOutput::KeepProfile);
      for (const char* key : {"InitDir=", "OutputFolder=", "WmImage="})
        QVERIFY(!text.contains(key));
    }
  }

  // Each settings and what it makes of the photo.
  void RunsAsNamed_data() {
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("quality");  // JPEG quality; 0 for another format
    QTest::addColumn<bool>("exif");
    QTest::newRow("default") << "Default(640x480)"
                             << "Storm.jpg" << QSize(640, 426) << 80 << true;
    QTest::newRow("web") << "Web(1600px JPEG 85)"
                         << "Storm.jpg" << QSize(1600, 1066) << 85 << false;
    QTest::newRow("e-mail") << "E-mail(1024x768)"
                            << "Storm.jpg" << QSize(1024, 682) << 75 << false;
    QTest::newRow("thumbnails") << "Thumbnails(160x120)"
                                << "Storm_thumb.jpg" << QSize(160, 106) << 90 << true;
    QTest::newRow("png copy") << "PNG copy(lossless)"
                              << "Storm.png" << QSize(800, 533) << 0 << true;
  }
  void RunsAsNamed() {
    QFETCH(QString, settings);
    QFETCH(QString, output);
    QFETCH(QSize, size);
    QFETCH(int, quality);
    QFETCH(bool, exif);
    const ProcessResult r = Run(settings);
    QVERIFY2(r.ExitCode == 0, r.Err.constData());
    QCOMPARE(QDir(Out).entryList(QDir::Files), QStringList{output});
    const QString path = Out + "/" + output;
    const Picture written = ReadPicture(path);
    QCOMPARE(written.Image.size(), size);
    QCOMPARE(!written.Params.Exif.isEmpty(), exif);
    if (quality > 0) {
      QCOMPARE(written.Params.FileType, int(PictureFileType::Jpeg));
      QCOMPARE(JpegQuality(path), quality);
    } else {
      QCOMPARE(written.Params.FileType, int(PictureFileType::Png));
      // Lossless: the very pixels the photo decodes to.
      QCOMPARE(written.Image.convertToFormat(QImage::Format_RGB888),
               ReadPicture(SourceDir() + "/examples/Storm.jpg")
                   .Image.convertToFormat(QImage::Format_RGB888));
    }
  }

  // The web set: the photo at full size, a web copy fitted into 1600 x 1600 (the photo is
  // smaller, so it keeps its size) and a thumbnail, each a JPEG of its own quality, all without
  // the location and private data.
  void WebSetWritesThreeSizes() {
    const ProcessResult r = Run("Web set (thumb, 1600, full)");
    QVERIFY2(r.ExitCode == 0, r.Err.constData());
    struct Expected {
      const char* Path;
      QSize Size;
      int Quality;
    };
    for (const Expected& e :
         {Expected{"Storm.jpg", {800, 533}, 90}, Expected{"web/Storm.jpg", {800, 533}, 85},
          Expected{"thumbs/Storm_thumb.jpg", {240, 159}, 75}}) {
      const QString path = Out + "/" + e.Path;
      const Picture written = ReadPicture(path);
      QCOMPARE(written.Image.size(), e.Size);
      QCOMPARE(JpegQuality(path), e.Quality);
      QVERIFY(!written.Params.Exif.isEmpty());
    }
  }

  // The thumbnails carry their text watermark in the bottom right corner.
  void ThumbnailsAreStamped() {
    ProcessResult r = Run("Thumbnails(160x120)");
    QVERIFY2(r.ExitCode == 0, r.Err.constData());
    const QImage stamped = ReadPicture(Out + "/Storm_thumb.jpg").Image;
    r = Run("Thumbnails(160x120)", {"--set", "WatermarkChecked=0"});
    QVERIFY2(r.ExitCode == 0, r.Err.constData());
    const QImage plain = ReadPicture(Out + "/Storm_thumb.jpg").Image;
    QCOMPARE(stamped.size(), plain.size());
    // Compared as decoded JPEG, so only clear differences count.
    QImage a = stamped.convertToFormat(QImage::Format_RGB888);
    QImage b = plain.convertToFormat(QImage::Format_RGB888);
    QRect changed;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x)
        if (qAbs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 40)
          changed = changed.united(QRect(x, y, 1, 1));
    QVERIFY(!changed.isEmpty());
    QVERIFY2(changed.right() >= a.width() - 8 && changed.bottom() >= a.height() - 8,
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(changed.x())
                            .arg(changed.y())
                            .arg(changed.width())
                            .arg(changed.height())));
    QVERIFY(changed.left() > a.width() / 4);
  }
};

QTEST_MAIN(TestShippedSettings)
#include "tst_ShippedSettings.moc"
