/*
 * Tests the output helpers: the table from a format index to extension and file type number,
 * extension swapping, file-name sanitising, encoder options, colour-depth reduction, flattening of
 * transparency, folder creation and packed file times. Most checks are data-driven, with a _data
 * slot adding rows that the slot of the same name fetches and runs. Settings builds each job from
 * the defaults and changes only the output format and one field, so each row shows the effect of
 * one key.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "common/TestSupport.h"
#include "processing/run/FileOperations.h"
#include "processing/work/OutputFormats.h"
#include "processing/work/OutputSteps.h"
#include "settings/JobSettings.h"
#include "util/Errors.h"
#include "viewing/Preview.h"

// The output format table, extensions, file names, colour depths, encoder options, folders
// and file times.
class TestOutputFormats : public QObject {
  Q_OBJECT

 private:
  // Defaults come first, then the format, then the field; when the field is OutputFormat itself,
  // the field's value wins.
  static JobSettings Settings(JobField field, int value, int format) {
    JobSettings s = JobSettings::Defaults(QStringLiteral("/app/"));
    s.SetInt(JobField::OutputFormat, format);
    s.SetInt(field, value);
    return s;
  }

 private slots:
  void FormatTable_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<int>("type");
    QTest::newRow("JPG") << 0 << ".jpg" << 3;
    QTest::newRow("BMP") << 1 << ".bmp" << 5;
    QTest::newRow("PNG") << 2 << ".png" << 8;
    QTest::newRow("TIF") << 3 << ".tif" << 1;
    QTest::newRow("GIF") << 4 << ".gif" << 2;
    QTest::newRow("PCX") << 5 << ".pcx" << 4;
    QTest::newRow("TGA") << 6 << ".tga" << 11;
    QTest::newRow("WebP") << 7 << ".webp" << 23;
    QTest::newRow("AVIF") << 8 << ".avif" << 22;
    QTest::newRow("JPEG XL") << 9 << ".jxl" << 24;
    // An index outside the table, including -1 for nothing selected, falls back to JPG's extension
    // and type instead of failing.
    QTest::newRow("nothing selected is JPG") << -1 << ".jpg" << 3;
    QTest::newRow("beyond the list is JPG") << 10 << ".jpg" << 3;
  }
  void FormatTable() {
    QFETCH(int, index);
    QFETCH(QString, extension);
    QFETCH(int, type);
    QCOMPARE(OutputExtension(index), extension);
    QCOMPARE(OutputFileType(index), type);
    // The temporary picture sits in the given base folder as "Temp" plus the extension, so "/app/"
    // with index 2 gives "/app/Temp.png".
    QCOMPARE(TempPicturePath(QStringLiteral("/app/"), index),
             QStringLiteral("/app/Temp") + extension);
  }

  void ChangeExtension_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("expected");
    // Only the part after the last dot is replaced ("a.b.c.jpg" keeps "a.b.c"), a name with no dot
    // gets the extension appended, and the new extension's case is used as given.
    QTest::newRow("longer extension") << "newname_00001.jpeg"
                                      << ".png"
                                      << "newname_00001.png";
    QTest::newRow("several dots") << "a.b.c.jpg"
                                  << ".tif"
                                  << "a.b.c.tif";
    QTest::newRow("no dot") << "name"
                            << ".jpg"
                            << "name.jpg";
    QTest::newRow("case kept") << "x.jpg"
                               << ".JPG"
                               << "x.JPG";
  }
  void ChangeExtension() {
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QTEST(::ChangeExtension(name, extension), "expected");
  }

  void SafeFileName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "photo 1.jpg"
                           << "photo 1.jpg";
    // Each slash, backslash and control character becomes an underscore, and a bare ".." becomes
    // "__", so none of these names keeps a path separator or a parent-folder step.
    QTest::newRow("slash") << "../../etc/passwd"
                           << ".._.._etc_passwd";
    QTest::newRow("backslash") << "..\\up.jpg"
                               << ".._up.jpg";
    QTest::newRow("dot dot") << ".."
                             << "__";
    QTest::newRow("control") << QStringLiteral("a\nb.jpg") << "a_b.jpg";
  }
  void SafeFileName() {
    QFETCH(QString, name);
    QTEST(::SafeFileName(name), "expected");
  }

  void EncoderOptions_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("quality");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("tiff");
    // The choice column is a list position, not the stored value: JPEG choice 13 gives quality 75
    // and 18 gives 100, PNG's choice is the level itself, and TIFF choice 6 gives kind 8.
    const int q = int(JobField::JPEGQuality), p = int(JobField::PNGComp),
              t = int(JobField::TIFFComp);
    // Start values: quality 50, level 6, TIFF kind LZW (5).
    QTest::newRow("jpeg 75") << 3 << q << 13 << 75 << 6 << 5;
    QTest::newRow("jpeg 100") << 3 << q << 18 << 100 << 6 << 5;
    QTest::newRow("png 0") << 8 << p << 0 << 50 << 0 << 5;
    // -1 means nothing selected; PNG and TIFF then keep the picture's start value, while JPEG
    // throws in the same case.
    QTest::newRow("png none keeps") << 8 << p << -1 << 50 << 6 << 5;
    QTest::newRow("tiff none") << 1 << t << 0 << 50 << 6 << 0;
    QTest::newRow("tiff packbits is 8") << 1 << t << 6 << 50 << 6 << 8;
    QTest::newRow("tiff nothing keeps") << 1 << t << -1 << 50 << 6 << 5;
    // Only the keys of the type being written are read, so a BMP type with a JPEG quality choice
    // changes nothing.
    QTest::newRow("bmp nothing") << 5 << q << 0 << 50 << 6 << 5;
  }
  void EncoderOptions() {
    QFETCH(int, type);
    QFETCH(int, field);
    QFETCH(int, choice);
    Picture picture;
    picture.Params.JpegQuality = 50;
    picture.Params.PngLevel = 6;
    picture.Params.TiffCompressionKind = TiffCompression::Lzw;
    // The job's output format is 0 here; the type argument alone decides which options are set, as
    // the PNG and TIFF rows show.
    SetEncoderOptions(picture, type, Settings(JobField(field), choice, 0));
    QTEST(picture.Params.JpegQuality, "quality");
    QTEST(picture.Params.PngLevel, "level");
    QTEST(picture.Params.TiffCompressionKind, "tiff");
  }

  // WebP and AVIF options from their keys; the other keys at their defaults (WebP 75, lossy;
  // AVIF 60, speed 8). The picture starts at WebP 33 lossless, AVIF 33 speed 3.
  void WebpAndAvifEncoderOptions_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("webpQuality");
    QTest::addColumn<bool>("lossless");
    QTest::addColumn<int>("avifQuality");
    QTest::addColumn<int>("speed");
    const int wq = int(JobField::WebPQuality), wl = int(JobField::WebPLossless),
              aq = int(JobField::AVIFQuality), as = int(JobField::AVIFSpeed);
    // Writing a WebP type sets every WebP option from the job, so lossless falls to its default
    // false even when only the quality key changed, and the AVIF values stay as they started.
    QTest::newRow("webp 90") << 23 << wq << 16 << 90 << false << 33 << 3;
    QTest::newRow("webp nothing keeps the quality") << 23 << wq << -1 << 33 << false << 33 << 3;
    QTest::newRow("webp lossless") << 23 << wl << 1 << 75 << true << 33 << 3;
    // Likewise an AVIF type takes speed 8 from the job's default while the quality key gives 100.
    QTest::newRow("avif 100") << 22 << aq << 18 << 33 << true << 100 << 8;
    QTest::newRow("avif speed 2") << 22 << as << 2 << 33 << true << 60 << 2;
    QTest::newRow("avif nothing keeps the speed") << 22 << as << -1 << 33 << true << 60 << 3;
    // A JPEG type touches neither the WebP nor the AVIF values.
    QTest::newRow("jpeg leaves them") << 3 << wq << 0 << 33 << true << 33 << 3;
  }
  void WebpAndAvifEncoderOptions() {
    QFETCH(int, type);
    QFETCH(int, field);
    QFETCH(int, choice);
    Picture picture;
    picture.Params.WebpQuality = 33;
    picture.Params.WebpLossless = true;
    picture.Params.AvifQuality = 33;
    picture.Params.AvifSpeed = 3;
    SetEncoderOptions(picture, type, Settings(JobField(field), choice, 0));
    QTEST(picture.Params.WebpQuality, "webpQuality");
    QTEST(picture.Params.WebpLossless, "lossless");
    QTEST(picture.Params.AvifQuality, "avifQuality");
    QTEST(picture.Params.AvifSpeed, "speed");
  }

  // JPEG XL's options from their keys; the picture starts at quality 33, lossless, effort 3.
  void JxlEncoderOptions_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("quality");
    QTest::addColumn<bool>("lossless");
    QTest::addColumn<int>("effort");
    const int q = int(JobField::JXLQuality), l = int(JobField::JXLLossless),
              e = int(JobField::JXLEffort);
    // Quality choice 13 gives 75 as in the JPEG list; effort is one more than its choice (0 gives
    // 1, 8 gives 9), and untouched keys take the defaults 90, lossy and effort 7.
    QTest::newRow("quality 75") << q << 13 << 75 << false << 7;
    QTest::newRow("nothing keeps the quality") << q << -1 << 33 << false << 7;
    QTest::newRow("lossless") << l << 1 << 90 << true << 7;
    QTest::newRow("effort 1") << e << 0 << 90 << false << 1;
    QTest::newRow("effort 9") << e << 8 << 90 << false << 9;
    QTest::newRow("nothing keeps the effort") << e << -1 << 90 << false << 3;
  }
  void JxlEncoderOptions() {
    QFETCH(int, field);
    QFETCH(int, choice);
    Picture picture;
    picture.Params.JxlQuality = 33;
    picture.Params.JxlLossless = true;
    picture.Params.JxlEffort = 3;
    SetEncoderOptions(picture, PictureFileType::JpegXl, Settings(JobField(field), choice, 0));
    QTEST(picture.Params.JxlQuality, "quality");
    QTEST(picture.Params.JxlLossless, "lossless");
    QTEST(picture.Params.JxlEffort, "effort");
  }

  void JpegQualityWithoutSelectionThrows() {
    Picture picture;
    // Unlike PNG and TIFF, a JPEG quality with nothing selected is an error rather than a kept
    // value.
    QVERIFY_THROWS_EXCEPTION(QuillomarError,
                             SetEncoderOptions(picture, 3, Settings(JobField::JPEGQuality, -1, 0)));
  }

  void ColorDepth_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("maxColors");  // 0: pixels unchanged
    // The format column is the output-format index from the table above (1 BMP, 4 GIF, 5 PCX, 6
    // TGA, 0 JPG), and the bits column is bits per sample after the choice.
    const int b = int(JobField::BmpColor), g = int(JobField::GIFColor), p = int(JobField::PCXColor),
              t = int(JobField::TGAColor);
    // BMP choice 0 keeps 24-bit colour, 1 gives a two-colour 1-bit palette, 2 gives 16 colours in
    // 4 bits and 3 gives 256 in 8 bits; for GIF the choice equals the bit count, so 2 gives 4
    // colours and 7 gives 128.
    QTest::newRow("bmp original") << 1 << b << 0 << 8 << 3 << 0;
    QTest::newRow("bmp black and white") << 1 << b << 1 << 1 << 1 << 2;
    QTest::newRow("bmp 16") << 1 << b << 2 << 4 << 1 << 16;
    QTest::newRow("bmp 256") << 1 << b << 3 << 8 << 1 << 256;
    QTest::newRow("bmp true colour of 24-bit") << 1 << b << 4 << 8 << 3 << 0;
    QTest::newRow("gif 4") << 4 << g << 2 << 2 << 1 << 4;
    QTest::newRow("gif 128") << 4 << g << 7 << 7 << 1 << 128;
    QTest::newRow("gif nothing selected") << 4 << g << -1 << 8 << 3 << 0;
    QTest::newRow("pcx 256") << 5 << p << 1 << 8 << 1 << 256;
    QTest::newRow("tga true colour") << 6 << t << 2 << 8 << 3 << 0;
    QTest::newRow("jpg ignores the bmp list") << 0 << b << 1 << 8 << 3 << 0;
  }
  void ColorDepth() {
    QFETCH(int, format);
    QFETCH(int, field);
    QFETCH(int, choice);
    QFETCH(int, maxColors);
    Picture picture;
    picture.Image = MakeTestPicture(64, 48);
    const QImage before = picture.Image;
    // The return value says whether the pixels were reduced, which happens only for rows with a
    // colour limit.
    const bool changed = ApplyColorDepth(picture, Settings(JobField(field), choice, format));
    QTEST(picture.Params.BitsPerSample, "bits");
    QTEST(picture.Params.SamplesPerPixel, "samples");
    QCOMPARE(changed, maxColors != 0);
    if (maxColors == 0) {
      QCOMPARE(picture.Image, before);
    } else {
      QCOMPARE(picture.Image.size(), before.size());
      // A palette reduction keeps the size and ends with between one and maxColors colours.
      QVERIFY(picture.Image.colorCount() > 0 && picture.Image.colorCount() <= maxColors);
    }
  }

  void TrueColorRestoresAOneBitPicture() {
    Picture picture;
    picture.Image = MakeTestPicture(16, 16);
    ApplyColorDepth(picture, Settings(JobField::BmpColor, 1, 1));
    QCOMPARE(picture.Image.format(), QImage::Format_Mono);
    // True colour reports a change here, while the 24-bit row above reports none, because the
    // picture is now 1-bit and must be converted back to BGR888.
    QVERIFY(ApplyColorDepth(picture, Settings(JobField::BmpColor, 4, 1)));
    QCOMPARE(picture.Image.format(), QImage::Format_BGR888);
  }

  // Transparency is put onto "FlattenColor" only for the formats that cannot keep it: a
  // half-transparent pixel mixes its colour with the background, an opaque one stays.
  void FlattenForOutput_data() {
    QTest::addColumn<int>("fileType");
    QTest::addColumn<bool>("flattened");
    QTest::newRow("jpeg") << int(PictureFileType::Jpeg) << true;
    QTest::newRow("bmp") << int(PictureFileType::Bmp) << true;
    QTest::newRow("pcx") << int(PictureFileType::Pcx) << true;
    QTest::newRow("png") << int(PictureFileType::Png) << false;
    QTest::newRow("tiff") << int(PictureFileType::Tiff) << false;
    QTest::newRow("gif") << int(PictureFileType::Gif) << false;
    QTest::newRow("tga") << int(PictureFileType::Tga) << false;
  }
  void FlattenForOutput() {
    QFETCH(int, fileType);
    QFETCH(bool, flattened);
    Picture picture = SolidPicture(3, 1, QColor(200, 100, 0));
    // Four samples and an alpha plane of 0, 128 and 255 make the three pixels fully transparent,
    // half and fully opaque.
    picture.Params.SamplesPerPixel = 4;
    picture.Alpha = QImage(3, 1, QImage::Format_Grayscale8);
    const uchar alpha[] = {0, 128, 255};
    for (int x = 0; x < 3; ++x) picture.Alpha.scanLine(0)[x] = alpha[x];
    JobSettings settings = JobSettings::Defaults(QStringLiteral("/app/"));
    // The low byte is red, so 0xFF0000 puts 255 in the blue channel.
    settings.SetInt(JobField::FlattenColor, 0xFF0000);  // blue
    ::FlattenForOutput(picture, fileType, settings);
    QCOMPARE(picture.HasAlpha(), !flattened);
    const QImage image = picture.Image.convertToFormat(QImage::Format_RGB32);
    if (!flattened) {
      QCOMPARE(image.pixel(0, 0), qRgb(200, 100, 0));
      return;
    }
    // After flattening, the alpha plane is gone and the picture drops to three samples.
    QCOMPARE(picture.Params.SamplesPerPixel, 3);
    // Alpha 0 leaves nothing of the pixel's own colour, only the background.
    QCOMPARE(image.pixel(0, 0), qRgb(0, 0, 255));
    // 200 x 128 / 255 = 100.4, 100 x 128 / 255 = 50.2, 255 x 127 / 255 = 127.
    QCOMPARE(image.pixel(1, 0), qRgb(100, 50, 127));
    QCOMPARE(image.pixel(2, 0), qRgb(200, 100, 0));
  }

  void CreateFolderPathMakesEveryLevel() {
    QTemporaryDir dir;
    const QString base = dir.path() + QLatin1Char('/');
    // The relative path is created level by level under the base, each level ending with a slash.
    CreateFolderPath(base, QStringLiteral("x/y/z/"));
    QVERIFY(QFileInfo(base + QStringLiteral("x/y/z")).isDir());
    // A missing base: nothing is created, nothing is reported.
    CreateFolderPath(base + QStringLiteral("gone/"), QStringLiteral("a/"));
  }

  void FileTimesUseTwoSecondResolution() {
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.jpg"));
    const QString output = dir.filePath(QStringLiteral("output.jpg"));
    for (const QString& path : {source, output}) {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("data");
    }
    const QDateTime original(QDate(2024, 5, 17), QTime(14, 3, 27));
    {
      QFile f(source);
      // Append mode opens the file without cutting its content, which setting a file time on an
      // open QFile needs.
      QVERIFY(f.open(QIODevice::Append));
      QVERIFY(f.setFileTime(original, QFileDevice::FileModificationTime));
    }
    const QDateTime read = ReadFileTime(source, kCreationTime);
    // Packed times keep only even seconds, so 27 seconds is read back as 26.
    QCOMPARE(read, QDateTime(QDate(2024, 5, 17), QTime(14, 3, 26)));
    // WriteFileTime returns 0 on success and non-zero on failure, as the missing file and the
    // invalid time below show.
    QCOMPARE(WriteFileTime(output, kCreationTime, read), 0);
    QCOMPARE(WriteFileTime(output, kLastWriteTime, read), 0);
    // The rounded time is written unchanged, so reading it back gives exactly the value read from
    // the source.
    QCOMPARE(QFileInfo(output).lastModified(), read);
    QFile check(output);
    QVERIFY(check.open(QIODevice::ReadOnly));
    // Setting times leaves the file's content as it was.
    QCOMPARE(check.readAll(), QByteArray("data"));

    // A folder or a missing path gives an invalid time rather than an error.
    QVERIFY(!ReadFileTime(dir.path(), kCreationTime).isValid());
    QVERIFY(!ReadFileTime(dir.filePath(QStringLiteral("missing")), kCreationTime).isValid());
    // The last hour of 1979 has no packed form, so the conversion returns an invalid time.
    QVERIFY(!ToPackedFileTime(QDateTime(QDate(1979, 12, 31), QTime(23, 0))).isValid());
    QVERIFY(WriteFileTime(dir.filePath(QStringLiteral("missing")), kLastWriteTime, read) != 0);
    QVERIFY(WriteFileTime(output, kLastWriteTime, QDateTime()) != 0);
  }
};

QTEST_GUILESS_MAIN(TestOutputFormats)
#include "tst_OutputFormats.moc"
