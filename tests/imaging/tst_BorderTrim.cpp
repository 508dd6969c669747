// Uniform borders found as a trim cuts them: product shots on white with the grain of a JPEG,
// scanned pages in the scanner's grey, transparent surroundings; and what must not be cut: a
// picture all of one colour, content thinner than 1 % of a side, a tolerance of 0.

#include <QRandomGenerator>
#include <QtTest>

#include "common/TestSupport.h"
#include "imaging/BorderTrim.h"

namespace {

// A picture of border colour with grain of up to grain levels per channel, and content (a
// patch of strong detail) in rect.
QImage BorderedPicture(QSize size, QColor border, int grain, const QRect& content) {
  QImage image(size, QImage::Format_BGR888);
  QRandomGenerator random(3);
  for (int y = 0; y < size.height(); ++y) {
    uchar* p = image.scanLine(y);
    for (int x = 0; x < size.width(); ++x) {
      const int n = grain > 0 ? int(random.bounded(2 * grain + 1)) - grain : 0;
      int r = border.red() + n, g = border.green() + n, b = border.blue() + n;
      if (content.contains(x, y)) {
        // Text-like strokes of a scanned page, or a product: dark and coloured.
        const bool ink = ((x / 3) + (y / 5)) % 3 == 0;
        r = ink ? 20 : 200, g = ink ? 20 : 90, b = ink ? 30 : 40;
      }
      p[3 * x] = uchar(std::clamp(b, 0, 255));
      p[3 * x + 1] = uchar(std::clamp(g, 0, 255));
      p[3 * x + 2] = uchar(std::clamp(r, 0, 255));
    }
  }
  return image;
}

}  // namespace

class TestBorderTrim : public QObject {
  Q_OBJECT

 private slots:
  void FindsTheBorders_data() {
    QTest::addColumn<QImage>("image");
    QTest::addColumn<int>("tolerance");
    QTest::addColumn<QRect>("expected");
    const QRect product(70, 40, 150, 110);
    QTest::newRow("product shot on white")
        << BorderedPicture({300, 200}, Qt::white, 0, product) << 1 << product;
    // The grain of a JPEG around the product: 4 levels are 1.6 % of 255.
    QTest::newRow("white with grain, tolerance above it")
        << BorderedPicture({300, 200}, QColor(250, 250, 250), 4, product) << 3 << product;
    QTest::newRow("white with grain, tolerance below it")
        << BorderedPicture({300, 200}, QColor(250, 250, 250), 4, product) << 1
        << QRect(0, 0, 300, 200);
    // A page on the scanner's grey lid, the page itself white with text: the grey goes, the
    // white page (of another colour than the corners) stays whole.
    QImage page = BorderedPicture({240, 320}, QColor(70, 70, 70), 0, QRect());
    for (int y = 25; y < 300; ++y)
      for (int x = 12; x < 220; ++x) std::memset(page.scanLine(y) + 3 * x, 255, 3);
    for (int y = 60; y < 90; ++y)
      for (int x = 30; x < 200; x += 2) std::memset(page.scanLine(y) + 3 * x, 0, 3);
    QTest::newRow("scanned page on grey") << page << 5 << QRect(12, 25, 208, 275);
    QTest::newRow("borders of different widths")
        << BorderedPicture({400, 300}, QColor(0, 0, 128), 0, QRect(5, 90, 300, 20)) << 3
        << QRect(5, 90, 300, 20);
    // A dust speck on one corner: the median of the four corners is still the border.
    QImage speck = BorderedPicture({200, 200}, Qt::white, 0, QRect(50, 50, 100, 100));
    std::memset(speck.scanLine(0), 0, 3);
    QTest::newRow("one odd corner") << speck << 5 << QRect(0, 0, 150, 150);
    QTest::newRow("content at an edge")
        << BorderedPicture({200, 100}, Qt::white, 0, QRect(0, 20, 60, 50)) << 5
        << QRect(0, 20, 60, 50);
    // All of one colour: nothing stands out, nothing is cut.
    QTest::newRow("uniform") << SolidPicture(120, 90, QColor(10, 200, 30)).Image << 50
                             << QRect(0, 0, 120, 90);
    QTest::newRow("uniform grain within the tolerance")
        << BorderedPicture({120, 90}, QColor(128, 128, 128), 6, QRect()) << 10
        << QRect(0, 0, 120, 90);
    QTest::newRow("tolerance 0 is off")
        << BorderedPicture({300, 200}, Qt::white, 0, product) << 0 << QRect(0, 0, 300, 200);
    // A hairline of content: the part kept grows to 1 % of each side, around it.
    QTest::newRow("never less than 1 % of a side")
        << BorderedPicture({1000, 800}, Qt::white, 0, QRect(500, 400, 1, 1)) << 5
        << QRect(496, 397, 10, 8);
    QTest::newRow("1 % at the edge stays inside")
        << BorderedPicture({1000, 800}, Qt::white, 0, QRect(999, 0, 1, 1)) << 5
        << QRect(990, 0, 10, 8);
    QTest::newRow("strip of one row")
        << BorderedPicture({500, 1}, Qt::white, 0, QRect(100, 0, 50, 1)) << 5
        << QRect(100, 0, 50, 1);
    QTest::newRow("one pixel") << SolidPicture(1, 1, Qt::black).Image << 100 << QRect(0, 0, 1, 1);
    QImage grey = BorderedPicture({200, 150}, Qt::white, 0, QRect(20, 30, 40, 50))
                      .convertToFormat(QImage::Format_Grayscale8);
    QTest::newRow("grey picture") << grey << 5 << QRect(20, 30, 40, 50);
    QTest::newRow("other formats are left whole")
        << QImage(BorderedPicture({200, 150}, Qt::white, 0, QRect(20, 30, 40, 50)))
               .convertToFormat(QImage::Format_RGB32)
        << 5 << QRect(0, 0, 200, 150);
  }

  void FindsTheBorders() {
    QFETCH(QImage, image);
    QFETCH(int, tolerance);
    QFETCH(QRect, expected);
    QCOMPARE(UniformBorderTrim(image, QImage(), tolerance), expected);
  }

  // Transparent surroundings, whatever colour lies under them, are a border; the opaque object
  // is kept.
  void TransparentSurroundings() {
    QImage image = MakeTestPicture(160, 120);  // colours everywhere, also under the transparency
    QImage alpha(160, 120, QImage::Format_Grayscale8);
    alpha.fill(0);
    const QRect object(40, 10, 60, 70);
    for (int y = object.top(); y <= object.bottom(); ++y)
      std::memset(alpha.scanLine(y) + object.left(), 255, size_t(object.width()));
    QCOMPARE(UniformBorderTrim(image, alpha, 2), object);
    // Without the alpha plane the colours are content everywhere.
    QCOMPARE(UniformBorderTrim(image, QImage(), 2), image.rect());
  }
};

QTEST_GUILESS_MAIN(TestBorderTrim)
#include "tst_BorderTrim.moc"
