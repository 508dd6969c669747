#include <QRandomGenerator>
#include <QtTest>

#include "common/TestSupport.h"
#include "watermark/WatermarkFit.h"
#include "watermark/WatermarkPlacement.h"

namespace {

// A calm picture: a smooth diagonal gradient, so that every place has a little detail and no
// two places tie by accident.
QImage CalmPicture(int width, int height) {
  QImage image(width, height, QImage::Format_BGR888);
  for (int y = 0; y < height; ++y) {
    uchar* p = image.scanLine(y);
    for (int x = 0; x < width; ++x, p += 3)
      p[0] = p[1] = p[2] = static_cast<uchar>(60 + (x + y) * 120 / (width + height));
  }
  return image;
}

// Fills rect with noise: the busy part of a picture.
void MakeBusy(QImage& image, QRect rect, quint32 seed) {
  QRandomGenerator random(seed);
  rect = rect.intersected(image.rect());
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    uchar* p = image.scanLine(y) + rect.left() * 3;
    for (int x = 0; x < rect.width() * 3; ++x) p[x] = static_cast<uchar>(random.bounded(256));
  }
}

// The detail under a box the slow way, pixel by pixel, as the documentation defines it.
qint64 DetailTheSlowWay(const QImage& image, QRect box) {
  const auto luma = [&](int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return (c.red() * 77 + c.green() * 150 + c.blue() * 29) >> 8;
  };
  box = box.intersected(image.rect());
  qint64 sum = 0;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) {
      if (x + 1 < image.width()) sum += std::abs(luma(x + 1, y) - luma(x, y));
      if (y + 1 < image.height()) sum += std::abs(luma(x, y + 1) - luma(x, y));
    }
  return sum;
}

}  // namespace

class TestWatermarkFit : public QObject {
  Q_OBJECT

 private slots:
  void RelativeSizes_data();
  void RelativeSizes();
  void DetailIsSummedUnderEachBox_data();
  void DetailIsSummedUnderEachBox();
  void CalmestPlaceAvoidsTheBusyRegion_data();
  void CalmestPlaceAvoidsTheBusyRegion();
  void CalmPlaceTiesAndPictureWithoutPixels();
  void ContrastingColourReachesTheRatioOnEveryColour();
  void TilesCoverTheWholePicture_data();
  void TilesCoverTheWholePicture();
};

void TestWatermarkFit::RelativeSizes_data() {
  QTest::addColumn<QSize>("logo");
  QTest::addColumn<QSize>("picture");
  QTest::addColumn<int>("percent");
  QTest::addColumn<QSize>("expected");
  QTest::newRow("a fifth of VGA") << QSize(200, 100) << QSize(640, 480) << 20 << QSize(128, 64);
  QTest::newRow("half rounds") << QSize(300, 100) << QSize(333, 240) << 25 << QSize(83, 28);
  QTest::newRow("portrait") << QSize(200, 100) << QSize(3000, 4000) << 10 << QSize(300, 150);
  // A tall logo on a flat picture: made no taller than the picture, the width in proportion.
  QTest::newRow("taller than the picture")
      << QSize(100, 1000) << QSize(1000, 200) << 50 << QSize(20, 200);
  QTest::newRow("clamped above 50")
      << QSize(100, 100) << QSize(1000, 1000) << 80 << QSize(500, 500);
  QTest::newRow("never below one pixel") << QSize(10, 10) << QSize(20, 20) << 1 << QSize(1, 1);
  QTest::newRow("empty logo") << QSize(0, 0) << QSize(640, 480) << 20 << QSize();
}

void TestWatermarkFit::RelativeSizes() {
  QFETCH(QSize, logo);
  QFETCH(QSize, picture);
  QFETCH(int, percent);
  QFETCH(QSize, expected);
  QCOMPARE(RelativeLogoSize(logo, picture, percent), expected);
  QCOMPARE(RelativeLength(percent, 0), 0);
  QCOMPARE(RelativeLength(-5, 1000), 0);
}

void TestWatermarkFit::DetailIsSummedUnderEachBox_data() {
  QTest::addColumn<QSize>("picture");
  QTest::addColumn<QSize>("mark");
  QTest::addColumn<int>("margin");
  QTest::newRow("small mark") << QSize(61, 47) << QSize(13, 7) << 0;
  QTest::newRow("boxes overlapping") << QSize(40, 30) << QSize(25, 20) << 0;
  QTest::newRow("wider than the picture") << QSize(40, 30) << QSize(55, 10) << 0;
  QTest::newRow("as large as the picture") << QSize(40, 30) << QSize(40, 30) << 0;
  QTest::newRow("one row") << QSize(40, 1) << QSize(10, 1) << 0;
  QTest::newRow("small mark, margin") << QSize(61, 47) << QSize(13, 7) << 4;
  QTest::newRow("margin beyond half the room") << QSize(40, 30) << QSize(25, 20) << 9;
  QTest::newRow("wider, margin") << QSize(40, 30) << QSize(55, 10) << 3;
}

void TestWatermarkFit::DetailIsSummedUnderEachBox() {
  QFETCH(QSize, picture);
  QFETCH(QSize, mark);
  QFETCH(int, margin);
  const QImage image = MakeTestPicture(picture.width(), picture.height());
  const std::array<qint64, 9> detail =
      DetailUnderPlaces(image, mark.width(), mark.height(), margin);
  for (int place = 1; place <= 9; ++place) {
    const QPoint at = GetWatermarkPos(picture, mark.width(), mark.height(), place, margin);
    QCOMPARE(detail[place - 1], DetailTheSlowWay(image, QRect(at, mark)));
  }
  // Another pixel form is measured the same.
  QCOMPARE(DetailUnderPlaces(image.convertToFormat(QImage::Format_RGB32), mark.width(),
                             mark.height(), margin),
           detail);
}

void TestWatermarkFit::CalmestPlaceAvoidsTheBusyRegion_data() {
  QTest::addColumn<QSize>("picture");
  QTest::addColumn<QSize>("mark");
  QTest::addColumn<int>("busy");  // the place whose box is covered with noise
  for (int busy = 1; busy <= 9; ++busy) {
    QTest::addRow("VGA, busy %d", busy) << QSize(640, 480) << QSize(250, 44) << busy;
    QTest::addRow("portrait, busy %d", busy) << QSize(300, 500) << QSize(120, 30) << busy;
  }
  // The busy region reaches only a quarter of the box: still the busiest place.
  QTest::newRow("partly busy corner") << QSize(800, 600) << QSize(300, 60) << -9;
}

void TestWatermarkFit::CalmestPlaceAvoidsTheBusyRegion() {
  QFETCH(QSize, picture);
  QFETCH(QSize, mark);
  QFETCH(int, busy);
  QImage image = CalmPicture(picture.width(), picture.height());
  const int place = std::abs(busy);
  QRect region(GetWatermarkPos(picture, mark.width(), mark.height(), place), mark);
  if (busy < 0) region.setSize(mark / 2);
  MakeBusy(image, region, quint32(place));
  const int chosen = CalmestPosition(image, mark.width(), mark.height());
  QVERIFY2(chosen != place, qPrintable(QString::number(chosen)));
  QVERIFY(chosen >= 1 && chosen <= 9);
  // The same picture gives the same place, also through the picture's own placement.
  QCOMPARE(CalmestPosition(image, mark.width(), mark.height()), chosen);
  Picture real;
  real.Image = image;
  QCOMPARE(GetWatermarkPos(real, mark.width(), mark.height(), WatermarkPosition::Automatic),
           GetWatermarkPos(picture, mark.width(), mark.height(), chosen));
}

void TestWatermarkFit::CalmPlaceTiesAndPictureWithoutPixels() {
  // A uniform picture ties everywhere: bottom right, the first of the order.
  QCOMPARE(CalmestPosition(SolidPicture(640, 480, Qt::gray).Image, 100, 40), 9);
  // Busy from the middle down: the three top places tie without any detail, and the first of
  // them in the order, top right, wins.
  QImage image = SolidPicture(640, 480, Qt::gray).Image;
  MakeBusy(image, QRect(0, 200, 640, 280), 7);
  QCOMPARE(CalmestPosition(image, 100, 40), 3);
  // Detail only along the right and bottom edges, narrower than the margin: flush boxes there
  // are busy, and the calmest is the middle; boxes kept 20 pixels in tie at no detail, and
  // bottom right wins.
  QImage edges = SolidPicture(400, 300, Qt::gray).Image;
  MakeBusy(edges, QRect(390, 0, 10, 300), 3);
  MakeBusy(edges, QRect(0, 290, 400, 10), 4);
  QCOMPARE(CalmestPosition(edges, 100, 50), 5);
  QCOMPARE(CalmestPosition(edges, 100, 50, 20), 9);
  // The margin: a quarter of the mark's smaller side, a half up.
  QCOMPARE(MarkMargin(200), 50);
  QCOMPARE(MarkMargin(42), 11);  // 10.5
  QCOMPARE(MarkMargin(41), 10);
  QCOMPARE(MarkMargin(1), 0);
  QCOMPARE(MarkMargin(0), 0);
  // No pixels: bottom right; with only a size, Automatic is bottom right and Tiled the middle.
  QCOMPARE(CalmestPosition(QImage(), 10, 10), 9);
  QCOMPARE(GetWatermarkPos(QSize(640, 480), 100, 50, WatermarkPosition::Automatic),
           QPoint(540, 430));
  QCOMPARE(GetWatermarkPos(QSize(640, 480), 100, 50, WatermarkPosition::Tiled), QPoint(270, 215));
}

void TestWatermarkFit::ContrastingColourReachesTheRatioOnEveryColour() {
  // Every grey, and a spread of colours: the chosen colour reaches 4.5 : 1 against it.
  QList<QRgb> backgrounds;
  for (int v = 0; v < 256; ++v) backgrounds << qRgb(v, v, v);
  for (int r = 0; r < 256; r += 17)
    for (int g = 0; g < 256; g += 17)
      for (int b = 0; b < 256; b += 17) backgrounds << qRgb(r, g, b);
  for (const QRgb background : backgrounds) {
    const TColor mark = ContrastingMarkColour(background);
    QVERIFY(mark == kMarkWhite || mark == kMarkNearBlack);
    const double ratio =
        ContrastRatio(RelativeLuminance(ColorToRgb(mark)), RelativeLuminance(background));
    QVERIFY2(ratio >= 4.5,
             qPrintable(QStringLiteral("%1 on %2").arg(ratio).arg(background, 0, 16)));
    QCOMPARE(OtherMarkColour(OtherMarkColour(mark)), mark);
    QVERIFY(OtherMarkColour(mark) != mark);
  }
  QCOMPARE(ContrastingMarkColour(qRgb(255, 255, 255)), kMarkNearBlack);
  QCOMPARE(ContrastingMarkColour(qRgb(0, 0, 0)), kMarkWhite);
  // The WCAG figures: black on white is 21 : 1, a colour on itself 1 : 1.
  QCOMPARE(ContrastRatio(RelativeLuminance(qRgb(0, 0, 0)), RelativeLuminance(qRgb(255, 255, 255))),
           21.0);
  QCOMPARE(ContrastRatio(0.3, 0.3), 1.0);
  // The mean under a box: clipped to the picture, black when it misses.
  QImage halves(10, 10, QImage::Format_BGR888);
  halves.fill(Qt::black);
  for (int y = 0; y < 10; ++y)
    for (int x = 5; x < 10; ++x) halves.setPixelColor(x, y, Qt::white);
  QCOMPARE(MeanColour(halves, QRect(0, 0, 10, 10)), qRgb(128, 128, 128));
  QCOMPARE(MeanColour(halves, QRect(5, -20, 40, 40)), qRgb(255, 255, 255));
  QCOMPARE(MeanColour(halves, QRect(20, 20, 5, 5)), qRgb(0, 0, 0));
}

void TestWatermarkFit::TilesCoverTheWholePicture_data() {
  QTest::addColumn<QSize>("picture");
  QTest::addColumn<QSize>("mark");
  QTest::addColumn<int>("angle");
  QTest::newRow("flat") << QSize(640, 480) << QSize(120, 30) << 0;
  QTest::newRow("turned 30") << QSize(640, 480) << QSize(120, 30) << 30;
  QTest::newRow("turned -90") << QSize(480, 640) << QSize(120, 30) << -90;
  QTest::newRow("mark larger than the picture") << QSize(100, 80) << QSize(300, 100) << 0;
  QTest::newRow("tiny mark on a large picture") << QSize(6000, 4000) << QSize(4, 4) << 0;
}

void TestWatermarkFit::TilesCoverTheWholePicture() {
  QFETCH(QSize, picture);
  QFETCH(QSize, mark);
  QFETCH(int, angle);
  // The turned box, as the text engine makes it (near enough for the grid).
  const double r = qDegreesToRadians(double(angle));
  const QSize box(
      qRound(std::abs(mark.width() * std::cos(r)) + std::abs(mark.height() * std::sin(r))),
      qRound(std::abs(mark.width() * std::sin(r)) + std::abs(mark.height() * std::cos(r))));
  const QList<QPoint> corners = TileCorners(picture, mark, box, angle);
  QVERIFY(!corners.isEmpty());
  QVERIFY(corners.size() <= 250000);
  // Every box touches the picture, and each quadrant holds some.
  bool quadrant[2][2] = {};
  const QRect whole(QPoint(0, 0), picture);
  for (const QPoint& corner : corners) {
    const QRect b(corner, box);
    QVERIFY(b.intersects(whole));
    const QPoint c = b.intersected(whole).center();
    quadrant[c.x() >= picture.width() / 2][c.y() >= picture.height() / 2] = true;
  }
  if (mark.width() < picture.width())
    QVERIFY(quadrant[0][0] && quadrant[0][1] && quadrant[1][0] && quadrant[1][1]);
  // No strip down the picture escapes the marks when the grid is flat: every other row is
  // shifted by one mark's width.
  if (angle == 0 && corners.size() < 2000) {
    for (int x = 0; x < picture.width(); x += 7) {
      bool hit = false;
      for (const QPoint& corner : corners)
        hit |=
            corner.x() <= x && x < corner.x() + box.width() && QRect(corner, box).intersects(whole);
      QVERIFY2(hit, qPrintable(QString::number(x)));
    }
  }
  QVERIFY(TileCorners(picture, QSize(), box, angle).isEmpty());
}

QTEST_GUILESS_MAIN(TestWatermarkFit)
#include "tst_WatermarkFit.moc"
