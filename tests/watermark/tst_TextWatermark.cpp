#include <QRandomGenerator>
#include <QThreadPool>
#include <QtTest>
#include <atomic>

#include "common/TestSupport.h"
#include "imaging/Metadata.h"
#include "imaging/PictureIO.h"
#include "imaging/Resample.h"
#include "texteffects/uFont.h"
#include "watermark/ExifValues.h"
#include "watermark/TextWatermark.h"
#include "watermark/Watermark.h"

namespace {

// Macro values whose texts are easy to tell apart.
WatermarkMacroValues MarkedValues() {
  WatermarkMacroValues v;
  v.DateNow = QStringLiteral("<date>");
  v.TimeNow = QStringLiteral("<time>");
  v.PathUpper = QStringLiteral("<PATH>");
  v.PathLower = QStringLiteral("<path>");
  v.ExifDateTime = QStringLiteral("<exif-date>");
  v.ExifCopyright = QStringLiteral("<copyright>");
  v.ExifAperture = QStringLiteral("2.97");
  v.ExifShutterSpeed = QStringLiteral("5.643856");
  v.ExifYear = QStringLiteral("<year>");
  return v;
}

}  // namespace

class TestTextWatermark : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void ExpandsMacros_data();
  void ExpandsMacros();
  void MacroValuesOfThePicture_data();
  void MacroValuesOfThePicture();
  void ReadsExifOfARealPhoto();
  void PhotoTakenMacros_data();
  void PhotoTakenMacros();
  void HostileExifGivesEmptyValues_data();
  void HostileExifGivesEmptyValues();
  void FormatsNumbers_data();
  void FormatsNumbers();
  void DefaultWatermarkEndsAtTheCorner();
  void BoxFollowsTheAngleAndFont();
  void FontOfTheJob();
  void DrawsNothingForEmptyTextOrNoOpacity_data();
  void DrawsNothingForEmptyTextOrNoOpacity();
  void ShadowIsBlackAtHalfTheOpacity();
  void StampsARealPhoto();
  void SamePicturesFromSeveralThreadsAtOnce();
  void RelativeTextHeight_data();
  void RelativeTextHeight();
  void RelativeTextTooSmallDrawsNothing();
  void AutomaticColourStandsOut_data();
  void AutomaticColourStandsOut();
  void AutomaticPlaceAvoidsTheBusyCorner();
  void TiledTextCoversEveryQuadrant_data();
  void TiledTextCoversEveryQuadrant();
  void RelativeMarkStandsOffTheEdges_data();
  void RelativeMarkStandsOffTheEdges();
  void TiledAutomaticColourFollowsEachTile();

 private:
  QTemporaryDir Dir;
  QString ExifPhoto;  // a real photo carrying EXIF date-time, copyright, aperture, shutter speed
};

void TestTextWatermark::initTestCase() {
  QVERIFY(Dir.isValid());
  ExifPhoto = Dir.filePath(QStringLiteral("Garden-exif.jpg"));
  // Pillow writes the EXIF block, independently of our reader.
  const ProcessResult r =
      RunPython(QStringLiteral(R"(
import sys
from PIL import Image, TiffImagePlugin
R = TiffImagePlugin.IFDRational
im = Image.open(sys.argv[1])
ex = Image.Exif()
ex[306] = '2021:06:01 10:20:30'
ex[33432] = 'Jane Doe {$EX}'
ex[0x8769] = {36867: '2021:06:01 10:20:30', 33437: R(28, 10), 37378: R(297, 100),
              33434: R(1, 50), 37377: R(5643856, 1000000)}
im.save(sys.argv[2], quality=90, exif=ex)
)"),
                {SourceDir() + QStringLiteral("/examples/Garden.jpg"), ExifPhoto});
  QVERIFY2(r.ExitCode == 0, r.Err.constData());
}

void TestTextWatermark::ExpandsMacros_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("expected");
  QTest::newRow("every macro")
      << "{$DN} {$TN} {$FU} {$FL} {$ED} {$EC} {$EX} {$ES} {$EY}"
      << "<date> <time> <PATH> <path> <exif-date> <copyright> 2.97 5.643856 <year>";
  QTest::newRow("twice") << "{$DN}-{$DN}"
                         << "<date>-<date>";
  QTest::newRow("lower case is no macro") << "{$dn} {$Ex}"
                                          << "{$dn} {$Ex}";
  QTest::newRow("no macro") << "Your Watermarking"
                            << "Your Watermarking";
  QTest::newRow("adjacent") << "{$EX}{$ES}"
                            << "2.975.643856";
  QTest::newRow("broken") << "{$EX} {$E} $EX}"
                          << "2.97 {$E} $EX}";
  QTest::newRow("empty") << ""
                         << "";
}

void TestTextWatermark::ExpandsMacros() {
  QFETCH(QString, text);
  QFETCH(QString, expected);
  QCOMPARE(ExpandWatermarkMacros(text, MarkedValues()), expected);
}

void TestTextWatermark::MacroValuesOfThePicture_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("expected");
  // A later macro is found in a value put in by an earlier one, never the other way round, and
  // a value is not searched again for its own macro.
  QTest::newRow("copyright holding {$EX}") << "{$EC}"
                                           << "by {$DN} 2.97";
  QTest::newRow("path holding {$ED}") << "{$FU}"
                                      << "/PHOTOS/<exif-date>/ÄB.JPG";
  QTest::newRow("path lower") << "{$FL}"
                              << "/photos/{$ed}/Äb.jpg";
}

void TestTextWatermark::MacroValuesOfThePicture() {
  QFETCH(QString, text);
  QFETCH(QString, expected);
  WatermarkMacroValues v = MarkedValues();
  v.ExifCopyright = QStringLiteral("by {$DN} {$EX}");
  const QString path = QStringLiteral("/Photos/{$ED}/Äb.jpg");
  const WatermarkMacroValues real = WatermarkMacroValuesFor(path, {});
  v.PathUpper = real.PathUpper;
  v.PathLower = real.PathLower;
  QCOMPARE(ExpandWatermarkMacros(text, v), expected);
}

void TestTextWatermark::ReadsExifOfARealPhoto() {
  const Picture photo = ReadPicture(ExifPhoto);
  QVERIFY(!photo.Params.Exif.isEmpty());
  const QDateTime moment(QDate(2026, 12, 11), QTime(13, 5, 9));
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  const WatermarkMacroValues v = WatermarkMacroValuesFor(ExifPhoto, photo.Params.Exif, moment, us);
  QCOMPARE(v.ExifDateTime, QStringLiteral("2021:06:01 10:20:30"));
  QCOMPARE(v.ExifCopyright, QStringLiteral("Jane Doe {$EX}"));
  QCOMPARE(v.ExifAperture, QStringLiteral("2.97"));
  QCOMPARE(v.ExifShutterSpeed, QStringLiteral("5.643856"));
  QCOMPARE(v.DateNow, QStringLiteral("12/11/26"));
  QCOMPARE(v.TimeNow, QStringLiteral("1:05:09 PM"));  // the long format without its zone
  QCOMPARE(ExpandWatermarkMacros(QStringLiteral("{$ED} f{$EX} {$EC} \u00A9 {$EY}"), v),
           QStringLiteral("2021:06:01 10:20:30 f2.97 Jane Doe 2.97 \u00A9 2021"));

  // A German desktop writes the decimal comma and its own date order.
  const QLocale de(QLocale::German, QLocale::Germany);
  const WatermarkMacroValues g = WatermarkMacroValuesFor(ExifPhoto, photo.Params.Exif, moment, de);
  QCOMPARE(g.ExifAperture, QStringLiteral("2,97"));
  QCOMPARE(g.DateNow, QStringLiteral("11.12.26"));
  QCOMPARE(g.TimeNow, QStringLiteral("13:05:09"));

  // With the APP1 prefix still in front, the block reads the same.
  const ExifValues prefixed = ReadExifValues(QByteArray("Exif\0\0", 6) + photo.Params.Exif);
  QCOMPARE(prefixed.DateTime, QStringLiteral("2021:06:01 10:20:30"));

  // A photo without EXIF: empty texts and 0 for the numbers.
  const Picture plain = ReadPicture(SourceDir() + QStringLiteral("/examples/Garden.jpg"));
  const WatermarkMacroValues n = WatermarkMacroValuesFor(QString(), plain.Params.Exif, moment, us);
  QCOMPARE(ExpandWatermarkMacros(QStringLiteral("Photo {$EC}|f {$EX}|{$ES}|{$ED}|{$EY}"), n),
           QStringLiteral("Photo |f 0|0||"));

  // A camera's own EXIF block (values as Pillow reads them); its missing copyright stays
  // missing rather than being made up.
  const Picture storm = ReadPicture(SourceDir() + QStringLiteral("/examples/Storm.jpg"));
  const ExifValues s = ReadExifValues(storm.Params.Exif);
  QCOMPARE(s.DateTime, QStringLiteral("2008:04:20 19:12:06"));
  QCOMPARE(s.Copyright, QString());
  QCOMPARE(s.Aperture, 3.614715576171875);
  QCOMPARE(s.ShutterSpeed, 1.321929931640625);
  QCOMPARE(FormatExifNumber(s.Aperture, us), QStringLiteral("3.61471557617188"));
}

void TestTextWatermark::HostileExifGivesEmptyValues_data() {
  QTest::addColumn<QByteArray>("exif");
  QTest::newRow("empty") << QByteArray();
  QTest::newRow("garbage") << QByteArray("not an exif block at all");
  QTest::newRow("header only") << QByteArray("II*\0", 4);
  QTest::newRow("IFD offset past the end") << QByteArray("II*\0\xff\xff\xff\x7f", 8);
  // One IFD entry: DateTime, ASCII, count 0x7fffffff at an offset far past the end.
  QTest::newRow("huge count") << QByteArray(
      "MM\0*\0\0\0\x08\0\x01\x01\x32\0\x02\x7f\xff\xff\xff\0\0\0\x1a\0\0\0\0", 26);
  // One IFD entry: ApertureValue as RATIONAL with a zero denominator.
  QTest::newRow("zero denominator") << QByteArray(
      "MM\0*\0\0\0\x08\0\x01\x92\x02\0\x05\0\0\0\x01\0\0\0\x1a\0\0\0\0\0\0\0\x07\0\0\0\0", 34);
}

void TestTextWatermark::HostileExifGivesEmptyValues() {
  QFETCH(QByteArray, exif);
  const ExifValues v = ReadExifValues(exif);
  QCOMPARE(v.DateTime, QString());
  QCOMPARE(v.Copyright, QString());
  QCOMPARE(v.Aperture, 0.0);
  QCOMPARE(v.ShutterSpeed, 0.0);
  QCOMPARE(v.DateTimeOriginal, QString());
  QCOMPARE(v.Model, QString());
  QCOMPARE(v.LensModel, QString());
  // Every truncation of a real block is survived too.
  const QByteArray real = ReadPicture(ExifPhoto).Params.Exif;
  for (qsizetype n = 0; n < real.size(); n += 3) ReadExifValues(real.left(n));
}

// The macros of the moment a photo was taken and of its camera, on photos with and without
// each tag (written by Pillow): DateTimeOriginal first, DateTime when it is missing or holds no
// date, an empty value where the photo says nothing, and no double blank in its place.
void TestTextWatermark::PhotoTakenMacros_data() {
  QTest::addColumn<QString>("tags");  // Python: the EXIF entries, IFD0 then the EXIF IFD
  QTest::addColumn<QString>("expected");
  QTest::addColumn<QString>("copyright");
  QTest::newRow("every tag")
      << "ex[306] = '2019:01:02 03:04:05'; ex[272] = 'X100V '; "
         "ex[0x8769] = {36867: '2021:06:05 14:03:22', 42036: 'XF23mmF2 R WR'}"
      << "2021|2021-06-05 14:03:22|20210605140322|X100V|XF23mmF2 R WR"
      << "© 2021 Jane Doe";
  QTest::newRow("DateTime alone") << "ex[306] = '2019:01:02 03:04:05'"
                                  << "2019|2019-01-02 03:04:05|20190102030405||"
                                  << "© 2019 Jane Doe";
  QTest::newRow("DateTimeOriginal alone") << "ex[0x8769] = {36867: '2021:06:05 14:03:22'}"
                                          << "2021|2021-06-05 14:03:22|20210605140322||"
                                          << "© 2021 Jane Doe";
  QTest::newRow("unknown original date")
      << "ex[306] = '2019:01:02 03:04:05'; ex[0x8769] = {36867: '    :  :     :  :  '}"
      << "2019|2019-01-02 03:04:05|20190102030405||"
      << "© 2019 Jane Doe";
  QTest::newRow("lens alone") << "ex[0x8769] = {42036: 'Summicron'}"
                              << "||||Summicron"
                              << "© Jane Doe";
  QTest::newRow("no EXIF") << ""
                           << "||||"
                           << "© Jane Doe";
}

void TestTextWatermark::PhotoTakenMacros() {
  QFETCH(QString, tags);
  QFETCH(QString, expected);
  QFETCH(QString, copyright);
  const QString photo = Dir.filePath(QStringLiteral("taken.jpg"));
  const ProcessResult r = RunPython(QStringLiteral(R"(
import sys
from PIL import Image
im = Image.new('RGB', (16, 16))
ex = Image.Exif()
%1
im.save(sys.argv[1], exif=ex)
)")
                                        .arg(tags),
                                    {photo});
  QVERIFY2(r.ExitCode == 0, r.Err.constData());
  const WatermarkMacroValues v = WatermarkMacroValuesFor(photo, ReadPicture(photo).Params.Exif);
  QCOMPARE(ExpandWatermarkMacros(QStringLiteral("{$EY}|{$TAKEN}|{$YEAR}{$MONTH}{$DAY}{$HOUR}"
                                                "{$MINUTE}{$SECOND}|{$CAMERA}|{$LENS}"),
                                 v),
           expected);
  QCOMPARE(ExpandWatermarkMacros(QStringLiteral("© {$EY} Jane Doe"), v), copyright);
  // The block read from the file without its pixels gives the same values.
  const WatermarkMacroValues unread = WatermarkMacroValuesFor(photo, ReadExifBlockOfFile(photo));
  QCOMPARE(ExpandWatermarkMacros(QStringLiteral("{$EY}|{$TAKEN}|{$CAMERA}|{$LENS}"), unread),
           ExpandWatermarkMacros(QStringLiteral("{$EY}|{$TAKEN}|{$CAMERA}|{$LENS}"), v));
}

void TestTextWatermark::FormatsNumbers_data() {
  QTest::addColumn<double>("value");
  QTest::addColumn<QString>("expected");
  QTest::newRow("2.97") << 2.97 << "2.97";
  QTest::newRow("shutter") << 5.643856 << "5.643856";
  QTest::newRow("zero") << 0.0 << "0";
  QTest::newRow("negative zero") << -0.0 << "0";
  QTest::newRow("whole") << 4.0 << "4";
  QTest::newRow("15 digits") << 1.0 / 3.0 << "0.333333333333333";
  QTest::newRow("no group separator") << 12345.5 << "12345.5";
  QTest::newRow("negative") << -1.5 << "-1.5";
}

void TestTextWatermark::FormatsNumbers() {
  QFETCH(double, value);
  QFETCH(QString, expected);
  QCOMPARE(FormatExifNumber(value, QLocale(QLocale::English, QLocale::UnitedStates)), expected);
}

void TestTextWatermark::DefaultWatermarkEndsAtTheCorner() {
  const WatermarkFont font;  // Arial, 28 pt, white, bold
  const QString text = QStringLiteral("Your Watermarking");
  const QSize box = TextWatermarkSize(text, 0, font);
  // 28 pt at 96 pixels per inch is a 37-pixel font: the line is a little taller than that,
  // plus 2 for the shadow.
  QVERIFY2(box.height() >= 39 && box.height() <= 50, qPrintable(QString::number(box.height())));
  QVERIFY(box.width() > 200 && box.width() < 400);

  // Drawn at the top left and at the bottom right, the ink is the same shape, moved by exactly
  // (640 - w, 480 - h).
  Picture topLeft = SolidPicture(640, 480, Qt::black);
  Picture bottomRight = SolidPicture(640, 480, Qt::black);
  const QImage blank = topLeft.Image.copy();
  QVERIFY(AddTextWatermark(topLeft, text, 60, 0, 1, font, QString()));
  QVERIFY(AddTextWatermark(bottomRight, text, 60, 0, 9, font, QString()));
  const QRect a = ChangedRect(blank, topLeft.Image);
  const QRect b = ChangedRect(blank, bottomRight.Image);
  QVERIFY(!a.isEmpty());
  QVERIFY(QRect(QPoint(0, 0), box).contains(a));
  QCOMPARE(b, a.translated(640 - box.width(), 480 - box.height()));
  QCOMPARE(bottomRight.Image.copy(b), topLeft.Image.copy(a));
  // The ink, shadow included, reaches close to the box's far edges (the last letter's side
  // bearing and the line's descent leave a few pixels).
  QVERIFY(b.right() >= 640 - 8 && b.bottom() >= 480 - 8);
}

void TestTextWatermark::BoxFollowsTheAngleAndFont() {
  WatermarkFont font;
  const QString text = QStringLiteral("Upward text");
  const QSize flat = TextWatermarkSize(text, 0, font);
  const QSize turned = TextWatermarkSize(text, 90, font);
  QVERIFY(turned.height() > turned.width());
  // The turned box is the flat text box turned, with the shadow's 2 pixels added each way.
  QVERIFY(qAbs((turned.height() - 2) - (flat.width() - 2)) <= 1);
  QVERIFY(qAbs((turned.width() - 2) - (flat.height() - 2)) <= 1);

  // Size in points; a larger size and the regular weight change the box.
  WatermarkFont big = font;
  big.Size = 56;
  QVERIFY(TextWatermarkSize(text, 0, big).width() > flat.width() * 3 / 2);
  WatermarkFont regular = font;
  regular.Style = 0;
  QVERIFY(TextWatermarkSize(text, 0, regular).width() < flat.width());

  QCOMPARE(TextWatermarkSize(QString(), 0, font), QSize(0, 0));

  // Turned 90 degrees on a picture, the ink is taller than wide and ends at the corner.
  Picture picture = SolidPicture(300, 400, Qt::black);
  const QImage blank = picture.Image.copy();
  QVERIFY(AddTextWatermark(picture, text, 100, 90, 9, font, QString()));
  const QRect ink = ChangedRect(blank, picture.Image);
  QVERIFY(ink.height() > ink.width());
  QVERIFY(QRect(300 - turned.width(), 400 - turned.height(), turned.width(), turned.height())
              .contains(ink));
}

void TestTextWatermark::FontOfTheJob() {
  // 28 points are 37 pixels: the watermark box is that of a 37-pixel bold line with the shadow.
  const QString text = QStringLiteral("Your Watermarking");
  TextCanvas canvas;
  canvas.Font.Name = QStringLiteral("Arial");
  canvas.Font.Height = 37;
  canvas.Font.Weight = kWeightBold;
  TIAFontEx engine(&canvas);
  engine.SetQuality(0);
  engine.Effect().Shadow().SetEnabled(true);
  engine.Effect().Shadow().SetOffsetX(2);
  engine.Effect().Shadow().SetOffsetY(2);
  QCOMPARE(TextWatermarkSize(text, 0, WatermarkFont()), engine.TextExtent(text));

  // A job's pitch counts 1 variable, 2 fixed: an unknown face with the fixed pitch falls back
  // to a fixed-pitch face, where narrow and wide letters take the same room.
  WatermarkFont fixed;
  fixed.Name = QStringLiteral("No Such Face Anywhere");
  fixed.Style = 0;
  fixed.Pitch = 2;
  QCOMPARE(TextWatermarkSize(QStringLiteral("iiii"), 0, fixed).width(),
           TextWatermarkSize(QStringLiteral("MMMM"), 0, fixed).width());
  WatermarkFont variable = fixed;
  variable.Pitch = 1;
  QVERIFY(TextWatermarkSize(QStringLiteral("iiii"), 0, variable).width() <
          TextWatermarkSize(QStringLiteral("MMMM"), 0, variable).width());
}

void TestTextWatermark::DrawsNothingForEmptyTextOrNoOpacity_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("transparence");
  QTest::newRow("empty") << "" << 60;
  QTest::newRow("missing copyright only") << "{$EC}" << 60;
  QTest::newRow("missing date-time and copyright") << "{$ED}{$EC}" << 100;
  QTest::newRow("opacity 0") << "Your Watermarking" << 0;
}

void TestTextWatermark::DrawsNothingForEmptyTextOrNoOpacity() {
  QFETCH(QString, text);
  QFETCH(int, transparence);
  Picture picture;
  picture.Image = MakeTestPicture(320, 200);
  const QImage before = picture.Image.copy();
  QVERIFY(AddTextWatermark(picture, text, transparence, 0, 9, WatermarkFont(), QString()));
  QCOMPARE(picture.Image, before);
}

void TestTextWatermark::ShadowIsBlackAtHalfTheOpacity() {
  // On mid grey, white text at opacity 80 lightens and its black shadow at 40 darkens; at full
  // opacity the text's inside is pure white.
  WatermarkFont font;
  font.Size = 40;
  Picture picture = SolidPicture(400, 120, QColor(128, 128, 128));
  QVERIFY(AddTextWatermark(picture, QStringLiteral("HI"), 100, 0, 1, font, QString()));
  int white = 0, darkest = 255;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) {
      const QColor c = picture.Image.pixelColor(x, y);
      QCOMPARE(c.red(), c.green());  // white and black on grey stay grey
      QCOMPARE(c.green(), c.blue());
      if (c.red() == 255) ++white;
      darkest = qMin(darkest, c.red());
    }
  QVERIFY(white > 50);
  // The shadow at opacity 50 over 128 gives about 64.
  QVERIFY2(darkest >= 60 && darkest <= 68, qPrintable(QString::number(darkest)));

  Picture faint = SolidPicture(400, 120, QColor(128, 128, 128));
  QVERIFY(AddTextWatermark(faint, QStringLiteral("HI"), 80, 0, 1, font, QString()));
  int brightest = 0;
  darkest = 255;
  for (int y = 0; y < faint.Height(); ++y)
    for (int x = 0; x < faint.Width(); ++x) {
      const int v = faint.Image.pixelColor(x, y).red();
      brightest = qMax(brightest, v);
      darkest = qMin(darkest, v);
    }
  // Text at 80 %: 128 + 127 x 0.8 = about 229; shadow at 40 %: 128 x 0.6 = about 77.
  QVERIFY2(brightest >= 225 && brightest <= 233, qPrintable(QString::number(brightest)));
  QVERIFY2(darkest >= 73 && darkest <= 81, qPrintable(QString::number(darkest)));
}

void TestTextWatermark::StampsARealPhoto() {
  // The default text watermark (white bold 28 pt Arial, opacity 60, bottom right) with the
  // photo's own EXIF values, saved for looking at.
  Picture photo = ReadPicture(ExifPhoto);
  const QImage before = photo.Image.copy();
  const QString text = QStringLiteral("Your Watermarking f{$EX}");
  QVERIFY(AddTextWatermark(photo, text, 60, 0, 9, WatermarkFont(), ExifPhoto));
  const QSize box =
      TextWatermarkSize(QStringLiteral("Your Watermarking f2.97"), 0, WatermarkFont());
  const QRect ink = ChangedRect(before, photo.Image);
  QVERIFY(
      QRect(photo.Width() - box.width(), photo.Height() - box.height(), box.width(), box.height())
          .contains(ink));
  QVERIFY(ink.width() > box.width() * 3 / 4);
  // The macros took the photo's own aperture: the same as drawing the expanded text.
  Picture reference = ReadPicture(ExifPhoto);
  DrawTextWatermark(reference, QStringLiteral("Your Watermarking f2.97"), 60, 0, 9,
                    WatermarkFont());
  QCOMPARE(photo.Image, reference.Image);
  WritePicture(photo, QStringLiteral("/tmp/h9-watermark-text.png"));

  Picture turned = ReadPicture(SourceDir() + QStringLiteral("/examples/LadyBird.jpg"));
  QVERIFY(AddTextWatermark(turned, QStringLiteral("{$FL}"), 80, 30, 5, WatermarkFont(),
                           QStringLiteral("/Photos/LadyBird.JPG")));
  WritePicture(turned, QStringLiteral("/tmp/h9-watermark-turned.png"));
  Picture turnedReference = ReadPicture(SourceDir() + QStringLiteral("/examples/LadyBird.jpg"));
  DrawTextWatermark(turnedReference, QStringLiteral("/photos/ladybird.jpg"), 80, 30, 5,
                    WatermarkFont());
  QCOMPARE(turned.Image, turnedReference.Image);
}

void TestTextWatermark::SamePicturesFromSeveralThreadsAtOnce() {
  // A batch run works on several pictures at once, one per worker thread: decoding with DCT
  // scaling, resampling on the worker's own thread, the text watermark (fonts, the mask and
  // blend, the EXIF macros) and encoding (JPEG and PNG). Every worker must produce exactly the
  // bytes that the same work gives on its own.
  struct Job {
    QString Path;
    QString Text;
    int Angle;
    int Position;
    QSize Size;
    int Color = WatermarkFont().Color;
  };
  const QString examples = SourceDir() + QStringLiteral("/examples/");
  const QList<Job> jobs = {
      {ExifPhoto, QStringLiteral("Your Watermarking f{$EX} {$ES}"), 0, 9, QSize(320, 240)},
      {examples + QStringLiteral("LadyBird.jpg"), QStringLiteral("{$FU}"), 30, 5, QSize(300, 260)},
      {examples + QStringLiteral("Storm.jpg"), QStringLiteral("Your Watermarking"), -45, 1,
       QSize(400, 300)},
      {examples + QStringLiteral("YellowFlower.jpg"), QStringLiteral("{$EC}Quillomar"), 0, 7,
       QSize(250, 250), static_cast<int>(kSystemColorWindowText)},
  };
  const auto work = [](const Job& job) {
    const QByteArray file = ReadAll(job.Path);
    ReadOptions options;
    options.ScaleDenominator = 2;
    const ByteView data(reinterpret_cast<const std::uint8_t*>(file.constData()),
                        std::size_t(file.size()));
    Picture picture = ReadPictureFromMemory(data, QStringLiteral("jpg"), options);
    SetResampleThreadsForThisThread(1);
    ResamplePicture(picture, job.Size.width(), job.Size.height(), ResampleFilter::Lanczos3);
    WatermarkFont font;
    font.Color = job.Color;
    AddTextWatermark(picture, job.Text, 60, job.Angle, job.Position, font, job.Path);
    picture.Params.JpegQuality = 80;
    picture.Params.PngLevel = 1;
    return EncodePicture(picture, QStringLiteral(".jpg")) +
           EncodePicture(picture, QStringLiteral(".png"));
  };

  QList<QByteArray> expected;
  for (const Job& job : jobs) expected << work(job);

  QThreadPool pool;
  pool.setMaxThreadCount(int(jobs.size()));
  constexpr int kRounds = 3;
  QList<QByteArray> results(jobs.size() * kRounds);
  std::atomic<int> failures{0};
  for (int round = 0; round < kRounds; ++round) {
    for (qsizetype i = 0; i < jobs.size(); ++i) {
      pool.start([&, round, i] {
        try {
          results[round * jobs.size() + i] = work(jobs[i]);
        } catch (...) {
          ++failures;
        }
      });
    }
  }
  pool.waitForDone();
  QCOMPARE(failures.load(), 0);
  for (qsizetype i = 0; i < results.size(); ++i) {
    QVERIFY2(!expected[i % jobs.size()].isEmpty(), qPrintable(jobs[i % jobs.size()].Path));
    QVERIFY2(results[i] == expected[i % jobs.size()], qPrintable(jobs[i % jobs.size()].Path));
  }
}

void TestTextWatermark::RelativeTextHeight_data() {
  QTest::addColumn<QSize>("picture");
  QTest::addColumn<int>("percent");
  for (const QSize size : {QSize(320, 240), QSize(640, 480), QSize(1600, 1200), QSize(6000, 4000),
                           QSize(240, 320), QSize(4000, 6000)})
    for (const int percent : {3, 10, 25, 50})
      QTest::addRow("%dx%d at %d%%", size.width(), size.height(), percent) << size << percent;
}

void TestTextWatermark::RelativeTextHeight() {
  QFETCH(QSize, picture);
  QFETCH(int, percent);
  // The line (ascent + descent as drawn) is the percentage of the shorter side, within a pixel.
  Picture target;
  target.Image = QImage(picture, QImage::Format_BGR888);
  const QString text = QStringLiteral("Your Watermarking");
  WatermarkFit fit;
  fit.RelativeSize = percent;
  const TextMarkPlan plan =
      PlanTextWatermark(target, text, 0, WatermarkPosition::TopLeft, WatermarkFont(), fit);
  QCOMPARE(plan.Outcome, StampOutcome::Stamped);
  const double wanted = qMin(picture.width(), picture.height()) * percent / 100.0;
  const int line = plan.Box.height() - 2;  // without the shadow
  QVERIFY2(std::abs(line - wanted) <= 1.0,
           qPrintable(QStringLiteral("line %1 for %2").arg(line).arg(wanted)));
  QCOMPARE(TextLineHeight(plan.Font, plan.Quality), line);
  // The font itself was made that size, bold Arial as the job says, not a mask stretched.
  QVERIFY(plan.Font.Height > line * 3 / 4 && plan.Font.Height <= line);
  QCOMPARE(plan.Font.Weight, kWeightBold);
  // Kept off the edges by a quarter of the line asked for; across, only where the line leaves
  // room for it on both sides (a long text on a narrow picture stays flush, as it does not fit).
  const int margin = qRound(std::round(wanted) / 4.0);
  QCOMPARE(plan.Corners.size(), 1);
  QCOMPARE(plan.Corners.first().y(), margin);
  const int roomAcross = picture.width() - plan.Box.width();
  if (roomAcross >= 2 * margin)
    QCOMPARE(plan.Corners.first().x(), margin);
  else
    QVERIFY(plan.Corners.first().x() >= 0 &&
            plan.Corners.first().x() <= std::max(0, roomAcross / 2));

  // Drawn, the ink fills the box's height: from the capitals' top to the descent.
  if (percent == 10 || picture.width() <= 640) {
    Picture drawn = SolidPicture(picture.width(), picture.height(), Qt::black);
    const QImage before = drawn.Image.copy();
    QCOMPARE(StampTextWatermark(drawn, QStringLiteral("Ag"), 100, 0, WatermarkPosition::TopLeft,
                                WatermarkFont(), QString(), fit),
             StampOutcome::Stamped);
    const QRect ink = ChangedRect(before, drawn.Image);
    QVERIFY(QRect(plan.Corners.first(), plan.Box).contains(ink.topLeft()));
    QVERIFY2(ink.height() >= line * 3 / 4 && ink.bottom() < margin + plan.Box.height(),
             qPrintable(QStringLiteral("ink %1, line %2").arg(ink.height()).arg(line)));
  }
}

void TestTextWatermark::RelativeTextTooSmallDrawsNothing() {
  // 2 % of 240 is a 5-pixel line: under 6 pixels nothing is drawn, and the stamping says so.
  Picture picture = SolidPicture(320, 240, Qt::black);
  const QImage before = picture.Image.copy();
  WatermarkFit fit;
  fit.RelativeSize = 2;
  QCOMPARE(StampTextWatermark(picture, QStringLiteral("Your Watermarking"), 100, 0, 9,
                              WatermarkFont(), QString(), fit),
           StampOutcome::TooSmall);
  QCOMPARE(picture.Image, before);
  // 3 % is a 7-pixel line, drawn; a clamped percentage above 50 is 50.
  fit.RelativeSize = 3;
  QCOMPARE(StampTextWatermark(picture, QStringLiteral("Your Watermarking"), 100, 0, 9,
                              WatermarkFont(), QString(), fit),
           StampOutcome::Stamped);
  QVERIFY(picture.Image != before);
  fit.RelativeSize = 90;
  const QSize half =
      PlanTextWatermark(picture, QStringLiteral("A"), 0, 9, WatermarkFont(), fit).Box;
  fit.RelativeSize = 50;
  QCOMPARE(PlanTextWatermark(picture, QStringLiteral("A"), 0, 9, WatermarkFont(), fit).Box, half);
  // Empty text: nothing to draw.
  QCOMPARE(StampTextWatermark(picture, QStringLiteral("{$EC}"), 100, 0, 9, WatermarkFont(),
                              QString(), fit),
           StampOutcome::Nothing);
}

void TestTextWatermark::AutomaticColourStandsOut_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<int>("position");
  for (const char* kind : {"white", "black", "mid-grey", "noisy", "gradient"}) {
    QTest::addRow("%s, bottom right", kind) << kind << 9;
    QTest::addRow("%s, automatic place", kind) << kind << int(WatermarkPosition::Automatic);
  }
}

void TestTextWatermark::AutomaticColourStandsOut() {
  QFETCH(QString, kind);
  QFETCH(int, position);
  Picture picture = SolidPicture(640, 480, Qt::white);
  if (kind == QLatin1String("black")) picture = SolidPicture(640, 480, Qt::black);
  if (kind == QLatin1String("mid-grey")) picture = SolidPicture(640, 480, QColor(128, 128, 128));
  QRandomGenerator random(29);
  for (int y = 0; y < 480; ++y) {
    uchar* p = picture.Image.scanLine(y);
    for (int x = 0; x < 640 * 3; ++x) {
      if (kind == QLatin1String("noisy")) p[x] = uchar(random.bounded(256));
      if (kind == QLatin1String("gradient")) p[x] = uchar(x / 3 * 255 / 639);
    }
  }
  const QImage before = picture.Image.copy();
  WatermarkFit fit;
  fit.RelativeSize = 8;
  fit.AutoColor = true;
  WatermarkFont font;
  font.Color = 0x7F7F7F;  // the job's own colour plays no part
  const QString text = QStringLiteral("Watermark");
  const TextMarkPlan plan = PlanTextWatermark(picture, text, 0, position, font, fit);
  QVERIFY(plan.Font.Color == kMarkWhite || plan.Font.Color == kMarkNearBlack);
  QCOMPARE(plan.ShadowColor, OtherMarkColour(plan.Font.Color));
  QCOMPARE(StampTextWatermark(picture, text, 100, 0, position, font, QString(), fit),
           StampOutcome::Stamped);

  // Measured on the written pixels under the mark: the glyphs' colour against the mean of the
  // pixels around them that the mark left alone.
  const QRect box = QRect(plan.Corners.first(), plan.Box).intersected(picture.Image.rect());
  const QColor glyph = QColor(ColorToRgb(plan.Font.Color));
  int glyphs = 0, lighter = 0;
  qint64 sum[3] = {}, untouched = 0;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) {
      const QColor now = picture.Image.pixelColor(x, y);
      const QColor was = before.pixelColor(x, y);
      if (now == was) {
        sum[0] += now.red(), sum[1] += now.green(), sum[2] += now.blue();
        ++untouched;
      } else if (now == glyph) {
        ++glyphs;
      } else if (now.lightness() > was.lightness() && glyph.lightness() < 128) {
        ++lighter;  // a light shadow under dark text
      }
    }
  QVERIFY2(glyphs > 200, qPrintable(QString::number(glyphs)));
  QVERIFY(untouched > 0);
  const QRgb mean = qRgb(int(sum[0] / untouched), int(sum[1] / untouched), int(sum[2] / untouched));
  const double ratio = ContrastRatio(RelativeLuminance(glyph.rgb()), RelativeLuminance(mean));
  QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 : 1").arg(ratio)));
  if (kind == QLatin1String("mid-grey")) {
    QCOMPARE(plan.Font.Color, kMarkNearBlack);
    QVERIFY(lighter > 50);  // the shadow took white
  }
}

void TestTextWatermark::AutomaticPlaceAvoidsTheBusyCorner() {
  // A calm grey picture with a photo in its bottom-right quarter: the automatic place is never
  // there, and the same picture always gets the same place.
  Picture picture = SolidPicture(640, 480, QColor(100, 110, 120));
  const QImage photo = MakeTestPicture(320, 240);
  for (int y = 0; y < 240; ++y)
    memcpy(picture.Image.scanLine(240 + y) + 320 * 3, photo.constScanLine(y), 320 * 3);
  const QImage before = picture.Image.copy();
  Picture again = picture;
  for (Picture* p : {&picture, &again})
    QVERIFY(AddTextWatermark(*p, QStringLiteral("Your Watermarking"), 100, 0,
                             WatermarkPosition::Automatic, WatermarkFont(), QString()));
  const QRect ink = ChangedRect(before, picture.Image);
  QVERIFY(!ink.isEmpty());
  QVERIFY(!ink.intersects(QRect(320, 240, 320, 240)));
  QCOMPARE(again.Image, picture.Image);
}

void TestTextWatermark::TiledTextCoversEveryQuadrant_data() {
  QTest::addColumn<int>("angle");
  QTest::addColumn<int>("relative");
  QTest::newRow("flat") << 0 << 0;
  QTest::newRow("turned 30, relative 5") << 30 << 5;
  QTest::newRow("turned -45") << -45 << 0;
}

void TestTextWatermark::TiledTextCoversEveryQuadrant() {
  QFETCH(int, angle);
  QFETCH(int, relative);
  Picture picture = SolidPicture(800, 600, Qt::black);
  const QImage before = picture.Image.copy();
  WatermarkFit fit;
  fit.RelativeSize = relative;
  QCOMPARE(StampTextWatermark(picture, QStringLiteral("Proof"), 60, angle, WatermarkPosition::Tiled,
                              WatermarkFont(), QString(), fit),
           StampOutcome::Stamped);
  int quadrants[2][2] = {};
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x)
      if (picture.Image.pixelColor(x, y) != before.pixelColor(x, y))
        ++quadrants[x >= 400][y >= 300];
  for (int qx = 0; qx < 2; ++qx)
    for (int qy = 0; qy < 2; ++qy)
      QVERIFY2(
          quadrants[qx][qy] > 500,
          qPrintable(QStringLiteral("quadrant %1,%2: %3").arg(qx).arg(qy).arg(quadrants[qx][qy])));
  const TextMarkPlan plan = PlanTextWatermark(picture, QStringLiteral("Proof"), angle,
                                              WatermarkPosition::Tiled, WatermarkFont(), fit);
  QVERIFY(plan.Corners.size() >= 8);
}

void TestTextWatermark::RelativeMarkStandsOffTheEdges_data() {
  QTest::addColumn<int>("percent");
  QTest::addColumn<int>("position");
  QTest::addColumn<int>("margin");
  // 1200 x 800: 5 % of the shorter side is a 40-pixel line, kept a quarter of it, 10 pixels,
  // off the edges it is placed against; at the font's own size the mark is flush.
  for (int place = 1; place <= 9; ++place) {
    QTest::addRow("5 %%, place %d", place) << 5 << place << 10;
    QTest::addRow("own size, place %d", place) << 0 << place << 0;
  }
  QTest::newRow("20 %, bottom right") << 20 << 9 << 40;
  QTest::newRow("20 %, automatic") << 20 << int(WatermarkPosition::Automatic) << 40;
}

void TestTextWatermark::RelativeMarkStandsOffTheEdges() {
  QFETCH(int, percent);
  QFETCH(int, position);
  QFETCH(int, margin);
  Picture picture = SolidPicture(1200, 800, Qt::black);
  const QImage before = picture.Image.copy();
  WatermarkFit fit;
  fit.RelativeSize = percent;
  const QString text = QStringLiteral("Holiday");
  const TextMarkPlan plan = PlanTextWatermark(picture, text, 0, position, WatermarkFont(), fit);
  QCOMPARE(plan.Margin, margin);
  // A uniform picture: the automatic place is bottom right.
  const int place = position == WatermarkPosition::Automatic ? 9 : position;
  const int dx = 1200 - plan.Box.width(), dy = 800 - plan.Box.height();
  const int xs[3] = {margin, dx / 2, dx - margin};
  const int ys[3] = {margin, dy / 2, dy - margin};
  QCOMPARE(plan.Corners, QList<QPoint>{QPoint(xs[(place - 1) % 3], ys[(place - 1) / 3])});

  // Drawn: the ink stands at least the margin off the edges the mark is placed against; the
  // box's own slack (the shadow, the font's bearings and leading) adds a little to it.
  QCOMPARE(StampTextWatermark(picture, text, 100, 0, position, WatermarkFont(), QString(), fit),
           StampOutcome::Stamped);
  const QRect ink = ChangedRect(before, picture.Image);
  const int gaps[4] = {ink.left(), ink.top(), 1199 - ink.right(), 799 - ink.bottom()};
  const bool against[4] = {(place - 1) % 3 == 0, place <= 3, (place - 1) % 3 == 2, place >= 7};
  for (int side = 0; side < 4; ++side) {
    if (!against[side]) continue;
    QVERIFY2(gaps[side] >= margin && gaps[side] <= margin + plan.Box.height() / 3,
             qPrintable(QStringLiteral("side %1: %2 pixels").arg(side).arg(gaps[side])));
  }
}

void TestTextWatermark::TiledAutomaticColourFollowsEachTile() {
  // Black on the left, white on the right: tiles over the black half are white, those over the
  // white half near-black, so that every tile shows.
  Picture picture = SolidPicture(800, 600, Qt::white);
  for (int y = 0; y < 600; ++y) memset(picture.Image.scanLine(y), 0, 400 * 3);
  const QImage before = picture.Image.copy();
  WatermarkFit fit;
  fit.RelativeSize = 5;
  fit.AutoColor = true;
  const QString text = QStringLiteral("Proof");
  const TextMarkPlan plan =
      PlanTextWatermark(picture, text, 0, WatermarkPosition::Tiled, WatermarkFont(), fit);
  QCOMPARE(plan.Colors.size(), plan.Corners.size());
  int white = 0, dark = 0;
  for (qsizetype i = 0; i < plan.Corners.size(); ++i) {
    const QRect box(plan.Corners[i], plan.Box);
    if (box.right() < 400) {
      QCOMPARE(plan.Colors[i], kMarkWhite);
      ++white;
    } else if (box.left() >= 400) {
      QCOMPARE(plan.Colors[i], kMarkNearBlack);
      ++dark;
    }
  }
  QVERIFY(white >= 4 && dark >= 4);

  // Drawn: each half carries glyphs of the colour that stands out from it.
  QCOMPARE(StampTextWatermark(picture, text, 100, 0, WatermarkPosition::Tiled, WatermarkFont(),
                              QString(), fit),
           StampOutcome::Stamped);
  int whiteOnBlack = 0, darkOnWhite = 0;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      const QColor now = picture.Image.pixelColor(x, y);
      if (now == before.pixelColor(x, y)) continue;
      if (x < 400 && now == QColor(ColorToRgb(kMarkWhite))) ++whiteOnBlack;
      if (x >= 400 && now == QColor(ColorToRgb(kMarkNearBlack))) ++darkOnWhite;
    }
  QVERIFY2(whiteOnBlack > 500 && darkOnWhite > 500,
           qPrintable(QStringLiteral("%1 / %2").arg(whiteOnBlack).arg(darkOnWhite)));
}

QTEST_MAIN(TestTextWatermark)
#include "tst_TextWatermark.moc"
