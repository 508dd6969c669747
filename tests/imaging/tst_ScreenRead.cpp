// Copies of pictures for a view: how far a picture is reduced, and the copy as the readers
// make it (reduced while decoding where the format allows) and as it is finished by block means.
#include <QTemporaryDir>
#include <QtTest>

#include "common/TestSupport.h"
#include "imaging/BoxReduce.h"
#include "imaging/PictureIO.h"
#include "imaging/ScreenRead.h"

namespace {

// The picture fitted into the view, never enlarged.
QSize FittedIntoTheView(QSize size) {
  return size.boundedTo(size.scaled(kScreenView, Qt::KeepAspectRatio));
}

QSize Reduced(QSize size, int k) {
  return QSize((size.width() + k - 1) / k, (size.height() + k - 1) / k);
}

bool Covers(QSize copy, QSize fitted) {
  return copy.width() >= fitted.width() && copy.height() >= fitted.height();
}

}  // namespace

class TestScreenRead : public QObject {
  Q_OBJECT

 private slots:
  // The reduction is the largest whose copy still covers the picture fitted into the view.
  void ReductionKeepsTheViewCovered_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("expected");  // -1: only the property is checked
    QTest::newRow("smaller than the view") << QSize(800, 600) << 1;
    QTest::newRow("the view's own size") << kScreenView << 1;
    QTest::newRow("a pixel wider") << QSize(1921, 1200) << 1;
    QTest::newRow("twice the view") << QSize(3840, 2400) << 2;
    QTest::newRow("20000 x 20000") << QSize(20000, 20000) << 16;
    QTest::newRow("24 megapixel photo") << QSize(6000, 4000) << 3;
    QTest::newRow("portrait photo") << QSize(4000, 6000) << 5;
    QTest::newRow("a panorama") << QSize(30000, 900) << 15;
    QTest::newRow("a tall strip") << QSize(300, 32000) << -1;
    QTest::newRow("odd sides") << QSize(7777, 3333) << -1;
    QTest::newRow("one pixel") << QSize(1, 1) << 1;
  }
  void ReductionKeepsTheViewCovered() {
    QFETCH(QSize, size);
    QFETCH(int, expected);
    const int k = ScreenReduction(size.width(), size.height());
    if (expected > 0) QCOMPARE(k, expected);
    const QSize fitted = FittedIntoTheView(size);
    QVERIFY(Covers(Reduced(size, k), fitted));
    QVERIFY(!Covers(Reduced(size, k + 1), fitted) || Reduced(size, k + 1) == Reduced(size, k));
  }

  // A copy for a view: a JPEG decoded reduced by DCT scaling and the rest by block means, a PNG
  // reduced while its rows are decoded, a BMP read whole and then reduced; each covers the
  // view, keeps the stored size in its params, and for PNG and BMP is exactly the whole
  // picture's block means.
  void CopiesForAView_data() {
    QTest::addColumn<QString>("extension");
    QTest::newRow("JPEG") << "jpg";
    QTest::newRow("PNG") << "png";
    QTest::newRow("BMP") << "bmp";
  }
  void CopiesForAView() {
    QFETCH(QString, extension);
    QTemporaryDir dir;
    const QSize size(4900, 2700);
    Picture picture;
    picture.Image = MakeTestPicture(size.width(), size.height());
    const QString path = dir.filePath(QStringLiteral("big.") + extension);
    WritePicture(picture, path);

    const Picture copy = ReadForScreen(path);
    const int k = ScreenReduction(size.width(), size.height());
    QCOMPARE(k, 2);
    QCOMPARE(copy.Image.size(), Reduced(size, k));
    QVERIFY(Covers(copy.Image.size(), FittedIntoTheView(size)));
    QCOMPARE(QSize(copy.Params.Width, copy.Params.Height), size);
    if (extension != QLatin1String("jpg"))
      QCOMPARE(copy.Image, ReduceByBoxes(ReadPicture(path).Image, k));
  }

  // A copy read reduced by the reader is reduced the rest of the way; alpha goes along.
  void ReduceForScreenFinishesTheCopy() {
    Picture picture;
    picture.Image = MakeTestPicture(8000, 1000);
    picture.Alpha = QImage(8000, 1000, QImage::Format_Grayscale8);
    picture.Alpha.fill(200);
    ReduceForScreen(picture);
    QCOMPARE(picture.Image.size(), QSize(2000, 250));
    QCOMPARE(picture.Alpha.size(), QSize(2000, 250));
    QCOMPARE(picture.Alpha.pixelColor(0, 0).red(), 200);
  }
};

QTEST_GUILESS_MAIN(TestScreenRead)
#include "tst_ScreenRead.moc"
