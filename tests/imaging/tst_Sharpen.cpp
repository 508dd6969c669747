// The unsharp mask: its fixed-point result against a plain double-precision one, edges made
// steeper, flat areas left alone, and the pictures it must not touch.

#include <QtTest>
#include <cmath>
#include <vector>

#include "common/TestSupport.h"
#include "imaging/Sharpen.h"

namespace {

// The unsharp mask in double precision: the same kernel (cut at 2.5 sigma, at least one pixel,
// the edge pixels repeated), blurred down then across, s + amount (s - blur), rounded.
QImage ReferenceUnsharp(const QImage& image, double sigma, double amount) {
  const int radius = std::max(1, int(std::ceil(2.5 * sigma)));
  std::vector<double> weights(size_t(2 * radius + 1));
  double sum = 0;
  for (int k = -radius; k <= radius; ++k)
    sum += weights[size_t(k + radius)] = std::exp(-k * k / (2 * sigma * sigma));
  for (double& w : weights) w /= sum;
  const int channels = image.format() == QImage::Format_Grayscale8 ? 1 : 3;
  const int w = image.width(), h = image.height();
  const auto at = [&](int x, int y, int c) {
    return double(
        image.constScanLine(std::clamp(y, 0, h - 1))[std::clamp(x, 0, w - 1) * channels + c]);
  };
  std::vector<double> down(size_t(w) * h * channels);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c) {
        double v = 0;
        for (int k = -radius; k <= radius; ++k) v += weights[size_t(k + radius)] * at(x, y + k, c);
        down[(size_t(y) * w + x) * channels + c] = v;
      }
  QImage result = image.copy();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c) {
        double blur = 0;
        for (int k = -radius; k <= radius; ++k)
          blur += weights[size_t(k + radius)] *
                  down[(size_t(y) * w + std::clamp(x + k, 0, w - 1)) * channels + c];
        const double s = at(x, y, c);
        result.scanLine(y)[x * channels + c] =
            uchar(std::clamp(std::lround(s + amount * (s - blur)), 0L, 255L));
      }
  return result;
}

// A soft vertical edge: 40 on the left, 200 on the right, a ramp of ramp pixels between.
QImage SoftEdge(int width, int height, int ramp) {
  QImage image(width, height, QImage::Format_BGR888);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double t = std::clamp((x - width / 2.0) / ramp + 0.5, 0.0, 1.0);
      std::memset(image.scanLine(y) + 3 * x, int(std::lround(40 + 160 * t)), 3);
    }
  return image;
}

// Acutance of a picture: the mean squared difference of neighbouring samples along the rows.
double Acutance(const QImage& image) {
  double sum = 0;
  const int channels = image.format() == QImage::Format_Grayscale8 ? 1 : 3;
  for (int y = 0; y < image.height(); ++y) {
    const uchar* p = image.constScanLine(y);
    for (int i = channels; i < image.width() * channels; ++i)
      sum += std::pow(p[i] - p[i - channels], 2.0);
  }
  return sum / (double(image.height()) * image.width());
}

}  // namespace

class TestSharpen : public QObject {
  Q_OBJECT

 private slots:
  void MatchesThePlainArithmetic_data() {
    QTest::addColumn<QImage>("image");
    QTest::addColumn<double>("sigma");
    QTest::addColumn<double>("amount");
    QTest::newRow("photo-like, reduced a lot") << MakeTestPicture(97, 61) << 0.5 << 1.0;
    QTest::newRow("photo-like, reduced a little") << MakeTestPicture(64, 64) << 1.12 << 0.6;
    QTest::newRow("strongest") << MakeTestPicture(40, 33) << 1.2 << 2.0;
    QTest::newRow("grey") << MakeTestPicture(50, 30).convertToFormat(QImage::Format_Grayscale8)
                          << 0.8 << 1.4;
    QTest::newRow("soft edge") << SoftEdge(60, 9, 6) << 0.71 << 1.0;
    QTest::newRow("three pixels") << MakeTestPicture(3, 3) << 1.2 << 1.0;
  }

  void MatchesThePlainArithmetic() {
    QFETCH(QImage, image);
    QFETCH(double, sigma);
    QFETCH(double, amount);
    QImage sharpened = image;
    UnsharpMask(sharpened, sigma, amount);
    const QImage expected = ReferenceUnsharp(image, sigma, amount);
    // Weights in 1/128 and a blur rounded to whole levels between its two passes: a level or
    // two, more where the amount doubles the blur's error.
    QVERIFY2(MaxChannelDifference(sharpened, expected) <= 3,
             qPrintable(QString::number(MaxChannelDifference(sharpened, expected))));
    QVERIFY2(MeanChannelDifference(sharpened, expected) < 0.6,
             qPrintable(QString::number(MeanChannelDifference(sharpened, expected))));
  }

  void EdgesGetSteeper() {
    const QImage soft = SoftEdge(80, 12, 4);
    QImage sharpened = soft;
    UnsharpMask(sharpened, 0.71, 1.0);
    QVERIFY2(Acutance(sharpened) > 1.2 * Acutance(soft),
             qPrintable(QStringLiteral("%1 -> %2").arg(Acutance(soft)).arg(Acutance(sharpened))));
    // The far sides of the edge stay as they were.
    QCOMPARE(sharpened.pixel(0, 5), soft.pixel(0, 5));
    QCOMPARE(sharpened.pixel(79, 5), soft.pixel(79, 5));
  }

  void LeavesAlone_data() {
    QTest::addColumn<QImage>("image");
    QTest::addColumn<double>("amount");
    QTest::newRow("flat") << SolidPicture(50, 40, QColor(90, 160, 30)).Image << 2.0;
    QTest::newRow("amount 0") << MakeTestPicture(50, 40) << 0.0;
    QTest::newRow("negative amount") << MakeTestPicture(50, 40) << -1.0;
    QTest::newRow("two pixels high") << MakeTestPicture(50, 2) << 1.0;
    QTest::newRow("another format")
        << MakeTestPicture(50, 40).convertToFormat(QImage::Format_RGB32) << 1.0;
    QTest::newRow("null") << QImage() << 1.0;
  }

  void LeavesAlone() {
    QFETCH(QImage, image);
    QFETCH(double, amount);
    QImage sharpened = image;
    UnsharpMask(sharpened, 1.0, amount);
    QCOMPARE(sharpened, image);
  }
};

QTEST_GUILESS_MAIN(TestSharpen)
#include "tst_Sharpen.moc"
