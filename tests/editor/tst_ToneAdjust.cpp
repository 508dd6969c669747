// The tone tables, automatic contrast and the adjust dialog's value-box texts.
#include <QtTest>

#include "editor/ToneAdjust.h"
#include "editor/ToneBoxes.h"

namespace {

// A 256 x 1 picture whose pixel x has red x, green 255 - x, blue x / 2 and alpha alpha.
QImage Ramp(int alpha) {
  // The operations are expected to return ARGB32 (see the RGB888 check below), so the ramp starts
  // in that format; x / 2 keeps blue within 0..127.
  QImage image(256, 1, QImage::Format_ARGB32);
  // ARGB32 is not premultiplied, so pixel() returns the channels exactly as set here, even at low
  // alpha.
  for (int x = 0; x < 256; ++x) image.setPixel(x, 0, qRgba(x, 255 - x, x / 2, alpha));
  return image;
}

// Every channel of every pixel of ramp mapped through table, alpha 255.
bool MapsAsTable(const QImage& mapped, const QImage& ramp, const ToneTable& table) {
  // Only row 0 is read, and mapped must be at least as wide as ramp.
  for (int x = 0; x < ramp.width(); ++x) {
    const QRgb in = ramp.pixel(x, 0);
    const QRgb out = mapped.pixel(x, 0);
    // The expected alpha is 255 whatever the input alpha: for Ramp(77), pixel 10 is (10, 245, 5,
    // 77) and must become (table[10], table[245], table[5], 255).
    if (out != qRgba(table[qRed(in)], table[qGreen(in)], table[qBlue(in)], 255)) return false;
  }
  return true;
}

// Picks the table a data row tests; the Q_DECLARE_METATYPE below lets QTest columns carry it.
enum Kind { kContrast, kBrightness, kGamma };

ToneTable TableOf(Kind kind, int position) {
  switch (kind) {
    case kContrast:
      return ContrastTable(position / 100.0);
    case kBrightness:
      return BrightnessTable(position / 100.0);
    case kGamma:
      return GammaTable(position / 100.0);
  }
  // Reached only for a value outside the three enumerators; it returns a value-initialised table.
  return {};
}

}  // namespace

// Must stand outside any namespace; it is what addColumn<Kind> and QFETCH(Kind, ...) need.
Q_DECLARE_METATYPE(Kind)

class TestToneAdjust : public QObject {
  Q_OBJECT

 private slots:
  // Single entries of the tables, from the settings' track bar positions.
  void TableEntries_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("expected");
    // The contrast rows fit 128 + (v - 128) * (1 + c), clipped to 0..255: at c = 0.5, 64 gives 32
    // and 160 gives 176. The gamma rows fit 255 * (v / 255)^g, rounded: g = 2 turns 160 into
    // 100.4, which gives 100.
    const struct {
      const char* name;
      Kind kind;
      int position, value, expected;
    } rows[] = {
        {"contrast 50: 0", kContrast, 50, 0, 0},
        {"contrast 50: 64", kContrast, 50, 64, 32},
        {"contrast 50: 96", kContrast, 50, 96, 80},
        {"contrast 50: 160", kContrast, 50, 160, 176},
        {"contrast 50: 255", kContrast, 50, 255, 255},
        {"contrast -50: 0", kContrast, -50, 0, 64},
        {"contrast -50: 128", kContrast, -50, 128, 128},
        {"contrast -50: 255", kContrast, -50, 255, 191},
        {"gamma 2: 128", kGamma, 200, 128, 64},
        {"gamma 2: 160", kGamma, 200, 160, 100},
        {"gamma 0.5: 64", kGamma, 50, 64, 128},
        {"gamma 2.5: 128", kGamma, 250, 128, 46},
        {"gamma 5: 255", kGamma, 500, 255, 255},
    };
    // Each row's name becomes the data tag, and the values must be streamed in column order: kind,
    // position, value, expected.
    for (const auto& r : rows)
      QTest::newRow(r.name) << r.kind << r.position << r.value << r.expected;
  }
  void TableEntries() {
    QFETCH(Kind, kind);
    QFETCH(int, position);
    QFETCH(int, value);
    QFETCH(int, expected);
    // Both sides are cast to int so that QCOMPARE compares values of the same type.
    QCOMPARE(int(TableOf(kind, position)[std::size_t(value)]), expected);
  }

  // Whole tables that follow a rule for every value.
  void WholeTables_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("position");
    QTest::addColumn<QList<int>>("expected");
    // Builds the 256 expected entries by calling f on each input 0..255; a generic lambda accepts
    // each row's own lambda type.
    auto rule = [](auto f) {
      QList<int> list;
      for (int i = 0; i < 256; ++i) list << f(i);
      return list;
    };
    const QList<int> identity = rule([](int i) { return i; });
    QTest::newRow("contrast 0") << kContrast << 0 << identity;
    QTest::newRow("brightness 0") << kBrightness << 0 << identity;
    QTest::newRow("gamma 1") << kGamma << 100 << identity;
    QTest::newRow("contrast -100") << kContrast << -100 << rule([](int) { return 128; });
    // 51 is 0.2 * 255; inputs above 204 clip at 255.
    QTest::newRow("brightness 20")
        << kBrightness << 20 << rule([](int i) { return std::min(i + 51, 255); });
    QTest::newRow("brightness -20")
        << kBrightness << -20 << rule([](int i) { return std::max(i - 51, 0); });
    QTest::newRow("brightness 100") << kBrightness << 100 << rule([](int) { return 255; });
    QTest::newRow("brightness -100") << kBrightness << -100 << rule([](int) { return 0; });
    // An exponent of 0 maps every input to 255, input 0 included.
    QTest::newRow("gamma 0") << kGamma << 0 << rule([](int) { return 255; });
  }
  void WholeTables() {
    QFETCH(Kind, kind);
    QFETCH(int, position);
    QFETCH(QList<int>, expected);
    const ToneTable table = TableOf(kind, position);
    // QCOMPARE returns from the test at the first entry that differs.
    for (int i = 0; i < 256; ++i) QCOMPARE(int(table[std::size_t(i)]), expected[i]);
  }

  // Gamma is held to 0..5: a larger setting gives the table of 5, a negative one that of 0.
  void GammaIsLimited() {
    QVERIFY(GammaTable(7.0) == GammaTable(5.0));
    QVERIFY(GammaTable(-1.0) == GammaTable(0.0));
  }

  // Each operation maps red, green and blue through its table and makes the pixel opaque.
  void OperationsMapEveryChannelAndAlpha() {
    // Alpha 77 keeps the opaque-output check from passing trivially.
    const QImage ramp = Ramp(77);
    // Each operation works in place, so picture is reset before each one; QImage's implicit
    // sharing detaches on write and leaves ramp unchanged.
    QImage picture = ramp;
    Contrast(picture, 0.5);
    QVERIFY(MapsAsTable(picture, ramp, ContrastTable(0.5)));
    picture = ramp;
    Brightness(picture, -0.3);
    QVERIFY(MapsAsTable(picture, ramp, BrightnessTable(-0.3)));
    picture = ramp;
    Gamma(picture, 1.7);
    QVERIFY(MapsAsTable(picture, ramp, GammaTable(1.7)));
    // A picture of another format is worked on as 32-bit.
    QImage rgb = ramp.convertToFormat(QImage::Format_RGB888);
    Contrast(rgb, 0.5);
    QCOMPARE(rgb.format(), QImage::Format_ARGB32);
  }

  // The dialog's result at 0 / 0 / 1.00 is the picture itself, fully opaque; at other settings
  // it is the three operations one after the other, bytes rounded between the steps.
  void AdjustedPictureIsTheThreeStepsInOrder_data() {
    QTest::addColumn<int>("contrast");
    QTest::addColumn<int>("brightness");
    QTest::addColumn<int>("gamma");
    QTest::newRow("neutral") << 0 << 0 << 100;
    QTest::newRow("all three") << 35 << -12 << 180;
    QTest::newRow("flat then bright") << -100 << 40 << 50;
    // Gamma 0 comes last, so every channel ends at 255 whatever contrast and brightness produced.
    QTest::newRow("gamma 0 last") << 70 << 70 << 0;
  }
  void AdjustedPictureIsTheThreeStepsInOrder() {
    QFETCH(int, contrast);
    QFETCH(int, brightness);
    QFETCH(int, gamma);
    // Alpha 10 makes it visible whether the result was made opaque.
    const QImage base = Ramp(10);
    QImage stepwise = base;
    Contrast(stepwise, contrast / 100.0);
    Brightness(stepwise, brightness / 100.0);
    Gamma(stepwise, gamma / 100.0);
    // The braces must follow TonePositions' member order of contrast, brightness, gamma, with raw
    // track bar positions.
    const QImage adjusted = AdjustedPicture(base, {contrast, brightness, gamma});
    QCOMPARE(adjusted, stepwise);
    // Ramp pixel 7 is (7, 255 - 7, 7 / 2, 10).
    QCOMPARE(base.pixel(7, 0), qRgba(7, 248, 3, 10));  // the base is left alone
    if (contrast == 0 && brightness == 0 && gamma == 100) {
      QImage opaque = base;
      // ORing in 0xFF000000 sets alpha to 255 and leaves red, green and blue alone.
      for (int x = 0; x < 256; ++x) opaque.setPixel(x, 0, base.pixel(x, 0) | 0xFF000000u);
      QCOMPARE(adjusted, opaque);
    }
  }

  void AutoContrastOnAFullRangePictureChangesNothing() {
    // Every pixel is overwritten below, so the ramp supplies only the 256 x 1 ARGB32 frame.
    QImage picture = Ramp(90);  // red and green span 0..255, blue only 0..127
    for (int x = 0; x < 256; ++x)
      picture.setPixel(x, 0, qRgba(x, 255 - x, 255 - x, x % 2 ? 90 : 200));
    const QImage before = picture;
    AutoContrast(picture);
    QCOMPARE(picture, before);  // alpha included
  }

  void AutoContrastStretchesEachChannel() {
    // Red spans 10..200; green spans 0..255; blue has the single value 40.
    QImage picture(191, 2, QImage::Format_ARGB32);
    for (int x = 0; x < 191; ++x) {
      picture.setPixel(x, 0, qRgba(10 + x, 0, 40, 30));
      picture.setPixel(x, 1, qRgba(10 + x, 255, 40, 30));
    }
    AutoContrast(picture);
    const struct {
      int red, expected;
    } reds[] = {{10, 0}, {11, 1}, {105, 127}, {199, 254}, {200, 255}};
    for (const auto& r : reds) {
      const QRgb p = picture.pixel(r.red - 10, 0);
      QCOMPARE(qRed(p), r.expected);
    }
    QCOMPARE(qGreen(picture.pixel(5, 0)), 0);
    QCOMPARE(qGreen(picture.pixel(5, 1)), 255);
    // With minimum equal to maximum there is no range to stretch, and the channel must keep its
    // value.
    QCOMPARE(qBlue(picture.pixel(5, 0)), 40);  // no range: kept
    QCOMPARE(qAlpha(picture.pixel(5, 0)), 255);
  }

  void EmptyPicturesStayEmpty() {
    QImage none;
    // The in-place operations must accept a null picture and leave it null.
    AutoContrast(none);
    Contrast(none, 0.5);
    QVERIFY(none.isNull());
    // {} value-initialises all three positions to 0.
    QVERIFY(AdjustedPicture(QImage(), {}).isNull());
  }

  // --- The value boxes

  void BoxTexts_data() {
    QTest::addColumn<QString>("contrast");
    QTest::addColumn<QString>("brightness");
    QTest::addColumn<QString>("gamma");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("expectedContrast");
    QTest::addColumn<int>("expectedBrightness");
    QTest::addColumn<int>("expectedGamma");
    // The C locale reads only a point as the decimal separator.
    const QString c = QStringLiteral("C");
    // A text that does not parse as a whole gives 0, even "1x" with its leading digit.
    QTest::newRow("letters are 0") << "abc"
                                   << "1x"
                                   << "one" << c << 0 << 0 << 0;
    // A box holding only a space also counts as empty.
    QTest::newRow("empty boxes are 0") << ""
                                       << " "
                                       << "" << c << 0 << 0 << 0;
    QTest::newRow("gamma 2.5") << "0"
                               << "0"
                               << "2.5" << c << 0 << 0 << 250;
    QTest::newRow("gamma 7 is limited") << "0"
                                        << "0"
                                        << "7" << c << 0 << 0 << 500;
    QTest::newRow("negative gamma is 0") << "0"
                                         << "0"
                                         << "-1" << c << 0 << 0 << 0;
    QTest::newRow("30 and 40") << "30"
                               << "40"
                               << "1" << c << 30 << 40 << 100;
    // Contrast and brightness clip to -100..100, even for a number beyond int range; gamma 0.05
    // becomes position 5.
    QTest::newRow("limits") << "-150"
                            << "99999999999"
                            << "0.05" << c << -100 << 100 << 5;
    // Surrounding spaces and a leading plus sign are accepted.
    QTest::newRow("spaces around") << " -20 "
                                   << "+15"
                                   << " 1.5 " << c << -20 << 15 << 150;
    // Contrast accepts whole numbers only, so 2.5 gives 0 rather than 2 or 3.
    QTest::newRow("decimal contrast is not whole") << "2.5"
                                                   << "0"
                                                   << "1" << c << 0 << 0 << 100;
    // 0.125 gives 12.5 positions, which rounds half to even: 12.
    QTest::newRow("half to even") << "0"
                                  << "0"
                                  << "0.125" << c << 0 << 0 << 12;
    QTest::newRow("German comma") << "0"
                                  << "0"
                                  << "2,5"
                                  << "de_DE" << 0 << 0 << 250;
    // A point is still read as the decimal point under de_DE, giving 250 rather than 25.
    QTest::newRow("German with a point") << "0"
                                         << "0"
                                         << "2.5"
                                         << "de_DE" << 0 << 0 << 250;
  }
  void BoxTexts() {
    QFETCH(QString, contrast);
    QFETCH(QString, brightness);
    QFETCH(QString, gamma);
    QFETCH(QString, locale);
    QFETCH(int, expectedContrast);
    QFETCH(int, expectedBrightness);
    QFETCH(int, expectedGamma);
    // The locale is built from its name, "C" or "de_DE".
    const TonePositions p = PositionsFromTexts(contrast, brightness, gamma, QLocale(locale));
    QCOMPARE(p.Contrast, expectedContrast);
    QCOMPARE(p.Brightness, expectedBrightness);
    QCOMPARE(p.Gamma, expectedGamma);
  }

  void GammaBoxShowsTheShortestDecimal() {
    const QLocale c = QLocale::c();
    // The position is divided by 100 and printed without trailing zeros: 150 becomes "1.5" and 500
    // becomes "5".
    QCOMPARE(GammaText(100, c), QStringLiteral("1"));
    QCOMPARE(GammaText(150, c), QStringLiteral("1.5"));
    QCOMPARE(GammaText(5, c), QStringLiteral("0.05"));
    QCOMPARE(GammaText(0, c), QStringLiteral("0"));
    QCOMPARE(GammaText(500, c), QStringLiteral("5"));
    QCOMPARE(GammaText(123, QLocale(QStringLiteral("de_DE"))), QStringLiteral("1,23"));
    // WholeNumberText takes no locale.
    QCOMPARE(WholeNumberText(-35), QStringLiteral("-35"));
  }
};

// Runs under QCoreApplication, which is enough for QImage; the .moc include is needed because the
// Q_OBJECT class is declared in this file.
QTEST_GUILESS_MAIN(TestToneAdjust)
#include "tst_ToneAdjust.moc"
