#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "common/ExifTool.h"
#include "common/TestSupport.h"
#include "imaging/PictureIO.h"
#include "processing/RunFixture.h"
#include "processing/run/BatchHost.h"
#include "processing/run/BatchRun.h"

// Whole runs over a photo that carries every kind of metadata (tests/fixtures/make_metadata.py:
// EXIF with GPS, serial numbers, owner, maker note and a thumbnail that has its own GPS and city;
// XMP with creator, keywords and location; IPTC with keywords, caption, credit and location),
// in each output format with each metadata choice, with and without an author and copyright
// stamped. Every written file is read back with exiftool.

namespace {

const QString kAuthor = QStringLiteral("Jane Doe");
const QString kCopyrightTemplate = QStringLiteral("\u00A9 {$EY} Jane Doe");
const QString kCopyright = QStringLiteral("\u00A9 2008 Jane Doe");  // Storm.jpg was taken in 2008

// What the fixture holds of location and private data, as bytes anywhere in a file: its city,
// country and street (also inside the thumbnail), serial numbers, the unique picture id and the
// owner.
const char* const kPrivateTexts[] = {"Quillhaven",
                                     "Freedonia",
                                     "Old Mill Lane",
                                     "SN-QUILL",
                                     "LENS-QUILL",
                                     "Olga Owner",
                                     "51554C4C554944303034325155494C4C"};

enum Choice { Keep, Private, All, RemoveExif };

}  // namespace

class TestMetadataRun : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir Dir;
  QString Source;

  // Runs the job over the fixture; the written file's path, empty when the run wrote none.
  QString RunOnce(RecordingHost& host, const QString& out) {
    return RunOnePicture(host, Source, out);
  }

 private slots:
  void initTestCase() {
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
      QSKIP("exiftool is not installed");
    QVERIFY(Dir.isValid());
    Source = Dir.filePath(QStringLiteral("meta.jpg"));
    const ProcessResult made =
        RunProgram(SystemPython(), {FixturePath(QStringLiteral("make_metadata.py")),
                                    ExamplePhoto(QStringLiteral("Storm.jpg")), Source});
    QVERIFY2(made.ExitCode == 0, made.Err.constData());
    // The fixture holds what the checks below look for.
    const QJsonObject tags = ExifToolTags(Source);
    QCOMPARE(TagText(tags, QStringLiteral("IPTC:Keywords")),
             QStringLiteral("storm, quill-keyword"));
    QVERIFY(!TagsInGroups(tags, {QStringLiteral("GPS"), QStringLiteral("Canon")}).isEmpty());
    QVERIFY(tags.contains(QStringLiteral("IFD1:ThumbnailImage")));
  }

  void FormatsAndChoices_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("iptc");  // the format holds IPTC records besides XMP
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("stamp");
    const struct {
      const char* Name;
      int Format;
      bool Iptc;
    } formats[] = {{"jpg", OutputFormat::Jpg, true},
                   {"png", OutputFormat::Png, false},
                   {"tif", OutputFormat::Tif, true},
                   {"webp", OutputFormat::WebP, false},
                   {"avif", OutputFormat::Avif, false}};
    const struct {
      const char* Name;
      Choice Value;
    } choices[] = {{"keep all", Keep}, {"private removed", Private}, {"all removed", All}};
    for (const auto& f : formats)
      for (const auto& c : choices)
        for (bool stamp : {false, true})
          QTest::addRow("%s, %s%s", f.Name, c.Name, stamp ? ", stamped" : "")
              << f.Format << f.Iptc << int(c.Value) << stamp;
    // The older switch means "remove all" whatever the newer choice says.
    QTest::newRow("jpg, RemoveExif over keep all")
        << int(OutputFormat::Jpg) << true << int(RemoveExif) << false;
    QTest::newRow("jpg, RemoveExif over keep all, stamped")
        << int(OutputFormat::Jpg) << true << int(RemoveExif) << true;
  }

  void FormatsAndChoices() {
    QFETCH(int, format);
    QFETCH(bool, iptc);
    QFETCH(int, choice);
    QFETCH(bool, stamp);
    RecordingHost host;
    host.Job.SetInt(JobField::OutputFormat, format);
    host.Job.SetInt(JobField::MetaRemove, choice == RemoveExif ? MetaRemove::KeepAll : choice);
    host.Job.SetOn(JobField::RemoveExif, choice == RemoveExif);
    if (stamp) {
      host.Job.SetText(JobField::MetaAuthor, kAuthor);
      host.Job.SetText(JobField::MetaCopyright, kCopyrightTemplate);
    }
    const QString written =
        RunOnce(host, Dir.filePath(QString::fromLatin1(QTest::currentDataTag())));
    QVERIFY2(!written.isEmpty(), qPrintable(host.Details.join(QLatin1Char('\n'))));
    // Nothing in the fixture is damaged: nothing is said to be left out.
    QVERIFY2(!host.Details.join(QLatin1Char('\n')).contains(QStringLiteral("Metadata left out")),
             qPrintable(host.Details.join(QLatin1Char('\n'))));
    const QJsonObject tags = ExifToolTags(written);
    QVERIFY(!tags.isEmpty());
    const QByteArray bytes = ReadAll(written);
    auto text = [&](const char* key) { return TagText(tags, QString::fromLatin1(key)); };
    auto has = [&](const char* key) { return tags.contains(QString::fromLatin1(key)); };
    // Nothing damaged was written: exiftool has no complaint.
    QVERIFY2(!has("ExifTool:Warning"), qPrintable(text("ExifTool:Warning")));

    const bool removeAll = choice == All || choice == RemoveExif;
    const QStringList location = TagsInGroups(
        tags, {QStringLiteral("GPS"), QStringLiteral("XMP-exif:GPS"), QStringLiteral("IFD1"),
               QStringLiteral("Canon"), QStringLiteral("XMP-photoshop:City"),
               QStringLiteral("XMP-photoshop:Country"), QStringLiteral("XMP-iptcCore:Location"),
               QStringLiteral("IPTC:City"), QStringLiteral("IPTC:Sub-location"),
               QStringLiteral("IPTC:Country"), QStringLiteral("ExifIFD:SerialNumber"),
               QStringLiteral("ExifIFD:LensSerialNumber"), QStringLiteral("ExifIFD:OwnerName"),
               QStringLiteral("XMP-aux:SerialNumber"), QStringLiteral("ExifIFD:ImageUniqueID"),
               QStringLiteral("XMP-exif:ImageUniqueID")});
    if (choice == Keep) {
      QCOMPARE(text("IFD0:Make"), QStringLiteral("Canon"));
      QCOMPARE(text("GPS:GPSLatitudeRef"), QStringLiteral("N"));
      QCOMPARE(text("ExifIFD:SerialNumber"), QStringLiteral("SN-QUILL-0042"));
      QCOMPARE(text("ExifIFD:ImageUniqueID"), QStringLiteral("51554C4C554944303034325155494C4C"));
      QCOMPARE(text("XMP-exif:ImageUniqueID"), QStringLiteral("51554C4C554944303034325155494C4C"));
      QCOMPARE(text("XMP-photoshop:City"), QStringLiteral("Quillhaven"));
      QVERIFY(!TagsInGroups(tags, {QStringLiteral("Canon:")}).isEmpty());  // the maker note
      if (iptc) QCOMPARE(text("IPTC:City"), QStringLiteral("Quillhaven"));
    } else {
      // Location and private data are nowhere, not even inside a thumbnail.
      QVERIFY2(location.isEmpty(), qPrintable(location.join(QLatin1Char(' '))));
      for (const char* privateText : kPrivateTexts)
        QVERIFY2(!bytes.contains(privateText), privateText);
    }
    if (choice == Private) {
      QCOMPARE(text("IFD0:Make"), QStringLiteral("Canon"));
      QCOMPARE(text("ExifIFD:DateTimeOriginal"), QStringLiteral("2008:04:20 19:12:06"));
    }
    if (removeAll) {
      const QStringList kept = TagsInGroups(
          tags, {QStringLiteral("IFD0"), QStringLiteral("ExifIFD"), QStringLiteral("XMP-"),
                 QStringLiteral("IPTC"), QStringLiteral("ICC")});
      QStringList stamps;
      if (stamp)
        stamps = {QStringLiteral("IFD0:Artist"), QStringLiteral("IFD0:Copyright"),
                  QStringLiteral("XMP-x:XMPToolkit"), QStringLiteral("XMP-dc:Creator"),
                  QStringLiteral("XMP-dc:Rights")};
      // TIFF's own first directory describes its pixels; only its EXIF tags count here.
      QStringList others;
      for (const QString& key : kept)
        if (!stamps.contains(key) && !(format == OutputFormat::Tif && key.startsWith("IFD0:") &&
                                       !key.contains(QStringLiteral("Make"))))
          others << key;
      QVERIFY2(others.isEmpty(), qPrintable(others.join(QLatin1Char(' '))));
    } else {
      // Keywords survive in XMP in every format; IPTC keeps its own where the format holds it.
      QVERIFY2(text("XMP-dc:Subject").contains(QStringLiteral("quill-keyword")),
               qPrintable(text("XMP-dc:Subject")));
      QVERIFY(text("XMP-dc:Subject").contains(QStringLiteral("harbour")));
      QCOMPARE(text("XMP-dc:Description"), QStringLiteral("A storm over the harbour"));
      QCOMPARE(text("XMP-photoshop:Credit"), QStringLiteral("Quill Agency"));
      QCOMPARE(has("IPTC:Keywords"), iptc);
      if (iptc) QCOMPARE(text("IPTC:Keywords"), QStringLiteral("storm, quill-keyword"));
    }
    if (stamp) {
      QCOMPARE(text("IFD0:Artist"), kAuthor);
      QCOMPARE(text("IFD0:Copyright"), kCopyright);
      QCOMPARE(text("XMP-dc:Creator"), kAuthor);
      QCOMPARE(text("XMP-dc:Rights"), kCopyright);
      if (iptc && !removeAll) {
        QCOMPARE(text("IPTC:By-line"), kAuthor);
        QCOMPARE(text("IPTC:CopyrightNotice"), kCopyright);
      }
    } else if (!removeAll) {
      QCOMPARE(text("IFD0:Artist"), QStringLiteral("Source Artist"));
      QCOMPARE(text("XMP-dc:Creator"), QStringLiteral("Source Artist"));
    }
    // Upright, as the picture was read, wherever the file says.
    if (has("IFD0:Orientation")) QCOMPARE(text("IFD0:Orientation"), QStringLiteral("1"));
  }

  // A source whose EXIF block is cut short (its entries point past its end) is written with
  // the entries that could be read, and the run says what was left out; the picture itself is
  // whole, so it does not count as damaged.
  void DamagedMetadataIsSaid() {
    Picture photo = ReadPicture(ExamplePhoto(QStringLiteral("Storm.jpg")));
    QVERIFY(photo.Params.Exif.size() > 2000);
    photo.Params.Exif.truncate(600);
    const QString source = Dir.filePath(QStringLiteral("cut-exif.jpg"));
    WritePicture(photo, source);
    RecordingHost host;
    const QString out = Dir.filePath(QStringLiteral("cut-exif"));
    QDir().mkpath(out);
    host.Job.SetText(JobField::OutputFolder, out);
    BatchJob job;
    job.Paths = {source};
    QCOMPARE(RunBatch(host, job).Written, 1);
    const QString details = host.Details.join(QLatin1Char('\n'));
    QVERIFY2(details.contains(QStringLiteral("Metadata left out of cut-exif.jpg: damaged EXIF "
                                             "entries (")),
             qPrintable(details));
    QCOMPARE(host.Results.size(), 1);
    QCOMPARE(host.Results.first().Damage, QString());
    const QJsonObject tags = ExifToolTags(out + QStringLiteral("/cut-exif.jpg"));
    QCOMPARE(TagText(tags, QStringLiteral("IFD0:Make")), QStringLiteral("Canon"));
    QVERIFY2(!tags.contains(QStringLiteral("ExifTool:Warning")),
             qPrintable(TagText(tags, QStringLiteral("ExifTool:Warning"))));
  }

  // BMP, GIF, PCX, TGA and WBMP hold no metadata: nothing is stamped into them either.
  void FormatsWithoutMetadata() {
    for (int format : {int(OutputFormat::Bmp), int(OutputFormat::Gif), int(OutputFormat::Pcx),
                       int(OutputFormat::Tga)}) {
      RecordingHost host;
      host.Job.SetInt(JobField::OutputFormat, format);
      host.Job.SetText(JobField::MetaAuthor, kAuthor);
      const QString written = RunOnce(host, Dir.filePath(QStringLiteral("plain%1").arg(format)));
      QVERIFY(!written.isEmpty());
      const QJsonObject tags = ExifToolTags(written);
      const QStringList found = TagsInGroups(
          tags, {QStringLiteral("IFD0"), QStringLiteral("ExifIFD"), QStringLiteral("GPS"),
                 QStringLiteral("XMP"), QStringLiteral("IPTC")});
      QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char(' '))));
      QVERIFY(!ReadAll(written).contains("Quillhaven"));
    }
  }
};

QTEST_GUILESS_MAIN(TestMetadataRun)
#include "tst_MetadataRun.moc"
