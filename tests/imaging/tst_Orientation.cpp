// The orientation step every reader applies: the eight transforms, the metadata that must say
// upright afterwards, and EXIF blocks that are too short or lie about their offsets.
#include <QtTest>

#include "imaging/Orientation.h"

namespace {

// A little-endian EXIF block whose first directory holds one Orientation entry of value n.
QByteArray ExifBlock(int n) {
  QByteArray b("II*\0\x08\0\0\0", 8);
  b += QByteArray("\x01\0", 2);                                      // one entry
  b += QByteArray("\x12\x01\x03\0\x01\0\0\0", 8);                    // tag 274, SHORT, count 1
  b += char(n), b += QByteArray(3, '\0'), b += QByteArray(4, '\0');  // value, next directory
  return b;
}

// A 3 x 2 picture whose pixels are all different: pixel (x, y) has red 10x + y.
Picture Numbered() {
  Picture p;
  p.Image = QImage(3, 2, QImage::Format_BGR888);
  p.Alpha = QImage(3, 2, QImage::Format_Grayscale8);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      p.Image.setPixel(x, y, qRgb(10 * x + y, 0, 0));
      p.Alpha.scanLine(y)[x] = uchar(10 * x + y);
    }
  p.Params.Width = 3;
  p.Params.Height = 2;
  return p;
}

}  // namespace

class TestOrientation : public QObject {
  Q_OBJECT
 private slots:
  // Upright rows of the numbered picture, as "x y" of the stored pixel each one shows: the
  // orientation tells where the stored first row and column belong.
  void TurnsEachOrientationUpright_data() {
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("1") << 1 << QStringList{"00 10 20", "01 11 21"};
    QTest::newRow("2 mirrored") << 2 << QStringList{"20 10 00", "21 11 01"};
    QTest::newRow("3 half turn") << 3 << QStringList{"21 11 01", "20 10 00"};
    QTest::newRow("4 upside down") << 4 << QStringList{"01 11 21", "00 10 20"};
    QTest::newRow("5 transposed") << 5 << QStringList{"00 01", "10 11", "20 21"};
    QTest::newRow("6 quarter clockwise") << 6 << QStringList{"01 00", "11 10", "21 20"};
    QTest::newRow("7 transversed") << 7 << QStringList{"21 20", "11 10", "01 00"};
    QTest::newRow("8 quarter anticlockwise") << 8 << QStringList{"20 21", "10 11", "00 01"};
  }
  void TurnsEachOrientationUpright() {
    QFETCH(int, orientation);
    QFETCH(QStringList, rows);
    Picture p = Numbered();
    p.Params.Exif = ExifBlock(orientation);
    OrientUpright(p, orientation);
    QCOMPARE(p.Image.height(), rows.size());
    QCOMPARE(QSize(p.Params.Width, p.Params.Height), p.Image.size());
    QCOMPARE(UprightSize(QSize(3, 2), orientation), p.Image.size());
    for (int y = 0; y < p.Image.height(); ++y) {
      QStringList seen, alpha;
      for (int x = 0; x < p.Image.width(); ++x) {
        const int v = qRed(p.Image.pixel(x, y));
        seen << QString("%1%2").arg(v / 10).arg(v % 10);
        const int a = p.Alpha.constScanLine(y)[x];
        alpha << QString("%1%2").arg(a / 10).arg(a % 10);
      }
      QCOMPARE(seen.join(' '), rows[y]);
      QCOMPARE(alpha.join(' '), rows[y]);
    }
    QCOMPARE(ExifOrientation(p.Params.Exif), 1);
  }

  void MarksXmpUpright() {
    Picture p = Numbered();
    p.Params.Xmp = "<x tiff:Orientation=\"6\"/><tiff:Orientation> 8 </tiff:Orientation>";
    OrientUpright(p, 6);
    QCOMPARE(p.Params.Xmp,
             QByteArray("<x tiff:Orientation=\"1\"/><tiff:Orientation> 1 </tiff:Orientation>"));
  }

  // Blocks that hold no usable orientation give 1 and are left as they are.
  void ReadsOrientationOnlyWhereItIs_data() {
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<int>("orientation");
    QTest::newRow("6") << ExifBlock(6) << 6;
    QTest::newRow("empty") << QByteArray() << 1;
    QTest::newRow("header only") << ExifBlock(6).left(8) << 1;
    QTest::newRow("entry cut") << ExifBlock(6).left(16) << 1;
    QTest::newRow("value 9") << ExifBlock(9) << 1;
    QTest::newRow("value 0") << ExifBlock(0) << 1;
    QByteArray far = ExifBlock(6);
    far[4] = char(0xF0);  // the directory lies past the end
    QTest::newRow("directory past the end") << far << 1;
    QByteArray big = ExifBlock(6);
    big[8] = char(0xFF), big[9] = char(0xFF);  // 65535 entries claimed
    QTest::newRow("entry count past the end") << big << 6;
    QTest::newRow("not TIFF") << QByteArray("Exif\0\0II*\0", 10) << 1;
  }
  void ReadsOrientationOnlyWhereItIs() {
    QFETCH(QByteArray, block);
    QFETCH(int, orientation);
    QCOMPARE(ExifOrientation(block), orientation);
    QByteArray marked = block;
    MarkExifUpright(marked);
    QCOMPARE(marked.size(), block.size());
    QCOMPARE(ExifOrientation(marked), 1);
  }
};

QTEST_GUILESS_MAIN(TestOrientation)
#include "tst_Orientation.moc"
