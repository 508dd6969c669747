// The resize step's new choices in the run: exact output sizes for every type and the check's
// foresight of them, fill and crop with its three kinds of focus, fit and pad in every format,
// the trim of scanned borders, the sharpening after a reduction (and nothing else), the extra
// sizes' fits, and the details lines.

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <limits>

#include "common/TestSupport.h"
#include "imaging/PictureIO.h"
#include "imaging/ResampleKernels.h"
#include "processing/RunFixture.h"
#include "processing/check/TargetCheck.h"
#include "processing/run/BatchRun.h"
#include "processing/work/ExtraOutputs.h"
#include "processing/work/OutputFormats.h"
#include "processing/work/ResizeStep.h"
#include "settings/JobChoices.h"
#include "transforms/ResizeGeometry.h"
#include "util/ColorValue.h"

namespace {

JobSettings BoxJob(int type, QSize box) {
  JobSettings s = JobSettings::Defaults(QStringLiteral("/app/"));
  s.SetOn(JobField::ResizeChecked, true);
  s.SetInt(JobField::RsMode, type < 0 ? ResizeMode::Cut : ResizeMode::Fill);
  if (type >= 0) s.SetInt(JobField::RsType, type);
  s.SetInt(JobField::RsWidth, box.width());
  s.SetInt(JobField::RsHeight, box.height());
  s.SetInt(JobField::Filter, ResampleFilter::Lanczos3);
  return s;
}

// Grey with a block of strong detail in rect.
QImage PictureWithObject(QSize size, const QRect& rect) {
  QImage image(size, QImage::Format_BGR888);
  image.fill(QColor(120, 120, 120));
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x)
      std::memset(image.scanLine(y) + 3 * x, ((x / 8 + y / 8) % 2) ? 250 : 5, 3);
  return image;
}

Picture PictureOf(const QImage& image) {
  Picture picture;
  picture.Image = image;
  picture.Params.Width = image.width();
  picture.Params.Height = image.height();
  return picture;
}

// Acutance of a picture: the mean squared difference of neighbouring samples along the rows.
double Acutance(const QImage& imageIn) {
  const QImage image = imageIn.convertToFormat(QImage::Format_Grayscale8);
  double sum = 0;
  for (int y = 0; y < image.height(); ++y) {
    const uchar* p = image.constScanLine(y);
    for (int x = 1; x < image.width(); ++x) sum += std::pow(p[x] - p[x - 1], 2.0);
  }
  return sum / (double(image.height()) * image.width());
}

}  // namespace

class TestBoxResize : public QObject, RunFixture {
  Q_OBJECT

 private:
  // A made picture (not an example photo) as name in src/; its path.
  QString Put(const QImage& image, const QString& name) {
    const QString path = Src + name;
    if (!image.save(path)) qFatal("cannot write %s", qPrintable(path));
    return path;
  }

 private slots:
  void init() { QVERIFY(ResetRun()); }

  // Every type (-1 Cut) over boxes and picture shapes: the size written, and the check's
  // foresight of it from the header, which must be the same.
  void ExactSizes_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<bool>("neverEnlarge");
    QTest::addColumn<QSize>("expected");
    const struct {
      int Type;
      QSize Picture, Box;
      bool NeverEnlarge;
      QSize Expected;
    } rows[] = {
        {-1, {640, 480}, {256, 256}, false, {256, 256}},
        {-1, {1, 1000}, {300, 20}, false, {300, 20}},
        {0, {640, 480}, {256, 256}, false, {256, 256}},
        {1, {640, 480}, {256, 256}, false, {341, 256}},
        {2, {640, 480}, {256, 256}, false, {256, 192}},
        {3, {480, 640}, {256, 128}, false, {128, 170}},
        {3, {100, 100}, {256, 256}, false, {256, 256}},
        {3, {100, 100}, {256, 256}, true, {100, 100}},
        {4, {640, 480}, {256, 256}, false, {256, 256}},
        {4, {480, 640}, {256, 256}, false, {256, 256}},
        {4, {640, 480}, {1600, 900}, false, {640, 360}},
        {4, {1920, 1080}, {1080, 1350}, false, {864, 1080}},
        {4, {640, 480}, {2, 2}, false, {2, 2}},
        {4, {640, 480}, {9999, 9999}, false, {480, 480}},
        {4, {100, 100}, {256, 256}, false, {100, 100}},
        {4, {300, 100}, {256, 256}, false, {100, 100}},
        {4, {1, 1000}, {256, 256}, false, {1, 1}},
        {4, {1000, 1}, {256, 256}, false, {1, 1}},
        {4, {1000, 1}, {100, 2}, false, {50, 1}},
        {4, {640, 480}, {256, 256}, true, {256, 256}},
        {5, {640, 480}, {256, 256}, false, {256, 256}},
        {5, {480, 640}, {300, 200}, false, {300, 200}},
        {5, {100, 100}, {256, 256}, false, {256, 256}},
        {5, {1, 1000}, {256, 256}, false, {256, 256}},
        {5, {1000, 1}, {256, 256}, true, {256, 256}},
        {5, {640, 480}, {2, 2}, false, {2, 2}},
    };
    for (const auto& r : rows)
      QTest::addRow("type %d, %dx%d into %dx%d%s", r.Type, r.Picture.width(), r.Picture.height(),
                    r.Box.width(), r.Box.height(), r.NeverEnlarge ? ", never enlarged" : "")
          << r.Type << r.Picture << r.Box << r.NeverEnlarge << r.Expected;
  }

  void ExactSizes() {
    QFETCH(int, type);
    QFETCH(QSize, picture);
    QFETCH(QSize, box);
    QFETCH(bool, neverEnlarge);
    QFETCH(QSize, expected);
    JobSettings s = BoxJob(type, box);
    s.SetInt(JobField::RsSharpen, 50);
    for (const int focus : {ResizeFocus::Alignment, ResizeFocus::Automatic}) {
      s.SetInt(JobField::RsFocus, focus);
      Picture shaped = PictureOf(MakeTestPicture(picture.width(), picture.height()));
      ResizeInputs inputs;
      inputs.NeverEnlarge = neverEnlarge;
      ResizeWorkingPicture(shaped, s, inputs);
      QCOMPARE(shaped.Image.size(), expected);
      HeaderFacts facts;
      facts.Width = picture.width();
      facts.Height = picture.height();
      QCOMPARE(PredictedOutputSize(s, &facts, neverEnlarge), expected);
    }
  }

  // The focus of a fill and crop: the automatic one finds the object, the alignment keeps its
  // side, a focal point beats both, and one outside the picture counts as its nearest edge.
  void FocusOfTheCrop_data() {
    QTest::addColumn<int>("focus");
    QTest::addColumn<int>("align");
    QTest::addColumn<QPointF>("point");  // NaN: none
    QTest::addColumn<bool>("objectKept");
    const double none = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("automatic") << int(ResizeFocus::Automatic) << 0 << QPointF(none, none) << true;
    QTest::newRow("alignment left")
        << int(ResizeFocus::Alignment) << 0 << QPointF(none, none) << false;
    QTest::newRow("alignment right")
        << int(ResizeFocus::Alignment) << 2 << QPointF(none, none) << true;
    QTest::newRow("focal point beats the alignment")
        << int(ResizeFocus::Alignment) << 0 << QPointF(0.9, 0.5) << true;
    QTest::newRow("focal point beats the automatic focus")
        << int(ResizeFocus::Automatic) << 2 << QPointF(0.05, 0.5) << false;
    QTest::newRow("focal point outside the picture")
        << int(ResizeFocus::Alignment) << 0 << QPointF(4.0, -2.0) << true;
  }

  void FocusOfTheCrop() {
    QFETCH(int, focus);
    QFETCH(int, align);
    QFETCH(QPointF, point);
    QFETCH(bool, objectKept);
    // An object at the right end of a wide picture; a square crop keeps a third of the width.
    JobSettings s = BoxJob(ResizeType::FillAndCrop, {100, 100});
    s.SetInt(JobField::RsFocus, focus);
    s.SetInt(JobField::RsAlign, align);
    Picture shaped = PictureOf(PictureWithObject({600, 200}, QRect(470, 60, 100, 80)));
    ResizeInputs inputs;
    if (!std::isnan(point.x())) inputs.FocalPoint = point;
    const ResizeOutcome done = ResizeWorkingPicture(shaped, s, inputs);
    QCOMPARE(shaped.Image.size(), QSize(100, 100));
    // The object's black and white squares are there, or the grey alone.
    QCOMPARE(Acutance(shaped.Image) > 100, objectKept);
    QCOMPARE(done.Cropped, !std::isnan(point.x())            ? ResizeOutcome::Crop::FocalPoint
                           : focus == ResizeFocus::Automatic ? ResizeOutcome::Crop::Automatic
                                                             : ResizeOutcome::Crop::Aligned);
  }

  // The same through the run: the focal point set for a picture of the list, for the main
  // output and for an extra size that fills and crops; the details lines say how.
  void FocalPointOfTheRun() {
    const QString path =
        Put(PictureWithObject({600, 200}, QRect(20, 60, 100, 80)), QStringLiteral("left.png"));
    JobSettings s = BoxJob(ResizeType::FillAndCrop, {100, 100});
    s.SetInt(JobField::OutputFormat, OutputFormat::Png);
    s.SetInt(JobField::RsFocus, ResizeFocus::Automatic);
    s.SetOn(ExtraField(1, ExtraKey::Checked), true);
    s.SetInt(ExtraField(1, ExtraKey::Width), 50);
    s.SetInt(ExtraField(1, ExtraKey::Height), 50);
    s.SetInt(ExtraField(1, ExtraKey::Format), OutputFormat::Png);
    s.SetText(ExtraField(1, ExtraKey::Suffix), QStringLiteral("_sq"));
    s.SetInt(ExtraFitField(1), ExtraFit::FillAndCrop);
    QCOMPARE(RunInto(Out + QStringLiteral("auto/"), s, {path}).Written, 2);
    QVERIFY(Host.Details.contains(QStringLiteral("Cropped around the automatic focus ...")));
    QVERIFY(Acutance(ReadPicture(Out + QStringLiteral("auto/left.png")).Image) > 100);
    QVERIFY(Acutance(ReadPicture(Out + QStringLiteral("auto/left_sq.png")).Image) > 100);

    // A focal point at the far right, where there is nothing but grey: both crops follow it.
    Job.FocalPoints.insert(path, QPointF(0.95, 0.5));
    QCOMPARE(RunInto(Out + QStringLiteral("point/"), s, {path}).Written, 2);
    QVERIFY(Host.Details.contains(QStringLiteral("Cropped around the focal point ...")));
    const Picture main = ReadPicture(Out + QStringLiteral("point/left.png"));
    const Picture extra = ReadPicture(Out + QStringLiteral("point/left_sq.png"));
    QCOMPARE(main.Image.size(), QSize(100, 100));
    QCOMPARE(extra.Image.size(), QSize(50, 50));
    QCOMPARE(Acutance(main.Image), 0.0);
    QCOMPARE(Acutance(extra.Image), 0.0);
  }

  // Fit and pad in each format: the padding in the chosen colour, or transparent where the
  // format keeps transparency, and in the transparency colour where it keeps none.
  void PadColourAndTransparency_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("transparent");
    QTest::addColumn<QRgb>("corner");  // the padding's colour
    QTest::addColumn<int>("alpha");    // the padding's alpha; -1: the file has none
    const QRgb red = qRgb(220, 20, 30);
    const QRgb flatten = qRgb(0, 0, 255);
    const struct {
      const char* Name;
      int Format;
      bool KeepsAlpha;
    } formats[] = {{"JPG", OutputFormat::Jpg, false}, {"BMP", OutputFormat::Bmp, false},
                   {"PNG", OutputFormat::Png, true},  {"TIF", OutputFormat::Tif, true},
                   {"GIF", OutputFormat::Gif, true},  {"TGA", OutputFormat::Tga, true},
                   {"WebP", OutputFormat::WebP, true}};
    for (const auto& f : formats) {
      QTest::addRow("%s, coloured", f.Name)
          << f.Format << false << red << (f.KeepsAlpha ? 255 : -1);
      QTest::addRow("%s, transparent", f.Name)
          << f.Format << true << (f.KeepsAlpha ? QRgb(0) : flatten) << (f.KeepsAlpha ? 0 : -1);
    }
  }

  void PadColourAndTransparency() {
    QFETCH(int, format);
    QFETCH(bool, transparent);
    QFETCH(QRgb, corner);
    QFETCH(int, alpha);
    if (!CanReadExtension(OutputExtension(format))) QSKIP("format not in this build");
    const QString path =
        Put(SolidPicture(120, 60, QColor(10, 200, 20)).Image.convertToFormat(QImage::Format_RGB888),
            QStringLiteral("green.png"));
    JobSettings s = BoxJob(ResizeType::FitAndPad, {100, 100});
    s.SetInt(JobField::OutputFormat, format);
    s.SetInt(JobField::PadColor, transparent ? kColorNone : RgbToColor(220, 20, 30));
    s.SetInt(JobField::FlattenColor, RgbToColor(0, 0, 255));
    // Keep every colour: the GIF's palette of the picture's own, the TIFF uncompressed.
    s.SetInt(JobField::JPEGQuality, 18);
    QCOMPARE(RunInto(Out, s, {path}).Written, 1);
    const Picture written = ReadPicture(Out + QStringLiteral("green") + OutputExtension(format));
    QCOMPARE(written.Image.size(), QSize(100, 100));
    // Centred (the automatic focus): the picture 100 x 50 from row 25, the padding above it.
    const QImage rgb = written.Image.convertToFormat(QImage::Format_RGB32);
    const int tolerance = format == OutputFormat::Jpg || format == OutputFormat::WebP ? 12 : 0;
    const auto near = [tolerance](QRgb a, QRgb b) {
      return std::abs(qRed(a) - qRed(b)) <= tolerance &&
             std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
             std::abs(qBlue(a) - qBlue(b)) <= tolerance;
    };
    QVERIFY(near(rgb.pixel(50, 50), qRgb(10, 200, 20)));
    if (alpha == 0) {
      QVERIFY(written.HasAlpha());
      QCOMPARE(int(written.Alpha.constScanLine(5)[50]), 0);
      QCOMPARE(int(written.Alpha.constScanLine(50)[50]), 255);
    } else {
      QVERIFY2(near(rgb.pixel(50, 5), corner), qPrintable(QString::number(rgb.pixel(50, 5), 16)));
      QVERIFY(near(rgb.pixel(50, 94), corner));
      if (written.HasAlpha()) QCOMPARE(int(written.Alpha.constScanLine(5)[50]), 255);
    }
  }

  // A scanned page on the scanner's grey: the trim leaves the page, which is then resized; the
  // check cannot foresee the size; an all-white page is left whole.
  void TrimsAScannedPage() {
    QImage page(240, 320, QImage::Format_RGB888);
    page.fill(QColor(70, 70, 70));
    for (int y = 25; y < 300; ++y)
      for (int x = 12; x < 220; ++x) std::memset(page.scanLine(y) + 3 * x, 255, 3);
    for (int y = 60; y < 90; ++y)
      for (int x = 30; x < 200; x += 2) std::memset(page.scanLine(y) + 3 * x, 0, 3);
    const QString path = Put(page, QStringLiteral("page.png"));
    const QString blank =
        Put(SolidPicture(80, 60, Qt::white).Image.convertToFormat(QImage::Format_RGB888),
            QStringLiteral("blank.png"));
    JobSettings s = BoxJob(ResizeType::WidthKeepAspect, {104, 2});
    s.SetInt(JobField::OutputFormat, OutputFormat::Png);
    s.SetInt(JobField::TrimBorders, 10);
    QCOMPARE(RunInto(Out, s, {path, blank}).Written, 2);
    // 208 x 275 left of the page, at half its width.
    const Picture written = ReadPicture(Out + QStringLiteral("page.png"));
    QCOMPARE(written.Image.size(), QSize(104, 137));
    QCOMPARE(written.Image.pixel(0, 0), qRgb(255, 255, 255));
    QCOMPARE(written.Image.pixel(103, 136), qRgb(255, 255, 255));
    QVERIFY(
        Host.Details.contains(QStringLiteral("Borders trimmed: 208 x 275 kept of 240 x 320 ...")));
    QCOMPARE(ReadPicture(Out + QStringLiteral("blank.png")).Image.size(), QSize(104, 78));
    TargetCheckJob check;
    check.Paths = {path};
    s.SetText(JobField::OutputFolder, Dir->path() + QStringLiteral("/elsewhere/"));
    QDir().mkpath(Dir->path() + QStringLiteral("/elsewhere/"));
    QVERIFY(!CheckTargets(s, check).Rows.first().OutputSize.isValid());
  }

  // Sharpening raises the acutance of what was reduced, and leaves every output that was not
  // reduced byte for byte as without it: the main output and each extra size alike.
  void SharpensOnlyWhatWasReduced() {
    QImage source(800, 400, QImage::Format_RGB888);
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 800; ++x)
        std::memset(source.scanLine(y) + 3 * x, ((x / 40 + y / 40) % 2) ? 230 : 30, 3);
    const QString path = Put(source, QStringLiteral("checks.png"));
    JobSettings s = BoxJob(ResizeType::InsideBoxKeepAspect, {200, 200});
    s.SetInt(JobField::OutputFormat, OutputFormat::Png);
    s.SetOn(ExtraField(1, ExtraKey::Checked), true);  // reduced: 400 x 200
    s.SetInt(ExtraField(1, ExtraKey::Width), 400);
    s.SetInt(ExtraField(1, ExtraKey::Height), 400);
    s.SetInt(ExtraField(1, ExtraKey::Format), OutputFormat::Png);
    s.SetText(ExtraField(1, ExtraKey::Suffix), QStringLiteral("_r"));
    s.SetOn(ExtraField(2, ExtraKey::Checked), true);  // larger than the picture: as it is
    s.SetInt(ExtraField(2, ExtraKey::Width), 2000);
    s.SetInt(ExtraField(2, ExtraKey::Height), 2000);
    s.SetInt(ExtraField(2, ExtraKey::Format), OutputFormat::Png);
    s.SetText(ExtraField(2, ExtraKey::Suffix), QStringLiteral("_same"));
    s.SetOn(ExtraField(3, ExtraKey::Checked), true);  // a crop to the picture's own height
    s.SetInt(ExtraField(3, ExtraKey::Width), 400);
    s.SetInt(ExtraField(3, ExtraKey::Height), 400);
    s.SetInt(ExtraField(3, ExtraKey::Format), OutputFormat::Png);
    s.SetText(ExtraField(3, ExtraKey::Suffix), QStringLiteral("_crop"));
    s.SetInt(ExtraFitField(3), ExtraFit::FillAndCrop);
    const QString plain = Out + QStringLiteral("plain/");
    const QString sharp = Out + QStringLiteral("sharp/");
    QCOMPARE(RunInto(plain, s, {path}).Written, 4);
    s.SetInt(JobField::RsSharpen, 60);
    QCOMPARE(RunInto(sharp, s, {path}).Written, 4);
    QCOMPARE(Host.Details.count(QStringLiteral("Sharpened after the reduction ...")), 2);
    for (const QString& reduced : {QStringLiteral("checks.png"), QStringLiteral("checks_r.png")}) {
      const double before = Acutance(ReadPicture(plain + reduced).Image);
      const double after = Acutance(ReadPicture(sharp + reduced).Image);
      QVERIFY2(after > 1.1 * before,
               qPrintable(QStringLiteral("%1: %2 -> %3").arg(reduced).arg(before).arg(after)));
    }
    for (const QString& same :
         {QStringLiteral("checks_same.png"), QStringLiteral("checks_crop.png")})
      QVERIFY2(ReadAll(plain + same) == ReadAll(sharp + same), qPrintable(same));
    // No resize at all: nothing to sharpen.
    s.SetOn(JobField::ResizeChecked, false);
    for (int n = 1; n <= 3; ++n) s.SetOn(ExtraField(n, ExtraKey::Checked), false);
    QCOMPARE(RunInto(Out + QStringLiteral("off-sharp/"), s, {path}).Written, 1);
    s.SetInt(JobField::RsSharpen, 0);
    QCOMPARE(RunInto(Out + QStringLiteral("off-plain/"), s, {path}).Written, 1);
    QVERIFY(ReadAll(Out + QStringLiteral("off-sharp/checks.png")) ==
            ReadAll(Out + QStringLiteral("off-plain/checks.png")));
  }

  // One run, three fits: a square thumbnail cut from the picture, a fitted web copy, a padded
  // square; the check foresees each size.
  void ExtraSizesFit() {
    const QString path = Src + QStringLiteral("storm.jpg");
    QVERIFY(QFile::copy(ExamplePhoto(QStringLiteral("Storm.jpg")), path));  // 800 x 533
    JobSettings s = JobSettings::Defaults(QStringLiteral("/app/"));
    s.SetOn(JobField::ResizeChecked, false);
    const struct {
      int Fit;
      int Box;
      const char* Suffix;
      QSize Size;
    } fits[] = {{ExtraFit::FillAndCrop, 240, "_thumb", {240, 240}},
                {ExtraFit::Inside, 400, "_web", {400, 266}},
                {ExtraFit::FitAndPad, 300, "_pad", {300, 300}},
                {ExtraFit::FillAndCrop, 1600, "_big", {533, 533}}};
    for (int n = 1; n <= 4; ++n) {
      s.SetOn(ExtraField(n, ExtraKey::Checked), true);
      s.SetInt(ExtraField(n, ExtraKey::Width), fits[n - 1].Box);
      s.SetInt(ExtraField(n, ExtraKey::Height), fits[n - 1].Box);
      s.SetInt(ExtraField(n, ExtraKey::Format), OutputFormat::Jpg);
      s.SetText(ExtraField(n, ExtraKey::Suffix), QString::fromLatin1(fits[n - 1].Suffix));
      s.SetInt(ExtraFitField(n), fits[n - 1].Fit);
    }
    s.SetText(JobField::OutputFolder, Out);
    QDir().mkpath(Out);
    TargetCheckJob check;
    check.Paths = {path};
    const TargetCheck foreseen = CheckTargets(s, check);
    QCOMPARE(foreseen.Rows.size(), 5);
    QCOMPARE(foreseen.Rows[0].OutputSize, QSize(800, 533));
    QCOMPARE(RunInto(Out, s, {path}).Written, 5);
    for (int n = 1; n <= 4; ++n) {
      const QString written = Out + QStringLiteral("storm") + fits[n - 1].Suffix + ".jpg";
      QCOMPARE(ReadPicture(written).Image.size(), fits[n - 1].Size);
      QCOMPARE(foreseen.Rows[n].OutputSize, fits[n - 1].Size);
    }
    // The check's report lines carry the size; its CSV has a column for it.
    const QJsonObject json = QJsonDocument::fromJson(TargetCheckJson(foreseen.Rows[1])).object();
    QCOMPARE(json.value(QStringLiteral("width")).toInt(), 240);
    QCOMPARE(json.value(QStringLiteral("height")).toInt(), 240);
    const QList<QByteArray> csv = TargetCheckCsv(foreseen.Rows).split('\n');
    QVERIFY(csv[0].startsWith("Picture,Source,Target,Status,Detail,Size"));
    QVERIFY(csv[2].trimmed().endsWith(",240 x 240"));
  }

  // Settings files from before the new keys keep their meaning: every new key at the value
  // that changes nothing.
  void OlderSettingsChangeNothing() {
    const JobSettings s = JobSettings::Defaults(QStringLiteral("/app/"));
    QCOMPARE(s.Int(JobField::TrimBorders), 0);
    QCOMPARE(s.Int(JobField::RsSharpen), 0);
    for (int n = 1; n <= kExtraOutputCount; ++n)
      QCOMPARE(s.Int(ExtraFitField(n)), int(ExtraFit::Inside));
    Picture a = PictureOf(MakeTestPicture(300, 200));
    Picture b = a;
    JobSettings older = BoxJob(ResizeType::InsideBoxKeepAspect, {100, 100});
    QVERIFY(FillToSize(a, 100, 100, ResizeType::InsideBoxKeepAspect, ResampleFilter::Lanczos3));
    const ResizeOutcome done = ResizeWorkingPicture(b, older, {});
    QCOMPARE(b.Image, a.Image);
    QVERIFY(done.Words().isEmpty());
    QVERIFY(done.DetailsLines().isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestBoxResize)
#include "tst_BoxResize.moc"
