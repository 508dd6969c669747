// Output files under a size: the search for the highest quality that fits in every format with
// a quality, the smaller steps when even the lowest quality is too large, the formats without
// a quality, and what a run says about it (details, report, the failure of an output that
// cannot fit, the JPEG data that is re-encoded when it is over the limit).
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include "common/TestSupport.h"
#include "imaging/PictureFileType.h"
#include "imaging/PictureIO.h"
#include "imaging/Resample.h"
#include "imaging/ResampleKernels.h"
#include "processing/RecordingHost.h"
#include "processing/check/TargetCheck.h"
#include "processing/run/BatchRun.h"
#include "processing/shares/RunReport.h"
#include "processing/work/ExtraOutputs.h"
#include "processing/work/SizeLimit.h"
#include "settings/JobChoices.h"
#include "viewing/Preview.h"

namespace {

// The three kinds of picture the limit meets: a photograph, a flat graphic of a few colours,
// and noise, which no encoder can make small.
QImage PictureOfKind(const QString& kind, int width, int height) {
  if (kind == QLatin1String("photo")) {
    const Picture photo = ReadPicture(ExamplePhoto(QStringLiteral("Garden.jpg")));
    return photo.Image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_BGR888);
  }
  if (kind == QLatin1String("flat"))
    return MakeFewColours(
        width, height,
        {qRgb(255, 255, 255), qRgb(200, 30, 30), qRgb(20, 60, 200), qRgb(30, 30, 30)});
  QImage noise(width, height, QImage::Format_BGR888);
  QRandomGenerator random(45);
  for (int y = 0; y < height; ++y) {
    uchar* row = noise.scanLine(y);
    for (int x = 0; x < width * 3; ++x) row[x] = uchar(random.bounded(256));
  }
  return noise;
}

// A picture with the encoder options of a job at quality (for a format with one).
Picture WithQuality(const QImage& image, int fileType, int quality) {
  Picture picture;
  picture.Image = image;
  picture.Params.Width = image.width();
  picture.Params.Height = image.height();
  SetEncoderQuality(picture.Params, fileType, quality);
  return picture;
}

int FileTypeOf(const QString& extension) {
  if (extension == QLatin1String("jpg")) return PictureFileType::Jpeg;
  if (extension == QLatin1String("webp")) return PictureFileType::WebP;
  if (extension == QLatin1String("avif")) return PictureFileType::Avif;
  if (extension == QLatin1String("jxl")) return PictureFileType::JpegXl;
  if (extension == QLatin1String("png")) return PictureFileType::Png;
  return PictureFileType::Bmp;
}

struct Limited {
  QByteArray Bytes;
  SizeLimitOutcome Outcome;
  Picture Written;
};

Limited EncodeLimited(const Picture& picture, const QString& extension, qint64 limit,
                      int minQuality = 40) {
  Limited result;
  result.Written = picture;
  const int quality = EncoderQuality(picture.Params, FileTypeOf(extension));
  result.Bytes = EncodeWithinLimit(
      result.Written, picture, FileTypeOf(extension), limit, minQuality, ResampleFilter::Lanczos3,
      [&](Picture& p) { SetEncoderQuality(p.Params, FileTypeOf(extension), quality); },
      [&](const Picture& p) { return EncodePicture(p, extension); }, &result.Outcome);
  return result;
}

}  // namespace

class TestSizeLimit : public QObject {
  Q_OBJECT
 private:
  QTemporaryDir Dir;
  int Runs = 0;

  BatchOutcome Run(RecordingHost& host, const QStringList& paths) {
    const QString out = Dir.filePath(QStringLiteral("out%1").arg(++Runs));
    QDir().mkpath(out);
    host.Job.SetText(JobField::OutputFolder, out);
    host.Job.SetOn(JobField::TrashReplaced, false);
    BatchJob job;
    job.Paths = paths;
    job.Jobs = 2;
    return RunBatch(host, job);
  }

  QString SavePng(const QImage& image, const QString& name) {
    const QString path = Dir.filePath(name);
    Picture picture;
    picture.Image = image;
    if (!WriteFile(path, EncodePicture(picture, QStringLiteral("png")))) return {};
    return path;
  }

 private slots:
  void initTestCase() { QVERIFY(Dir.isValid()); }

  // Every format with a quality, and PNG, over three kinds of picture, at a limit of half and of
  // a sixth of the file at the job's quality: every file is within the limit or the outcome says
  // it cannot be; a quality below the job's is the highest that fits (the next whole quality up
  // does not); a picture made smaller is so only because the lowest quality did not fit, and
  // never below 16 pixels a side; the search takes few encodes.
  void KeepsEveryFileUnderTheLimit_data() {
    QTest::addColumn<QString>("extension");
    QTest::addColumn<int>("quality");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("share");
    const struct {
      const char* Extension;
      int Quality;
    } formats[] = {{"jpg", 85}, {"webp", 80}, {"avif", 70}, {"jxl", 90}, {"png", 0}};
    for (const auto& format : formats)
      for (const char* kind : {"photo", "flat", "noise"})
        for (const double share : {0.5, 1.0 / 6})
          QTest::addRow("%s %s %.2f", format.Extension, kind, share)
              << QString::fromLatin1(format.Extension) << format.Quality
              << QString::fromLatin1(kind) << share;
  }
  void KeepsEveryFileUnderTheLimit() {
    QFETCH(QString, extension);
    QFETCH(int, quality);
    QFETCH(QString, kind);
    QFETCH(double, share);
    const int type = FileTypeOf(extension);
    const Picture picture = WithQuality(PictureOfKind(kind, 320, 240), type, quality);
    const qint64 full = EncodePicture(picture, extension).size();
    // Limits come in whole KB: a file smaller than that is not searched (HandlesLimitsAtTheEdges).
    const qint64 limit = std::max<qint64>(1024, qint64(full * share));
    QVERIFY2(full > limit, qPrintable(QString::number(full)));
    const Limited r = EncodeLimited(picture, extension, limit);
    const SizeLimitOutcome& o = r.Outcome;
    QVERIFY(o.Searched);
    QCOMPARE(o.Bytes, qint64(r.Bytes.size()));
    QVERIFY2(o.Fits, qPrintable(o.FailureText()));
    QVERIFY(r.Bytes.size() <= limit);
    QVERIFY2(o.Encodes <= 20, qPrintable(QString::number(o.Encodes)));
    // The bytes are the picture the outcome describes.
    const QString written = Dir.filePath(QStringLiteral("written.") + extension);
    QVERIFY(WriteFile(written, r.Bytes));
    QCOMPARE(ReadPicture(written).Image.size(), o.To);
    if (!o.Scaled()) {
      QCOMPARE(o.From, picture.Image.size());
      if (quality > 0) {
        QVERIFY(o.Quality >= 40 && o.Quality < quality);
        // Nothing given up for nothing: one quality more would not fit.
        Picture up = r.Written;
        SetEncoderQuality(up.Params, type, o.Quality + 1);
        QVERIFY(EncodePicture(up, extension).size() > limit);
      }
    } else {
      QVERIFY(std::min(o.To.width(), o.To.height()) >= 16);
      QVERIFY(o.To.width() < o.From.width());
      if (quality > 0) {
        // Made smaller only because the lowest quality at full size does not fit.
        QCOMPARE(o.Quality, 40);
        QVERIFY(EncodePicture(WithQuality(picture.Image, type, 40), extension).size() > limit);
      }
      // The step before the one chosen (a side about a tenth larger) does not fit.
      const std::vector<QSize> steps = SizeLimitSteps(o.From);
      const auto chosen = std::find(steps.cbegin(), steps.cend(), o.To);
      QVERIFY(chosen != steps.cend() && chosen != steps.cbegin());
      Picture bigger = r.Written;
      bigger.Image = picture.Image;
      ResamplePicture(bigger, (chosen - 1)->width(), (chosen - 1)->height(),
                      ResampleFilter::Lanczos3);
      QVERIFY(EncodePicture(bigger, extension).size() > limit);
    }
  }

  // The steps of the size: each keeps at least nine tenths of the last one's sides, the last has
  // a shorter side of 16 pixels, and a picture that small has no step.
  void MakesSmallerStepsDownTo16Pixels_data() {
    QTest::addColumn<QSize>("from");
    QTest::newRow("photo") << QSize(1600, 1067);
    QTest::newRow("tall") << QSize(300, 4000);
    QTest::newRow("square 17") << QSize(17, 17);
    QTest::newRow("strip") << QSize(2000, 16);
    QTest::newRow("tiny") << QSize(5, 3);
  }
  void MakesSmallerStepsDownTo16Pixels() {
    QFETCH(QSize, from);
    const std::vector<QSize> steps = SizeLimitSteps(from);
    QCOMPARE(steps.front(), from);
    if (std::min(from.width(), from.height()) <= 16) {
      QCOMPARE(steps.size(), std::size_t(1));
      return;
    }
    QCOMPARE(std::min(steps.back().width(), steps.back().height()), 16);
    for (std::size_t k = 1; k < steps.size(); ++k) {
      QVERIFY(steps[k].width() < steps[k - 1].width() || steps[k].height() < steps[k - 1].height());
      QVERIFY(steps[k].width() >= int(steps[k - 1].width() * 0.9) - 1);
      QVERIFY(steps[k].height() >= int(steps[k - 1].height() * 0.9) - 1);
    }
  }

  // Limits the search has to meet without searching for ever: a limit the file already meets
  // (no search, the job's own quality, one encode); a limit of 1 KB, which takes the picture
  // down to 16 pixels a side; a lossless WebP, which has no quality to lower and says so.
  void HandlesLimitsAtTheEdges() {
    const Picture photo =
        WithQuality(PictureOfKind(QStringLiteral("photo"), 320, 240), PictureFileType::Jpeg, 80);
    const QByteArray plain = EncodePicture(photo, QStringLiteral("jpg"));
    {
      const Limited r = EncodeLimited(photo, QStringLiteral("jpg"), plain.size() + 1);
      QVERIFY(!r.Outcome.Searched);
      QCOMPARE(r.Outcome.Encodes, 1);
      QCOMPARE(r.Written.Params.JpegQuality, 80);
      // The same pixels; the file only has Huffman tables made for it.
      QVERIFY(r.Bytes.size() <= plain.size());
      const QString a = Dir.filePath(QStringLiteral("plain.jpg"));
      const QString b = Dir.filePath(QStringLiteral("limited.jpg"));
      QVERIFY(WriteFile(a, plain) && WriteFile(b, r.Bytes));
      QCOMPARE(MaxChannelDifference(ReadPicture(a).Image, ReadPicture(b).Image), 0);
      QVERIFY(r.Outcome.Words().isEmpty());
    }
    {
      const Limited r = EncodeLimited(photo, QStringLiteral("jpg"), 1024);
      QVERIFY(r.Outcome.Fits);
      QVERIFY(r.Bytes.size() <= 1024);
      QVERIFY(r.Outcome.Scaled());
      QVERIFY(r.Outcome.Encodes <= 20);
      QVERIFY(std::min(r.Outcome.To.width(), r.Outcome.To.height()) >= 16);
    }
    {
      Picture lossless = photo;
      lossless.Params.WebpLossless = true;
      const qint64 full = EncodePicture(lossless, QStringLiteral("webp")).size();
      const Limited r = EncodeLimited(lossless, QStringLiteral("webp"), full / 2);
      QVERIFY(r.Outcome.Fits);
      QVERIFY(r.Outcome.Scaled());
      QCOMPARE(r.Outcome.Quality, 0);
      QCOMPARE(r.Outcome.Remark, QStringLiteral("lossless WebP has no quality to lower"));
      QVERIFY(r.Bytes.size() <= full / 2);
    }
    {
      // Metadata alone larger than the limit: no size of the picture fits, and the search
      // gives up after a few encodes instead of going through every step.
      Picture tagged = photo;
      tagged.Params.Comments = {QString(3000, QLatin1Char('x'))};
      const Limited r = EncodeLimited(tagged, QStringLiteral("jpg"), 2048);
      QVERIFY(!r.Outcome.Fits);
      QVERIFY2(r.Outcome.Encodes <= 8, qPrintable(QString::number(r.Outcome.Encodes)));
      QVERIFY(r.Outcome.Bytes > 3000);
      QCOMPARE(std::min(r.Outcome.To.width(), r.Outcome.To.height()), 16);
      QCOMPARE(r.Outcome.FailureText(),
               QStringLiteral("cannot be made smaller than 2 KB: %1 KB at quality 40 and %2 × %3")
                   .arg((r.Outcome.Bytes + 1023) / 1024)
                   .arg(r.Outcome.To.width())
                   .arg(r.Outcome.To.height()));
    }
    {
      // A job quality under the lowest allowed: only the size is searched, at the job's quality.
      const Picture low = WithQuality(photo.Image, PictureFileType::Jpeg, 30);
      const qint64 full = EncodePicture(low, QStringLiteral("jpg")).size();
      const Limited r = EncodeLimited(low, QStringLiteral("jpg"), full * 2 / 3);
      QVERIFY(r.Outcome.Fits);
      QCOMPARE(r.Outcome.Quality, 30);
      QVERIFY(r.Outcome.Scaled());
    }
  }

  // A picture whose shorter side is already 16 pixels cannot be made smaller: the file is the
  // smallest there is, and the outcome says why it fails.
  void SaysWhyAFileCannotFit() {
    Picture strip;
    strip.Image = PictureOfKind(QStringLiteral("noise"), 2000, 16);
    const Limited r = EncodeLimited(strip, QStringLiteral("bmp"), 10 * 1024);
    QVERIFY(!r.Outcome.Fits);
    QCOMPARE(r.Outcome.To, QSize(2000, 16));
    QCOMPARE(r.Outcome.FailureText(),
             QStringLiteral("cannot be made smaller than 10 KB: %1 KB at 2000 × 16")
                 .arg((r.Bytes.size() + 1023) / 1024));
    SizeLimitOutcome o;
    o.LimitBytes = 200 * 1024;
    o.Bytes = 231 * 1024 - 100;
    o.Quality = o.JobQuality = 40;
    o.To = QSize(16, 16);
    QCOMPARE(
        o.FailureText(),
        QStringLiteral("cannot be made smaller than 200 KB: 231 KB at quality 40 and 16 × 16"));
  }

  // A run: a JPEG kept as it is would be over the limit, so it is re-encoded and says why; the
  // details line and the report give the quality chosen; the extra size keeps its own limit.
  void RunReencodesKeptJpegOverTheLimit() {
    const QString source = ExamplePhoto(QStringLiteral("Garden.jpg"));
    const qint64 sourceSize = QFileInfo(source).size();
    const int limitKb = int(sourceSize / 1024 / 2);
    RecordingHost host;
    host.Job.SetOn(JobField::ResizeChecked, false);
    host.Job.SetOn(JobField::KeepQuality, true);
    host.Job.SetInt(JobField::OutputFormat, OutputFormat::Jpg);
    host.Job.SetInt(JobField::MaxFileKB, limitKb);
    host.Job.SetOn(ExtraField(1, ExtraKey::Checked), true);
    host.Job.SetInt(ExtraField(1, ExtraKey::Width), 320);
    host.Job.SetInt(ExtraField(1, ExtraKey::Height), 320);
    host.Job.SetInt(ExtraField(1, ExtraKey::Format), OutputFormat::Jpg);
    host.Job.SetInt(ExtraMaxKBField(1), 8);
    // The check before the run says which outputs carry a limit, and which.
    TargetCheckJob checkJob;
    checkJob.Paths = {source};
    host.Job.SetText(JobField::OutputFolder, Dir.path());
    const TargetCheck check = CheckTargets(host.Job, checkJob);
    QCOMPARE(check.Rows.size(), 2);
    QCOMPARE(check.Rows[0].LimitKB, limitKb);
    QCOMPARE(check.Rows[1].LimitKB, 8);
    QVERIFY2(
        check.Rows[0].Detail.endsWith(
            QStringLiteral("Kept under %1 KB (the size is known only when written).").arg(limitKb)),
        qPrintable(check.Rows[0].Detail));
    QCOMPARE(QJsonDocument::fromJson(TargetCheckJson(check.Rows[1], 0))
                 .object()
                 .value(QStringLiteral("max_kb"))
                 .toInt(),
             8);

    Run(host, {source});
    QCOMPARE(host.Results.size(), 2);
    const PictureResult& main = host.Results[0];
    QCOMPARE(main.What, PictureResult::Outcome::Written);
    QVERIFY(QFileInfo(main.Output).size() <= limitKb * 1024);
    QCOMPARE(main.Encoding, QStringLiteral("re-encoded"));
    QCOMPARE(
        main.EncodingReason,
        QStringLiteral("the JPEG data as it is would be over the limit of %1 KB").arg(limitKb));
    QVERIFY(main.LimitQuality >= 40);
    QVERIFY(!main.LimitScaled.isValid());
    const QString name = QFileInfo(source).fileName();
    QVERIFY(host.Details
                .filter(name + QStringLiteral(": made to fit %1 KB: quality %2, ")
                                   .arg(limitKb)
                                   .arg(main.LimitQuality))
                .size() == 1);
    const PictureResult& extra = host.Results[1];
    QCOMPARE(extra.What, PictureResult::Outcome::Written);
    QVERIFY(QFileInfo(extra.Output).size() <= 8 * 1024);
    const QJsonObject line = QJsonDocument::fromJson(ReportLine(main, -1)).object();
    QCOMPARE(line.value(QStringLiteral("quality")).toInt(), main.LimitQuality);
    QVERIFY(line.value(QStringLiteral("encodes")).toInt() >= 2);
    QVERIFY(!line.contains(QStringLiteral("scaled")));
  }

  // The destination preview holds the bytes the run writes under the limit, and its line says
  // the quality and size the limit chose.
  void PreviewShowsWhatTheLimitChose() {
    QTemporaryDir app;
    QVERIFY(app.isValid());
    RecordingHost host;
    host.Job.SetInt(JobField::MaxFileKB, 20);
    host.Job.SetText(JobField::OutputFolder, Dir.filePath(QStringLiteral("preview")));
    QDir().mkpath(Dir.filePath(QStringLiteral("preview")));
    const QString source = ExamplePhoto(QStringLiteral("Storm.jpg"));
    const PreviewResult preview = BuildPreview(source, {host.Job, app.path() + '/', QString()});
    QVERIFY(preview.Built());
    BatchJob job;
    job.Paths = {source};
    job.Jobs = 1;
    QCOMPARE(RunBatch(host, job).Written, 1);
    const PictureResult& written = host.Results[0];
    QVERIFY(written.LimitQuality > 0);
    QCOMPARE(ReadAll(preview.TempPath), ReadAll(written.Output));
    QVERIFY(PreviewInfoLine(preview).endsWith(QStringLiteral("; size limit: quality %1, %2 KB")
                                                  .arg(written.LimitQuality)
                                                  .arg((written.Bytes + 1023) / 1024)));
  }

  // A run with an output that cannot fit: written as small as it goes, failed with the reason
  // in the details, the result, the report and the tally; one made smaller says its size.
  void RunFailsAnOutputThatCannotFit() {
    const QString strip =
        SavePng(PictureOfKind(QStringLiteral("noise"), 2000, 16), QStringLiteral("strip.png"));
    const QString wide =
        SavePng(PictureOfKind(QStringLiteral("noise"), 400, 300), QStringLiteral("wide.png"));
    QVERIFY(!strip.isEmpty() && !wide.isEmpty());
    RecordingHost host;
    host.Job.SetOn(JobField::ResizeChecked, false);
    host.Job.SetInt(JobField::OutputFormat, OutputFormat::Bmp);
    host.Job.SetInt(JobField::MaxFileKB, 40);
    const BatchOutcome outcome = Run(host, {strip, wide});
    QCOMPARE(host.Results.size(), 2);
    const PictureResult& failed = host.Results[0];
    QCOMPARE(failed.What, PictureResult::Outcome::Failed);
    QVERIFY(QFileInfo(failed.Output).isFile());
    QCOMPARE(failed.Reason,
             QStringLiteral("strip.bmp: cannot be made smaller than 40 KB: 94 KB at 2000 × 16"));
    QVERIFY(host.Details.contains(
        QStringLiteral("strip.png: cannot be made smaller than 40 KB: 94 KB at 2000 × 16 ...")));
    const PictureResult& scaled = host.Results[1];
    QCOMPARE(scaled.What, PictureResult::Outcome::Written);
    QVERIFY(scaled.LimitScaled.isValid());
    QVERIFY(QFileInfo(scaled.Output).size() <= 40 * 1024);
    QCOMPARE(ReadPicture(scaled.Output).Image.size(), scaled.LimitScaled);
    const QJsonObject first = QJsonDocument::fromJson(ReportLine(failed, -1)).object();
    QCOMPARE(first.value(QStringLiteral("outcome")).toString(), QStringLiteral("failed"));
    QCOMPARE(first.value(QStringLiteral("reason")).toString(), failed.Reason);
    QCOMPARE(outcome.Failed, 1);
    const QJsonObject second = QJsonDocument::fromJson(ReportLine(scaled, -1)).object();
    QCOMPARE(second.value(QStringLiteral("scaled")).toArray(),
             (QJsonArray{scaled.LimitScaled.width(), scaled.LimitScaled.height()}));
  }
};

QTEST_GUILESS_MAIN(TestSizeLimit)
#include "tst_SizeLimit.moc"
