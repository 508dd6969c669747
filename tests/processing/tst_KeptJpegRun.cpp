// Whole runs that leave a JPEG's compressed data as it is: a metadata-only job keeps the image
// data of every kind of JPEG byte for byte with the metadata asked for; a picture that only needs
// its orientation is turned losslessly; lossless JPEG XL recompresses the data reversibly; every
// other job re-encodes, and the details line, the report and the check before the run say which
// way each picture took and why.
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "common/ExifTool.h"
#include "common/FormatTools.h"
#include "common/TestSupport.h"
#include "imaging/JpegLayout.h"
#include "imaging/Orientation.h"
#include "imaging/PictureIO.h"
#include "processing/RecordingHost.h"
#include "processing/check/TargetCheck.h"
#include "processing/run/BatchRun.h"
#include "processing/shares/RunReport.h"
#include "processing/work/KeptJpeg.h"

namespace {

// The image data of a JPEG file: its bytes from the first SOF marker to the end of EOI.
QByteArray ImageData(const QByteArray& file) {
  const JpegLayout layout = ReadJpegLayout(View(file));
  if (!layout.Kept()) return {};
  return file.mid(qsizetype(layout.FrameStart), qsizetype(layout.End - layout.FrameStart));
}

// The job that only removes the location and private data and stamps an author.
void MetadataOnly(JobSettings& job) {
  job.SetOn(JobField::ResizeChecked, false);
  job.SetOn(JobField::KeepQuality, true);
  job.SetInt(JobField::MetaRemove, MetaRemove::RemovePrivate);
  job.SetText(JobField::MetaAuthor, QStringLiteral("Jane Doe"));
}

}  // namespace

class TestKeptJpegRun : public QObject {
  Q_OBJECT
 private:
  QTemporaryDir Dir;
  int Runs = 0;

  QString Kind(const QString& kind, int width, int height, const QStringList& options = {}) {
    const QString path = Dir.filePath(QStringLiteral("in/%1-%2x%3-%4.jpg")
                                          .arg(kind)
                                          .arg(width)
                                          .arg(height)
                                          .arg(options.join(QLatin1Char('-'))));
    QDir().mkpath(Dir.filePath(QStringLiteral("in")));
    const ProcessResult made = RunProgram(
        SystemPython(), QStringList{FixturePath(QStringLiteral("make_jpeg_kinds.py")), kind, path,
                                    QString::number(width), QString::number(height)} +
                            options);
    if (made.ExitCode != 0) {
      qWarning() << made.Err;
      return {};
    }
    return path;
  }

  // Runs the host's job over paths into a folder of its own; the results come in host.Results.
  QString Run(RecordingHost& host, const QStringList& paths) {
    const QString out = Dir.filePath(QStringLiteral("out%1").arg(++Runs));
    QDir().mkpath(out);
    host.Job.SetText(JobField::OutputFolder, out);
    BatchJob job;
    job.Paths = paths;
    job.Jobs = 2;
    RunBatch(host, job);
    return out;
  }

  // The one written output of a run over one picture.
  static QString Written(const RecordingHost& host) {
    return host.Results.size() == 1 && host.Results[0].What == PictureResult::Outcome::Written
               ? host.Results[0].Output
               : QString();
  }

 private slots:
  void initTestCase() {
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
      QSKIP("exiftool is not installed");
    QVERIFY(Dir.isValid());
  }

  // The metadata-only job over every kind: the image data byte for byte the source's, the
  // location gone, the author stamped, the pixels (as Pillow decodes them) the source's.
  void KeepsImageDataOfEveryKind_data() {
    QTest::addColumn<QString>("kind");
    for (const char* kind :
         {"baseline", "444", "422", "grey", "progressive", "arithmetic", "restart", "cmyk"})
      QTest::newRow(kind) << kind;
  }
  void KeepsImageDataOfEveryKind() {
    QFETCH(QString, kind);
    const QString source = Kind(kind, 160, 120);
    QVERIFY(!source.isEmpty());
    QVERIFY(!TagsInGroups(ExifToolTags(source), {QStringLiteral("GPS")}).isEmpty());
    RecordingHost host;
    MetadataOnly(host.Job);
    Run(host, {source});
    const QString output = Written(host);
    QVERIFY(!output.isEmpty());
    QCOMPARE(host.Results[0].Encoding, QStringLiteral("kept its JPEG data"));
    QVERIFY(host.Details.contains(QFileInfo(source).fileName() + ": kept its JPEG data ..."));
    QCOMPARE(ImageData(ReadAll(output)), ImageData(ReadAll(source)));
    const QJsonObject tags = ExifToolTags(output);
    QVERIFY(TagsInGroups(tags, {QStringLiteral("GPS")}).isEmpty());
    QCOMPARE(TagText(tags, QStringLiteral("IFD0:Artist")), QStringLiteral("Jane Doe"));
    QCOMPARE(TagText(tags, QStringLiteral("IFD0:Make")), QStringLiteral("QuillCam"));
    QVERIFY(TagText(tags, QStringLiteral("IFD0:OwnerName")).isEmpty());
    QCOMPARE(MaxChannelDifference(DecodeWithPillow(output), DecodeWithPillow(source)), 0);
    // Nothing was decoded, so nothing was shown.
    QCOMPARE(host.ShownPictures, 0);
  }

  // A 12-bit JPEG, which this build cannot decode, keeps its data all the same; a job that
  // needs its pixels fails it with the decoder's reason.
  void KeepsTwelveBitData() {
    QByteArray twelve("\xFF\xD8", 2);
    twelve += QByteArray("\xFF\xDB\x00\x43\x00", 5) + QByteArray(64, '\x01');
    twelve += QByteArray("\xFF\xC0\x00\x0B\x0C\x00\x08\x00\x08\x01\x01\x11\x00", 13);
    const QByteArray counts = QByteArray("\x01", 1) + QByteArray(15, '\0');
    twelve += QByteArray("\xFF\xC4\x00\x14\x00", 5) + counts + QByteArray("\x00", 1);
    twelve += QByteArray("\xFF\xC4\x00\x14\x10", 5) + counts + QByteArray("\x00", 1);
    twelve += QByteArray("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00\x3F\xFF\xD9", 13);
    const QString source = Dir.filePath(QStringLiteral("in/twelve.jpg"));
    QVERIFY(WriteFile(source, twelve));
    RecordingHost host;
    MetadataOnly(host.Job);
    Run(host, {source});
    QVERIFY(!Written(host).isEmpty());
    QCOMPARE(ImageData(ReadAll(Written(host))), ImageData(twelve));
    RecordingHost resized;
    resized.Job.SetOn(JobField::KeepQuality, true);
    Run(resized, {source});
    QCOMPARE(resized.Outcomes(), QList{PictureResult::Outcome::Failed});
  }

  // Each way a JPEG source can take, with what the details line, the report and the check
  // before the run say.
  void TakesItsWay_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("fixture");
    QTest::addColumn<QStringList>("settings");  // KEY=VALUE over the metadata-only job
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("reason");   // a part of it
    QTest::addColumn<int>("orientation");  // of a written JPEG's EXIF, 0 for none
    QTest::addColumn<bool>("sameData");    // the image data byte for byte the source's
    QTest::newRow("kept") << "baseline" << QStringList{} << QStringList{} << "kept its JPEG data"
                          << "" << 1 << true;
    QTest::newRow("the same quality")
        << "baseline" << QStringList{} << QStringList{"KeepQuality=0", "JPEGQuality=16"}
        << "kept its JPEG data"
        << "" << 1 << true;
    QTest::newRow("another quality")
        << "baseline" << QStringList{} << QStringList{"KeepQuality=0", "JPEGQuality=13"}
        << "re-encoded"
        << "quality is changed to 75" << 1 << false;
    QTest::newRow("resized") << "baseline" << QStringList{} << QStringList{"ResizeChecked=1"}
                             << "re-encoded"
                             << "resized" << 1 << false;
    QTest::newRow("watermarked") << "baseline" << QStringList{}
                                 << QStringList{"WatermarkChecked=1", "WmType=0"} << "re-encoded"
                                 << "watermark" << 1 << false;
    QTest::newRow("a DPI change that keeps the size")
        << "baseline" << QStringList{} << QStringList{"ChangeDPI=1", "NewDPI=96"}
        << "kept its JPEG data"
        << "" << 1 << true;
    QTest::newRow("a DPI change that resamples")
        << "baseline" << QStringList{} << QStringList{"ChangeDPI=1", "NewDPI=300"} << "re-encoded"
        << "resolution change" << 1 << false;
    QTest::newRow("turned") << "baseline" << QStringList{"orientation=6"} << QStringList{}
                            << "turned losslessly"
                            << "" << 1 << false;
    QTest::newRow("not whole blocks") << "baseline" << QStringList{"orientation=6"}
                                      << QStringList{"@size=150x100"} << "kept its JPEG data"
                                      << "left to its tag" << 6 << true;
    QTest::newRow("not whole blocks, metadata removed")
        << "baseline" << QStringList{"orientation=6"}
        << QStringList{"@size=150x100", "MetaRemove=2"} << "re-encoded"
        << "cannot be turned losslessly" << 0 << false;
    QTest::newRow("an orientation outside 1 to 8")
        << "baseline" << QStringList{"orientation=9"} << QStringList{} << "kept its JPEG data"
        << "" << 1 << true;
    QTest::newRow("cmyk to sRGB") << "cmyk" << QStringList{} << QStringList{"ColorOutput=1"}
                                  << "re-encoded"
                                  << "converted to sRGB" << 1 << false;
    QTest::newRow("jpeg xl") << "progressive" << QStringList{}
                             << QStringList{"OutputFormat=9", "JXLLossless=1"}
                             << "recompressed reversibly into JPEG XL"
                             << "" << 1 << false;
    QTest::newRow("jpeg xl, turned by its code stream")
        << "baseline" << QStringList{"orientation=8"}
        << QStringList{"OutputFormat=9", "JXLLossless=1"} << "recompressed reversibly into JPEG XL"
        << "" << 8 << false;
    QTest::newRow("lossy jpeg xl")
        << "baseline" << QStringList{} << QStringList{"OutputFormat=9"} << "re-encoded"
        << "lossy" << 1 << false;
    QTest::newRow("jpeg xl of arithmetic coding")
        << "arithmetic" << QStringList{} << QStringList{"OutputFormat=9", "JXLLossless=1"}
        << "re-encoded"
        << "arithmetic coding" << 1 << false;
    QTest::newRow("png") << "baseline" << QStringList{} << QStringList{"OutputFormat=2"}
                         << "re-encoded"
                         << "" << 1 << false;
  }
  void TakesItsWay() {
    QFETCH(QString, kind);
    QFETCH(QStringList, fixture);
    QFETCH(QStringList, settings);
    QFETCH(QString, encoding);
    QFETCH(QString, reason);
    QFETCH(int, orientation);
    QFETCH(bool, sameData);
    QSize size(160, 128);
    RecordingHost host;
    MetadataOnly(host.Job);
    for (const QString& setting : settings) {
      const QString key = setting.section(QLatin1Char('='), 0, 0);
      const QString value = setting.section(QLatin1Char('='), 1);
      if (key == QStringLiteral("@size")) {
        size = QSize(value.section(QLatin1Char('x'), 0, 0).toInt(),
                     value.section(QLatin1Char('x'), 1).toInt());
        continue;
      }
      QVERIFY(host.Job.SetFromSettingsText(FindField(key)->Id, value));
    }
    const QString source = Kind(kind, size.width(), size.height(), fixture);
    QVERIFY(!source.isEmpty());

    // The check before the run foresees it.
    TargetCheckJob checkJob;
    checkJob.Paths = {source};
    host.Job.SetText(JobField::OutputFolder, Dir.path());
    const TargetCheck check = CheckTargets(host.Job, checkJob);
    QCOMPARE(check.Rows.size(), 1);
    QCOMPARE(check.Rows[0].Encoding, encoding);
    QVERIFY2(check.Rows[0].EncodingReason.contains(reason),
             qPrintable(check.Rows[0].EncodingReason));
    if (encoding != QStringLiteral("re-encoded") || !reason.isEmpty())
      QVERIFY2(check.Rows[0].Detail.contains("Output: " + encoding),
               qPrintable(check.Rows[0].Detail));

    Run(host, {source});
    const QString output = Written(host);
    QVERIFY(!output.isEmpty());
    const PictureResult& result = host.Results[0];
    QCOMPARE(result.Encoding, encoding);
    QVERIFY2(result.EncodingReason.contains(reason), qPrintable(result.EncodingReason));
    const QString line = QFileInfo(source).fileName() + ": " + encoding;
    QVERIFY2(std::any_of(host.Details.cbegin(), host.Details.cend(),
                         [&](const QString& l) { return l.startsWith(line); }),
             qPrintable(host.Details.join('\n')));
    const QByteArray report = ReportLine(result, -1);
    QVERIFY2(report.contains("\"encoding\":\"" + encoding.toUtf8() + '"'), report.constData());

    const QByteArray written = ReadAll(output);
    const QByteArray original = ReadAll(source);
    if (output.endsWith(QStringLiteral(".jpg"))) {
      QCOMPARE(ImageData(written) == ImageData(original), sameData);
      const QString tagged = TagText(ExifToolTags(output), QStringLiteral("IFD0:Orientation"));
      QCOMPARE(tagged.isEmpty() ? 0 : tagged.toInt(), orientation);
    }
    // Whatever way it took, the output shows the source's picture upright (Pillow turns by the
    // tag; djxl decodes JPEG XL with its code stream's orientation).
    if (output.endsWith(QStringLiteral(".jxl"))) {
      const QString back = output + QStringLiteral(".jpg");
      if (encoding == QStringLiteral("recompressed reversibly into JPEG XL")) {
        QCOMPARE(RunTool(QStringLiteral("djxl"), {output, back}), QString());
        QCOMPARE(ImageData(ReadAll(back)), ImageData(original));
      }
      QString error;
      const Picture decoded =
          DecodeWithTool(QStringLiteral("djxl"), {QStringLiteral("{in}"), QStringLiteral("{out}")},
                         output, &error);
      QVERIFY2(!decoded.IsNull(), qPrintable(error));
      const QImage expected = ReadPicture(source).Image;
      // libjxl decodes a JPEG's coefficients with rounding of its own.
      const double psnr = Psnr(expected, decoded.Image);
      QVERIFY2(psnr > (encoding == QStringLiteral("re-encoded") ? 28 : 38),
               qPrintable(QString::number(psnr)));
    } else if (encoding != QStringLiteral("re-encoded")) {
      const ProcessResult upright = RunPython(QStringLiteral(R"(
import sys
from PIL import Image, ImageOps, ImageChops
a = ImageOps.exif_transpose(Image.open(sys.argv[1])).convert('RGB')
b = ImageOps.exif_transpose(Image.open(sys.argv[2])).convert('RGB')
print(a.size == b.size and max(e[1] for e in ImageChops.difference(a, b).getextrema()))
)"),
                                              {source, output});
      // Turned blocks decode with rounding of their own: a level or two.
      QVERIFY2(upright.Out.trimmed() == "0" ||
                   upright.Out.trimmed().toInt() > 0 && upright.Out.trimmed().toInt() <= 3,
               upright.Out.constData());
    }
  }

  // A JPEG whose scan is cut short goes the decoding way, as it always did, with its damage
  // said; one whose data ends in an end marker keeps it (the structure is whole).
  void ReencodesDamagedData() {
    const QString source = Kind(QStringLiteral("baseline"), 160, 128);
    QByteArray data = ReadAll(source);
    const qsizetype scan = data.indexOf(QByteArray("\xFF\xDA", 2));
    data.truncate(scan + (data.size() - scan) / 2);
    const QString cut = Dir.filePath(QStringLiteral("in/cut.jpg"));
    QVERIFY(WriteFile(cut, data));
    RecordingHost host;
    MetadataOnly(host.Job);
    Run(host, {cut});
    QVERIFY(!Written(host).isEmpty());
    QCOMPARE(host.Results[0].Encoding, QStringLiteral("re-encoded"));
    QVERIFY(host.Results[0].EncodingReason.contains(QStringLiteral("ends early")));
    QVERIFY(!host.Results[0].Damage.isEmpty());
    QVERIFY(std::any_of(host.Details.cbegin(), host.Details.cend(),
                        [](const QString& l) { return l.startsWith("Damaged file cut.jpg"); }));
    // Written from what could be read: a whole JPEG file.
    QVERIFY(ReadJpegLayout(View(ReadAll(Written(host)))).Kept());
  }

  // With its EXIF and XMP kept unchanged, the JPEG XL gives back the very source file; a job
  // that removes the location gives back the source's image data without it.
  void JpegXlGivesBackTheSource() {
    const QString source = Kind(QStringLiteral("baseline"), 160, 120);
    RecordingHost keep;
    keep.Job.SetOn(JobField::ResizeChecked, false);
    keep.Job.SetInt(JobField::OutputFormat, OutputFormat::Jxl);
    keep.Job.SetOn(JobField::JXLLossless, true);
    Run(keep, {source});
    const QString jxl = Written(keep);
    QVERIFY(jxl.endsWith(QStringLiteral(".jxl")));
    const QString back = jxl + QStringLiteral(".jpg");
    QCOMPARE(RunTool(QStringLiteral("djxl"), {jxl, back}), QString());
    QCOMPARE(ReadAll(back), ReadAll(source));
    QVERIFY(QFileInfo(jxl).size() < QFileInfo(source).size());

    RecordingHost strip;
    MetadataOnly(strip.Job);
    strip.Job.SetInt(JobField::OutputFormat, OutputFormat::Jxl);
    strip.Job.SetOn(JobField::JXLLossless, true);
    Run(strip, {source});
    const QString stripped = Written(strip) + QStringLiteral(".jpg");
    QCOMPARE(RunTool(QStringLiteral("djxl"), {Written(strip), stripped}), QString());
    QCOMPARE(ImageData(ReadAll(stripped)), ImageData(ReadAll(source)));
    QVERIFY(TagsInGroups(ExifToolTags(stripped), {QStringLiteral("GPS")}).isEmpty());
  }

  // The window's host shows every picture: a kept one is decoded small for it.
  void ShowsKeptPicturesWhenAsked() {
    const QString source = Kind(QStringLiteral("baseline"), 160, 120);
    RecordingHost host;
    MetadataOnly(host.Job);
    host.Job.SetText(JobField::OutputFolder, Dir.filePath(QStringLiteral("shown")));
    QDir().mkpath(Dir.filePath(QStringLiteral("shown")));
    BatchJob job;
    job.Paths = {source};
    job.ShowsPictures = true;
    QCOMPARE(RunBatch(host, job).Written, 1);
    QCOMPARE(host.ShownPictures, 1);
    QCOMPARE(host.Results[0].Encoding, QStringLiteral("kept its JPEG data"));
  }

  // The replace question about a kept picture shows it decoded; a typed name of another
  // format writes it re-encoded in that format.
  void AsksAboutKeptPictures() {
    const QString source = Kind(QStringLiteral("baseline"), 160, 120);
    RecordingHost host;
    MetadataOnly(host.Job);
    const QString out = Run(host, {source});
    QVERIFY(!Written(host).isEmpty());
    RecordingHost again;
    MetadataOnly(again.Job);
    again.Job.SetText(JobField::OutputFolder, out);
    again.Answers = {ReplaceAnswer{ReplaceChoice::Rename, QStringLiteral("renamed.png")}};
    BatchJob job;
    job.Paths = {source};
    RunBatch(again, job);
    QVERIFY(!again.Saw(QStringLiteral("BAD QUESTION")));
    QCOMPARE(again.Results[0].What, PictureResult::Outcome::Written);
    QCOMPARE(again.Results[0].Encoding, QStringLiteral("re-encoded"));
    QCOMPARE(ReadPicture(out + QStringLiteral("/renamed.png")).Params.FileType,
             int(PictureFileType::Png));
  }
};

QTEST_GUILESS_MAIN(TestKeptJpegRun)
#include "tst_KeptJpegRun.moc"
