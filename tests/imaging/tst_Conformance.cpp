// The classes of files that other readers open and ours once read wrong or refused, each made
// by another program at test time (tests/fixtures/make_conformance.py: Pillow, GraphicsMagick,
// libtiff's tools, or plain bytes where no tool writes the case) and compared with what an
// independent decoder makes of it, so that none of them can come back.
#include <QTemporaryDir>
#include <QtTest>

#include "common/TestSupport.h"
#include "imaging/PictureIO.h"

namespace {

QString MakerScript() { return FixturePath(QStringLiteral("make_conformance.py")); }

// The number of rows above the black rows at the bottom of a picture.
int RowsBeforeBlack(const QImage& image) {
  int rows = image.height();
  while (rows > 0) {
    const QImage row =
        image.copy(0, rows - 1, image.width(), 1).convertToFormat(QImage::Format_RGB888);
    const uchar* p = row.constScanLine(0);
    if (std::any_of(p, p + 3 * row.width(), [](uchar v) { return v != 0; })) break;
    --rows;
  }
  return rows;
}

struct Made {
  QString Path;       // the fixture
  QString Reference;  // an independent decoder's upright RGB picture of it
};

}  // namespace

class TestConformance : public QObject {
  Q_OBJECT
 private:
  QTemporaryDir Dir;

  // Makes the fixture of kind with the extension ext; an empty Path when the maker failed.
  Made Make(const QString& kind, const QString& ext) {
    Made made{Dir.filePath(kind + QLatin1Char('.') + ext), Dir.filePath(kind + ".ref.png")};
    const ProcessResult result =
        RunProgram(SystemPython(), {MakerScript(), kind, made.Path, made.Reference});
    if (result.ExitCode != 0) {
      qWarning("%s", result.Err.constData());
      return {};
    }
    return made;
  }

 private slots:
  void initTestCase() { QVERIFY(Dir.isValid()); }

  void ReadsAsOtherReadersDo_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<int>("scale");      // the reduction asked of the reader (JPEG only)
    QTest::addColumn<int>("tolerance");  // largest channel difference from the reference
    QTest::addColumn<bool>("alpha");     // whether the picture keeps an alpha plane
    QTest::addColumn<bool>("damaged");   // whether the reader reports damage

    // The eight orientations, of a TIFF's own tag and of the EXIF block of a JPEG (also read
    // reduced by half, as shrink-on-load reads it) and of a PNG.
    for (int n = 1; n <= 8; ++n) {
      QTest::addRow("tiff orientation %d", n)
          << QString("tiff-orient-%1").arg(n) << "tif" << 1 << 0 << false << false;
      QTest::addRow("jpeg orientation %d", n)
          << QString("jpeg-orient-%1").arg(n) << "jpg" << 1 << 1 << false << false;
      QTest::addRow("jpeg orientation %d, read at 1/2", n)
          << QString("jpeg-half-orient-%1").arg(n) << "jpg" << 2 << 1 << false << false;
    }
    for (int n : {3, 6, 7})
      QTest::addRow("png orientation %d", n)
          << QString("png-orient-%1").arg(n) << "png" << 1 << 0 << false << false;
    // Colour spaces through LittleCMS.
    // One step of 8-bit L*a*b* moves sRGB by up to 4 levels; white stays within 2 (below).
    QTest::newRow("CIE L*a*b* tiff") << "lab-tiff"
                                     << "tif" << 1 << 4 << false << false;
    QTest::newRow("CMYK jpeg with its profile") << "cmyk-icc-jpeg"
                                                << "jpg" << 1 << 3 << false << false;
    // Files refused before.
    QTest::newRow("tiff 12-bit grey") << "tiff-12bit-grey"
                                      << "tif" << 1 << 1 << false << false;
    QTest::newRow("tiff 12-bit rgb") << "tiff-12bit-rgb"
                                     << "tif" << 1 << 1 << false << false;
    QTest::newRow("tiff 32-bit integer") << "tiff-32bit-uint"
                                         << "tif" << 1 << 1 << false << false;
    QTest::newRow("tiff 32-bit float") << "tiff-float"
                                       << "tif" << 1 << 1 << false << false;
    QTest::newRow("tiff 16-bit cmyk") << "tiff-16bit-cmyk"
                                      << "tif" << 1 << 1 << false << false;
    QTest::newRow("tiff cmyk jpeg") << "tiff-cmyk-jpeg"
                                    << "tif" << 1 << 1 << false << false;
    QTest::newRow("dib without file header") << "dib-without-file-header"
                                             << "dib" << 1 << 0 << false << false;
    QTest::newRow("icon understating its size") << "ico-understated-size"
                                                << "ico" << 1 << 0 << false << false;
    QTest::newRow("bmp pixels inside the palette") << "bmp-offset-in-palette"
                                                   << "bmp" << 1 << 0 << false << false;
    // Alpha the writer did not mean.
    QTest::newRow("bmp 32-bit plain") << "bmp-32-plain"
                                      << "bmp" << 1 << 0 << false << false;
    QTest::newRow("tga 32-bit zero alpha") << "tga-32-zero-alpha"
                                           << "tga" << 1 << 0 << false << false;
    // Damaged files give what they hold.
    QTest::newRow("jpeg cut short") << "jpeg-truncated"
                                    << "jpg" << 1 << 1 << false << true;
    QTest::newRow("png cut short") << "png-truncated"
                                   << "png" << 1 << 0 << false << true;
    QTest::newRow("tiff strip missing") << "tiff-strip-missing"
                                        << "tif" << 1 << 0 << false << true;
  }

  void ReadsAsOtherReadersDo() {
    QFETCH(QString, kind);
    QFETCH(QString, ext);
    QFETCH(int, scale);
    QFETCH(int, tolerance);
    QFETCH(bool, alpha);
    QFETCH(bool, damaged);
    const Made made = Make(kind, ext);
    QVERIFY(!made.Path.isEmpty());
    QString error;
    QImage reference = DecodeWithPillow(made.Reference, &error);
    QVERIFY2(!reference.isNull(), qPrintable(error));

    ReadOptions options;
    options.ScaleDenominator = scale;
    const Picture picture = ReadPicture(made.Path, options);
    QCOMPARE(picture.Image.size(), reference.size());
    QImage ours = picture.Image;
    if (damaged) {
      // Readers may stop at different points of the damage: the rows ours gives before the
      // black it leaves must be the other reader's, and most of the picture must be there.
      const int rows = RowsBeforeBlack(ours);
      QVERIFY2(rows >= ours.height() / 4, qPrintable(QString("only %1 rows").arg(rows)));
      ours = ours.copy(0, 0, ours.width(), rows);
      reference = reference.copy(0, 0, reference.width(), rows);
    }
    const int difference = MaxChannelDifference(ours, reference);
    QVERIFY2(difference <= tolerance, qPrintable(QString("differs by %1").arg(difference)));
    QCOMPARE(picture.HasAlpha(), alpha);
    QVERIFY2(picture.Params.Damage.isEmpty() != damaged, qPrintable(picture.Params.Damage));

    // The header alone gives the upright size of the whole picture.
    const HeaderFacts facts = ReadHeaderFacts(made.Path);
    QCOMPARE(QSize(facts.Width, facts.Height), picture.Image.size() * scale);
    QCOMPARE(QSize(picture.Params.Width, picture.Params.Height), picture.Image.size() * scale);
    if (kind == QLatin1String("lab-tiff")) {
      // The white corner is white, not tinted.
      const QRgb white = picture.Image.pixel(2, 2);
      QVERIFY2(qRed(white) >= 253 && qGreen(white) >= 253 && qBlue(white) >= 253,
               qPrintable(QColor(white).name()));
    }
  }

  // A picture read upright is written upright: the EXIF block of every output says orientation
  // 1 (as exiftool reads it), so that no viewer turns it a second time.
  void WritesOrientationOne_data() {
    QTest::addColumn<QString>("outputExt");
    QTest::newRow("jpg") << "jpg";
    QTest::newRow("png") << "png";
    QTest::newRow("tif") << "tif";
  }
  void WritesOrientationOne() {
    QFETCH(QString, outputExt);
    const Made made = Make(QStringLiteral("jpeg-orient-6"), QStringLiteral("jpg"));
    QVERIFY(!made.Path.isEmpty());
    const Picture picture = ReadPicture(made.Path);
    QCOMPARE(picture.Image.width(), 19);  // turned: the stored 29 x 19 stands upright
    const QString out = Dir.filePath(QStringLiteral("upright.") + outputExt);
    WritePicture(picture, out);
    const ProcessResult tags = RunProgram(
        QStringLiteral("exiftool"),
        {QStringLiteral("-n"), QStringLiteral("-s3"), QStringLiteral("-Orientation"), out});
    QCOMPARE(tags.ExitCode, 0);
    QCOMPARE(tags.Out.trimmed(), QByteArray("1"));
    QCOMPARE(ReadPicture(out).Image.size(), QSize(19, 29));
  }
};

QTEST_GUILESS_MAIN(TestConformance)
#include "tst_Conformance.moc"
