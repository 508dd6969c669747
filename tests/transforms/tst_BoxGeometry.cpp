// The geometry of fill and crop and of fit and pad: what is kept, what it becomes, where the
// window sits; and the operations on a picture, whose cut keeps the anchor's side.

#include <QtTest>
#include <cmath>
#include <limits>

#include "common/TestSupport.h"
#include "imaging/ResampleKernels.h"
#include "transforms/BoxGeometry.h"
#include "transforms/BoxResize.h"

namespace {

// A picture whose every pixel tells where it came from: blue = x, green = y, red = 77.
QImage MakeCoordinatePicture(int width, int height) {
  // The coordinates are cast to uchar and wrap at 256, so the tests read positions back only from
  // pictures under 256 on the side they read.
  QImage image(width, height, QImage::Format_BGR888);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // scanLine accounts for row padding; in BGR888, byte 0 is blue and byte 1 is green.
      uchar* p = image.scanLine(y) + 3 * x;
      p[0] = uchar(x), p[1] = uchar(y), p[2] = 77;
    }
  return image;
}

Picture PictureOf(const QImage& image) {
  Picture picture;
  picture.Image = image;
  return picture;
}

}  // namespace

class TestBoxGeometry : public QObject {
  Q_OBJECT

 private slots:
  // The window is the largest part of the picture with the box's proportions. The output is the
  // box, or the window itself when the window is smaller, since pictures are never enlarged.
  void FillAndCropPlan_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QSize>("output");
    QTest::newRow("landscape to a square")
        << QSize(640, 480) << QSize(256, 256) << QSize(480, 480) << QSize(256, 256);
    QTest::newRow("portrait to a square")
        << QSize(480, 640) << QSize(256, 256) << QSize(480, 480) << QSize(256, 256);
    // 4000 / 1600 = 2.5 is the smaller scale of 4000 / 1600 and 3000 / 900, so the width is kept
    // and the height becomes 4000 * 9 / 16 = 2250.
    QTest::newRow("4:3 to 16:9") << QSize(4000, 3000) << QSize(1600, 900) << QSize(4000, 2250)
                                 << QSize(1600, 900);
    QTest::newRow("4:3 to 4:5") << QSize(4000, 3000) << QSize(1080, 1350) << QSize(2400, 3000)
                                << QSize(1080, 1350);
    QTest::newRow("same shape") << QSize(800, 600) << QSize(400, 300) << QSize(800, 600)
                                << QSize(400, 300);
    QTest::newRow("cut only, no scale")
        << QSize(300, 256) << QSize(256, 256) << QSize(256, 256) << QSize(256, 256);
    // Smaller than the box: the box's shape at the picture's own scale, never enlarged.
    QTest::newRow("smaller, wide")
        << QSize(300, 100) << QSize(256, 256) << QSize(100, 100) << QSize(100, 100);
    QTest::newRow("smaller on one side")
        << QSize(1000, 200) << QSize(256, 256) << QSize(200, 200) << QSize(200, 200);
    // 1080 * 1080 / 1920 = 607.5, which becomes 608.
    QTest::newRow("portrait box on a landscape")
        << QSize(1920, 1080) << QSize(1080, 1920) << QSize(608, 1080) << QSize(608, 1080);
    // A huge box gives the 480 x 480 window, which is output unscaled.
    QTest::newRow("box of 9999") << QSize(640, 480) << QSize(9999, 9999) << QSize(480, 480)
                                 << QSize(480, 480);
    QTest::newRow("box of 1") << QSize(640, 480) << QSize(1, 1) << QSize(480, 480) << QSize(1, 1);
    QTest::newRow("1 x N strip") << QSize(1, 1000) << QSize(256, 256) << QSize(1, 1) << QSize(1, 1);
    QTest::newRow("N x 1 strip") << QSize(1000, 1) << QSize(256, 256) << QSize(1, 1) << QSize(1, 1);
    QTest::newRow("strip into a strip box")
        << QSize(1000, 1) << QSize(100, 1) << QSize(100, 1) << QSize(100, 1);
    QTest::newRow("one pixel") << QSize(1, 1) << QSize(2, 2) << QSize(1, 1) << QSize(1, 1);
    // A zero side in either the picture or the box gives no plan, which is shown as an invalid
    // QSize.
    QTest::newRow("no picture") << QSize(0, 10) << QSize(2, 2) << QSize() << QSize();
    QTest::newRow("no box") << QSize(10, 10) << QSize(5, 0) << QSize() << QSize();
  }

  void FillAndCropPlan() {
    QFETCH(QSize, picture);
    QFETCH(QSize, box);
    QFETCH(QSize, window);
    QFETCH(QSize, output);
    const CropPlan plan = ::FillAndCropPlan(picture, box);
    QCOMPARE(plan.Window, window);
    QCOMPARE(plan.Output, output);
    if (window.isValid()) {
      // The window lies inside the picture and has the output's proportions.
      QVERIFY(window.width() <= picture.width() && window.height() <= picture.height());
      // A rounded side may be off by half a pixel, hence the tolerance of one over the shorter
      // side. For 608 x 1080 against 1080 x 1920 the ratios differ by about 0.00046, well under 1
      // / 608.
      QVERIFY(std::abs(double(window.width()) / window.height() -
                       double(output.width()) / output.height()) <=
              1.0 / std::min(window.height(), window.width()) + 1e-9);
      QVERIFY(output.width() <= window.width() && output.height() <= window.height());
    }
  }

  // The picture is scaled to fit inside the box, keeping its proportions and never enlarging.
  void FitAndPadSize_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("landscape") << QSize(640, 480) << QSize(256, 256) << QSize(256, 192);
    QTest::newRow("portrait") << QSize(480, 640) << QSize(256, 256) << QSize(192, 256);
    // The box is not turned to the picture as "keep aspect" turns it.
    QTest::newRow("portrait in a landscape box")
        << QSize(480, 640) << QSize(400, 300) << QSize(225, 300);
    QTest::newRow("smaller stays") << QSize(100, 50) << QSize(256, 256) << QSize(100, 50);
    QTest::newRow("N x 1 strip") << QSize(1000, 1) << QSize(256, 256) << QSize(256, 1);
    QTest::newRow("1 x N strip") << QSize(1, 1000) << QSize(256, 256) << QSize(1, 256);
    QTest::newRow("box of 1") << QSize(640, 480) << QSize(1, 1) << QSize(1, 1);
    // 333 * 100 / 1000 = 33.3, which becomes 33.
    QTest::newRow("rounded to the nearest")
        << QSize(1000, 333) << QSize(100, 100) << QSize(100, 33);
    QTest::newRow("no picture") << QSize(0, 0) << QSize(10, 10) << QSize();
  }

  void FitAndPadSize() {
    QFETCH(QSize, picture);
    QFETCH(QSize, box);
    QFETCH(QSize, expected);
    QCOMPARE(::FitAndPadSize(picture, box), expected);
  }

  void CoverSize() {
    // This is the smallest size with the picture's proportions that covers the box: 640 * 256 /
    // 480 = 341.3, which becomes 341. Pictures already smaller keep their size.
    QCOMPARE(FillAndCropCoverSize({640, 480}, {256, 256}), QSize(341, 256));
    QCOMPARE(FillAndCropCoverSize({480, 640}, {256, 256}), QSize(256, 341));
    QCOMPARE(FillAndCropCoverSize({300, 256}, {256, 256}), QSize(300, 256));
    QCOMPARE(FillAndCropCoverSize({100, 50}, {256, 256}), QSize(100, 50));
  }

  void WindowPlaces() {
    // Across as the canvas of a Cut keeps the picture: the odd pixel after the window.
    QCOMPARE(AlignedStart(300, 200, 0), 0);
    // Centring puts (300 - 200) / 2 = 50 before the window. With 301 the odd pixel goes after it,
    // so the start stays 50.
    QCOMPARE(AlignedStart(300, 200, 1), 50);
    QCOMPARE(AlignedStart(301, 200, 1), 50);
    QCOMPARE(AlignedStart(300, 200, 2), 100);
    // Any other alignment falls back to the start.
    QCOMPARE(AlignedStart(300, 200, -1), 0);
    QCOMPARE(AlignedStart(300, 300, 2), 0);
    // Around a point, as near the window's middle as the picture allows.
    QCOMPARE(StartAround(300, 200, 0.5), 50);
    QCOMPARE(StartAround(300, 200, 0.1), 0);
    QCOMPARE(StartAround(300, 200, 0.6), 80);
    QCOMPARE(StartAround(300, 200, 0.9), 100);
    // Outside the picture (a point from another picture of the list): the nearer end.
    QCOMPARE(StartAround(300, 200, -3.0), 0);
    QCOMPARE(StartAround(300, 200, 7.0), 100);
    // NaN falls back to the centred start.
    QCOMPARE(StartAround(300, 200, std::numeric_limits<double>::quiet_NaN()), 50);
    // When the window is larger than the picture, the start is 0.
    QCOMPARE(StartAround(300, 400, 0.9), 0);
  }

  // The cut keeps the side of its anchor: the coordinate picture's first column (blue) and row
  // (green) after the cut tell where the window was.
  void CropKeepsTheAnchor_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("align");
    QTest::addColumn<int>("valign");
    QTest::addColumn<QPoint>("corner");
    // A 240 x 100 picture in a 100 x 100 box leaves 140 columns to share: 70 on each side when
    // centred, 140 before the window at the right. A width of 241 still centres at 70.
    QTest::newRow("left") << QSize(240, 100) << 0 << 1 << QPoint(0, 0);
    QTest::newRow("center") << QSize(240, 100) << 1 << 1 << QPoint(70, 0);
    QTest::newRow("center, odd") << QSize(241, 100) << 1 << 1 << QPoint(70, 0);
    QTest::newRow("right") << QSize(240, 100) << 2 << 1 << QPoint(140, 0);
    QTest::newRow("top") << QSize(100, 240) << 1 << 0 << QPoint(0, 0);
    QTest::newRow("middle") << QSize(100, 240) << 1 << 1 << QPoint(0, 70);
    QTest::newRow("bottom") << QSize(100, 240) << 1 << 2 << QPoint(0, 140);
    QTest::newRow("nothing selected is left") << QSize(240, 100) << -1 << -1 << QPoint(0, 0);
  }

  void CropKeepsTheAnchor() {
    QFETCH(QSize, picture);
    QFETCH(int, align);
    QFETCH(int, valign);
    QFETCH(QPoint, corner);
    // A box of the window's own size: cut, not scaled, so every pixel is the source's.
    Picture shaped = PictureOf(MakeCoordinatePicture(picture.width(), picture.height()));
    CropPlacement placement;
    placement.Align = align;
    placement.Valign = valign;
    QRect kept;
    // FillAndCrop changes the picture in place and, through the optional pointer, reports the
    // source rectangle it kept.
    QVERIFY(FillAndCrop(shaped, QSize(100, 100), ResampleFilter::Lanczos3, placement, &kept));
    QCOMPARE(shaped.Image.size(), QSize(100, 100));
    QCOMPARE(kept, QRect(corner, QSize(100, 100)));
    const uchar* first = shaped.Image.constScanLine(0);
    QCOMPARE(int(first[0]), corner.x());
    QCOMPARE(int(first[1]), corner.y());
    // The last pixel's blue and green are 99 past the corner, so nothing was scaled.
    const uchar* last = shaped.Image.constScanLine(99) + 3 * 99;
    QCOMPARE(int(last[0]), corner.x() + 99);
    QCOMPARE(int(last[1]), corner.y() + 99);
  }

  // Scaled as well as cut: the anchor's side of the source is what the output shows.
  void ScaledCropKeepsTheAnchor() {
    for (const int align : {0, 2}) {
      // A 250 x 100 picture has a 100 x 100 window that is halved to 50 x 50. The window spans
      // columns 0 to 99 when left-aligned and 150 to 249 when right-aligned. The triangle filter
      // mixes neighbouring columns, hence the few pixels of slack in the bounds.
      Picture shaped = PictureOf(MakeCoordinatePicture(250, 100));
      CropPlacement placement;
      placement.Align = align;
      QVERIFY(FillAndCrop(shaped, QSize(50, 50), ResampleFilter::Triangle, placement));
      QCOMPARE(shaped.Image.size(), QSize(50, 50));
      const int firstColumn = shaped.Image.constScanLine(25)[0];
      // Byte 3 * 49 is the blue, that is the source x, of the last pixel in row 25.
      const int lastColumn = shaped.Image.constScanLine(25)[3 * 49];
      if (align == 0) {
        QVERIFY2(firstColumn <= 2 && lastColumn >= 96 && lastColumn <= 99,
                 qPrintable(QString("%1 %2").arg(firstColumn).arg(lastColumn)));
      } else {
        QVERIFY2(firstColumn >= 150 && firstColumn <= 153 && lastColumn >= 247,
                 qPrintable(QString("%1 %2").arg(firstColumn).arg(lastColumn)));
      }
    }
  }

  void CropAroundAPoint() {
    Picture shaped = PictureOf(MakeCoordinatePicture(240, 100));
    CropPlacement placement;
    placement.How = CropPlacement::Kind::FocalPoint;
    placement.Point = QPointF(0.6, 0.5);  // x = 144: the window from 94 to 193
    QRect kept;
    QVERIFY(FillAndCrop(shaped, QSize(100, 100), ResampleFilter::Lanczos3, placement, &kept));
    // 0.6 * 240 = 144, minus half the window gives 94.
    QCOMPARE(kept, QRect(94, 0, 100, 100));
    QCOMPARE(int(shaped.Image.constScanLine(0)[0]), 94);
  }

  void CropTakesTheAlphaAlong() {
    Picture shaped = PictureOf(MakeCoordinatePicture(240, 100));
    shaped.Alpha = QImage(240, 100, QImage::Format_Grayscale8);
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 240; ++x) shaped.Alpha.scanLine(y)[x] = uchar(x);
    CropPlacement placement;
    placement.Align = 2;
    QVERIFY(FillAndCrop(shaped, QSize(100, 100), ResampleFilter::Lanczos3, placement));
    QCOMPARE(shaped.Alpha.size(), QSize(100, 100));
    // The alpha plane is cut with the same window, which starts at 140 when right-aligned.
    QCOMPARE(int(shaped.Alpha.constScanLine(0)[0]), 140);
  }

  void PadToBox_data() {
    QTest::addColumn<int>("align");
    QTest::addColumn<int>("valign");
    QTest::addColumn<QPoint>("at");
    // A 60 x 30 picture in a 100 x 100 box leaves 40 across and 70 down, so centring places it at
    // (20, 35).
    QTest::newRow("centred") << 1 << 1 << QPoint(20, 35);
    QTest::newRow("top left") << 0 << 0 << QPoint(0, 0);
    QTest::newRow("bottom right") << 2 << 2 << QPoint(40, 70);
  }

  void PadToBox() {
    QFETCH(int, align);
    QFETCH(int, valign);
    QFETCH(QPoint, at);
    for (const bool transparent : {false, true}) {
      Picture shaped = PictureOf(MakeCoordinatePicture(60, 30));
      QVERIFY(::PadToBox(shaped, QSize(100, 100), align, valign, qRgb(200, 10, 20), transparent));
      QCOMPARE(shaped.Image.size(), QSize(100, 100));
      // The picture where the alignment puts it, the fill around it.
      const uchar* p = shaped.Image.constScanLine(at.y()) + 3 * at.x();
      // Blue 0 and green 0 at `at` mean the picture's own top-left pixel landed there.
      QCOMPARE(int(p[0]), 0);
      QCOMPARE(int(p[1]), 0);
      // When the picture starts at 0, the far corner (99, 99) lies outside it.
      const QPoint outside = at.x() > 0 ? QPoint(0, 0) : QPoint(99, 99);
      QCOMPARE(shaped.Image.pixel(outside), qRgb(200, 10, 20));
      QCOMPARE(shaped.HasAlpha(), transparent);
      if (transparent) {
        // With transparent padding, the fill is alpha 0 while the picture's area is 255.
        QCOMPARE(int(shaped.Alpha.constScanLine(outside.y())[outside.x()]), 0);
        QCOMPARE(int(shaped.Alpha.constScanLine(at.y())[at.x()]), 255);
      }
    }
  }

  void Refusals() {
    Picture empty;
    // An empty picture is refused by each of the three operations.
    QVERIFY(!FillAndCrop(empty, QSize(10, 10), 5, {}));
    QVERIFY(!FitToBox(empty, QSize(10, 10), 5));
    QVERIFY(!::PadToBox(empty, QSize(10, 10), 1, 1, 0, false));
    Picture picture = PictureOf(MakeCoordinatePicture(20, 20));
    QVERIFY(!FillAndCrop(picture, QSize(0, 10), 5, {}));
    QVERIFY(!FitToBox(picture, QSize(10, -1), 5));
    QVERIFY(!::PadToBox(picture, QSize(0, 0), 1, 1, 0, false));
    // A refused call leaves the picture at its original size.
    QCOMPARE(picture.Image.size(), QSize(20, 20));
  }
};

QTEST_GUILESS_MAIN(TestBoxGeometry)
#include "tst_BoxGeometry.moc"
