// Resize geometry: the Fill size arithmetic in extended precision, Cut's canvas alignment,
// ChangeDpi's rounding, and the field coupling and presets of the Resize page.

#include <QtTest>

#include "common/TestSupport.h"
#include "imaging/Resample.h"
#include "transforms/ResizeCoupling.h"
#include "transforms/ResizeGeometry.h"

namespace {

// A picture whose every pixel tells where it came from: blue = x, green = y, red = 77.
QImage MakeCoordinatePicture(int width, int height) {
  // Format_BGR888 stores three bytes per pixel in blue, green, red order, which p[0], p[1] and
  // p[2] write. Coordinates above 255 wrap in uchar, so the checks are exact only for pictures
  // under 256 pixels on a side, as every picture built from this helper here is.
  QImage image(width, height, QImage::Format_BGR888);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uchar* p = image.scanLine(y) + 3 * x;
      p[0] = uchar(x), p[1] = uchar(y), p[2] = 77;
    }
  return image;
}

}  // namespace

class TestResizeGeometry : public QObject {
  Q_OBJECT

 private slots:
  // The type column selects which side binds: 0 takes both box sides, 1 the height, 2 the width,
  // and 3 fits inside the box turned to the picture's orientation. 4 and 5 are the box types
  // below. The other side follows in proportion and is truncated.
  void FillSize_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<int>("type");
    QTest::addColumn<QSize>("expected");
    // 640 / 600 rounded to a 64-bit significand lies just above 16/15, so 480 divided by it
    // truncates to 449; 53-bit doubles would give 450.
    QTest::newRow("width 600 of 640x480")
        << QSize(640, 480) << QSize(600, 480) << 2 << QSize(600, 449);
    QTest::newRow("width 640 of 2592x1944")
        << QSize(2592, 1944) << QSize(640, 480) << 2 << QSize(640, 479);
    QTest::newRow("width 800 of 1920x1080")
        << QSize(1920, 1080) << QSize(800, 600) << 2 << QSize(800, 449);
    // The same truncation applies with the height fixed: 1024 divided by 768/720 comes out at 959,
    // not 960.
    QTest::newRow("height 720 of 1024x768")
        << QSize(1024, 768) << QSize(640, 720) << 1 << QSize(959, 720);
    QTest::newRow("exact quotients")
        << QSize(4000, 3000) << QSize(1024, 9) << 2 << QSize(1024, 768);
    QTest::newRow("both, proportions change")
        << QSize(4000, 3000) << QSize(300, 700) << 0 << QSize(300, 700);
    // The portrait picture turns the 640x480 box into 480x640. The height binds, and 1944 divided
    // by 2592/640 truncates to 479.
    QTest::newRow("box turns to a portrait")
        << QSize(1944, 2592) << QSize(640, 480) << 3 << QSize(479, 640);
    QTest::newRow("box fits exactly") << QSize(800, 600) << QSize(640, 480) << 3 << QSize(640, 480);
    QTest::newRow("height is the tighter bound")
        << QSize(640, 480) << QSize(600, 450) << 3 << QSize(599, 450);
    // A square picture or a square box keeps the box as given. Here the smaller side, 200, binds;
    // with the square box, 200*400/300 = 266.67 truncates to 266.
    QTest::newRow("square picture, no swap")
        << QSize(500, 500) << QSize(300, 200) << 3 << QSize(200, 200);
    QTest::newRow("square box, no swap")
        << QSize(300, 200) << QSize(400, 400) << 3 << QSize(400, 266);
    // The landscape picture turns the 100x600 box into 600x100, so 100 binds the height and the
    // width becomes 150.
    QTest::newRow("landscape picture, portrait box")
        << QSize(300, 200) << QSize(100, 600) << 3 << QSize(150, 100);
    QTest::newRow("smaller picture is enlarged")
        << QSize(32, 24) << QSize(640, 480) << 3 << QSize(640, 480);
    // 5*100/10000 truncates to 0, so that side keeps its original length instead of collapsing.
    QTest::newRow("computed 0 keeps the height")
        << QSize(10000, 5) << QSize(100, 100) << 2 << QSize(100, 5);
    QTest::newRow("computed 0 keeps the width")
        << QSize(5, 10000) << QSize(100, 100) << 1 << QSize(5, 100);
    QTest::newRow("unknown type acts as 3")
        << QSize(800, 600) << QSize(320, 320) << 7 << QSize(320, 240);
    // The two box types: the size the whole picture is scaled to before the cut or the pad.
    QTest::newRow("fill and crop covers the box")
        << QSize(640, 480) << QSize(256, 256) << 4 << QSize(341, 256);
    QTest::newRow("fill and crop never enlarges")
        << QSize(100, 50) << QSize(256, 256) << 4 << QSize(100, 50);
    // The 400x300 box is not turned for the portrait picture. The height 300 binds, and the width
    // is 480*300/640 = 225.
    QTest::newRow("fit and pad fits inside, the box not turned")
        << QSize(480, 640) << QSize(400, 300) << 5 << QSize(225, 300);
    QTest::newRow("fit and pad never enlarges")
        << QSize(100, 50) << QSize(256, 256) << 5 << QSize(100, 50);
  }

  void FillSize() {
    QFETCH(QSize, picture);
    QFETCH(QSize, box);
    QFETCH(int, type);
    QFETCH(QSize, expected);
    // FillSize only computes the size; FillToSize below applies it to a picture.
    QCOMPARE(::FillSize(picture.width(), picture.height(), box.width(), box.height(), type),
             expected);
  }

  void FillToSize_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("width 600 of 640x480")
        << QSize(640, 480) << QSize(600, 100) << 2 << true << QSize(600, 449);
    QTest::newRow("extreme shape")
        << QSize(10000, 5) << QSize(100, 100) << 2 << true << QSize(100, 5);
    // Type -1 acts as 3: the 64x40 box turns to 40x64, the width binds at 40, and 640*40/480 =
    // 53.33 truncates to 53.
    QTest::newRow("no type selected acts as 3")
        << QSize(480, 640) << QSize(64, 40) << -1 << true << QSize(40, 53);
    // When FillToSize returns false, the picture keeps its size, as the expected column shows.
    QTest::newRow("width below 2") << QSize(40, 30) << QSize(1, 100) << 0 << false << QSize(40, 30);
    QTest::newRow("height below 2")
        << QSize(40, 30) << QSize(100, 0) << 0 << false << QSize(40, 30);
    // The width would be 30000*9999/2, far beyond any image size, so the call refuses and leaves
    // the picture as it was.
    QTest::newRow("result beyond the limits")
        << QSize(30000, 2) << QSize(9999, 9999) << 1 << false << QSize(30000, 2);
  }

  void FillToSize() {
    QFETCH(QSize, picture);
    QFETCH(QSize, box);
    QFETCH(int, type);
    QFETCH(bool, result);
    QFETCH(QSize, expected);
    Picture p;
    p.Image = MakeTestPicture(picture.width(), picture.height());
    QCOMPARE(::FillToSize(p, box.width(), box.height(), type, ResampleFilter::Lanczos3), result);
    QCOMPARE(p.Image.size(), expected);
  }

  // No filter selected resamples as "Nearest(recommend)"; the alpha plane follows.
  void FillDefaultsToNearestAndKeepsAlpha() {
    Picture p;
    p.Image = MakeTestPicture(90, 60);
    p.Alpha = QImage(90, 60, QImage::Format_Grayscale8);
    p.Alpha.fill(100);
    // -1 as the filter argument means no filter is selected.
    QVERIFY(::FillToSize(p, 30, 30, 2, -1));
    QCOMPARE(p.Image.size(), QSize(30, 20));
    QCOMPARE(p.Alpha.size(), QSize(30, 20));
    // A zero channel difference from a direct Nearest resample to 30x20 shows the same filter was
    // used. The alpha plane is checked only for size.
    QCOMPARE(MaxChannelDifference(
                 p.Image, ResampleImage(MakeTestPicture(90, 60), 30, 20, ResampleFilter::Nearest)),
             0);
  }

  // Align 0, 1 and 2 mean left, centre and right, and valign 0, 1 and 2 mean top, middle and
  // bottom. -1 counts as 0.
  void CutToSize_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<int>("align");
    QTest::addColumn<int>("valign");
    QTest::addColumn<QPoint>("offset");  // where the old pixel (0, 0) lands
    auto row = [](const char* name, QSize picture, QSize canvas, int align, int valign, QPoint at) {
      QTest::newRow(name) << picture << canvas << align << valign << at;
    };
    // Centre offsets are half the size change, truncated toward zero: -1 and +1 give 0, +3 gives
    // 1, and -3 gives -1.
    row("centre drops the odd last column", {101, 50}, {100, 50}, 1, 0, {0, 0});
    row("centre pads the odd column on the right", {99, 50}, {100, 50}, 1, 0, {0, 0});
    row("centre grows by 3", {97, 50}, {100, 50}, 1, 0, {1, 0});
    row("centre shrinks by 3", {103, 50}, {100, 50}, 1, 0, {-1, 0});
    // The same rule holds vertically: +5 gives 2 and -5 gives -2.
    row("middle grows by 5", {20, 40}, {20, 45}, 0, 1, {0, 2});
    row("middle shrinks by 5", {20, 45}, {20, 40}, 0, 1, {0, -2});
    row("left and top grow", {30, 20}, {50, 35}, 0, 0, {0, 0});
    row("left and top shrink", {50, 35}, {30, 20}, 0, 0, {0, 0});
    // Right and bottom put the whole change before the picture: 50-30 = 20 and 35-20 = 15.
    row("right and bottom grow", {30, 20}, {50, 35}, 2, 2, {20, 15});
    row("right and bottom shrink", {50, 35}, {30, 20}, 2, 2, {-20, -15});
    // Each axis follows its own alignment: the width grows by 11 and is centred at 5, while the
    // height shrinks by 15 against the bottom.
    row("width grows while height shrinks", {30, 40}, {41, 25}, 1, 2, {5, -15});
    row("nothing selected counts as left and top", {30, 20}, {50, 35}, -1, -1, {0, 0});
    row("same size", {30, 20}, {30, 20}, 1, 1, {0, 0});
  }

  // Every canvas pixel is either the old pixel that the offset brings there or opaque white.
  void CutToSize() {
    QFETCH(QSize, picture);
    QFETCH(QSize, canvas);
    QFETCH(int, align);
    QFETCH(int, valign);
    QFETCH(QPoint, offset);
    Picture p;
    p.Image = MakeCoordinatePicture(picture.width(), picture.height());
    // Alpha 40 tells old pixels from the added ones, which must come out at 255.
    p.Alpha = QImage(picture, QImage::Format_Grayscale8);
    p.Alpha.fill(40);
    QVERIFY(::CutToSize(p, canvas.width(), canvas.height(), align, valign));
    QCOMPARE(p.Image.size(), canvas);
    QCOMPARE(p.Image.format(), QImage::Format_BGR888);
    QCOMPARE(p.Alpha.size(), canvas);
    for (int y = 0; y < canvas.height(); ++y)
      for (int x = 0; x < canvas.width(); ++x) {
        const int sx = x - offset.x();
        const int sy = y - offset.y();
        // sx and sy are the source coordinates that the offset maps canvas pixel (x, y) from.
        const bool inside = sx >= 0 && sy >= 0 && sx < picture.width() && sy < picture.height();
        const uchar* px = p.Image.constScanLine(y) + 3 * x;
        const uchar alpha = p.Alpha.constScanLine(y)[x];
        if (inside) {
          // Coordinates fit in a byte here, so blue and green equal the source x and y exactly.
          QVERIFY2(px[0] == sx && px[1] == sy && px[2] == 77 && alpha == 40,
                   qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
        } else {
          QVERIFY2(px[0] == 255 && px[1] == 255 && px[2] == 255 && alpha == 255,
                   qPrintable(QStringLiteral("new pixel %1,%2").arg(x).arg(y)));
        }
      }
  }

  void CutRefusesTinyTargets_data() {
    QTest::addColumn<QSize>("canvas");
    QTest::newRow("width 1") << QSize(1, 50);
    QTest::newRow("height 0") << QSize(50, 0);
    QTest::newRow("negative") << QSize(-3, -3);
    QTest::newRow("beyond the limits") << QSize(40000, 40000);
  }

  void CutRefusesTinyTargets() {
    QFETCH(QSize, canvas);
    Picture p;
    p.Image = MakeCoordinatePicture(20, 10);
    // A refused cut must leave the picture untouched: the same size and no alpha plane added.
    QVERIFY(!::CutToSize(p, canvas.width(), canvas.height(), 1, 1));
    QCOMPARE(p.Image.size(), QSize(20, 10));
    QVERIFY(!p.HasAlpha());
  }

  void ChangeDpi_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("dpiX");
    QTest::addColumn<int>("dpiY");
    QTest::addColumn<int>("newDpi");
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<int>("expectedDpiX");
    QTest::addColumn<int>("expectedDpiY");
    // The new height is 720*300/72 = 3000. The width follows that height, 100*3000/720 = 416.67
    // truncated to 416, and both resolutions become 300.
    QTest::newRow("72 to 300 dpi")
        << QSize(100, 720) << 72 << 72 << 300 << QSize(416, 3000) << 300 << 300;
    // 480*72/300 = 115.2 gives 115. The width, 640*115/480 = 153.33, truncates to 153, whereas
    // scaling 640 directly (153.6) would round to 154.
    QTest::newRow("300 to 72 dpi")
        << QSize(640, 480) << 300 << 300 << 72 << QSize(153, 115) << 72 << 72;
    // 5*2/4 = 2.5 rounds to even 2, and 7*2/4 = 3.5 rounds to 4. The widths, 10*2/5 = 4 and 10*4/7
    // = 5.71, truncate.
    QTest::newRow("height tie rounds down to even")
        << QSize(10, 5) << 4 << 4 << 2 << QSize(4, 2) << 2 << 2;
    QTest::newRow("height tie rounds up to even")
        << QSize(10, 7) << 4 << 4 << 2 << QSize(5, 4) << 2 << 2;
    // The new dpi replaces the vertical resolution, and the horizontal one scales by the same
    // factor. 150*75/100 = 112.5 rounds to even 112, and 300*5/200 = 7.5 rounds to 8.
    QTest::newRow("unequal resolutions, dpiX tie to even")
        << QSize(300, 200) << 150 << 100 << 75 << QSize(225, 150) << 112 << 75;
    QTest::newRow("unequal resolutions, dpiX tie up")
        << QSize(300, 200) << 300 << 200 << 5 << QSize(7, 5) << 8 << 5;
    QTest::newRow("same resolution")
        << QSize(64, 48) << 96 << 96 << 96 << QSize(64, 48) << 96 << 96;
    // A zero resolution on either axis leaves the picture and both resolutions as they were.
    QTest::newRow("unknown vertical resolution")
        << QSize(64, 48) << 96 << 0 << 300 << QSize(64, 48) << 96 << 0;
    QTest::newRow("unknown horizontal resolution")
        << QSize(64, 48) << 0 << 96 << 300 << QSize(64, 48) << 0 << 96;
    // 1*2/300 would round to 0, but the height stays 1, the width follows at 2, and the
    // resolutions still change to 2.
    QTest::newRow("height never reaches 0")
        << QSize(2, 1) << 300 << 300 << 2 << QSize(2, 1) << 2 << 2;
  }

  // The picture is resampled with the Triangle filter to the rounded new height and the width
  // in proportion; the resolution follows.
  void ChangeDpi() {
    QFETCH(QSize, picture);
    QFETCH(int, dpiX);
    QFETCH(int, dpiY);
    QFETCH(int, newDpi);
    QFETCH(QSize, expected);
    QFETCH(int, expectedDpiX);
    QFETCH(int, expectedDpiY);
    Picture p;
    const QImage original = MakeTestPicture(picture.width(), picture.height());
    p.Image = original;
    p.Params.DpiX = dpiX;
    p.Params.DpiY = dpiY;
    ::ChangeDpi(p, newDpi);
    QCOMPARE(p.Image.size(), expected);
    QCOMPARE(p.Params.DpiX, expectedDpiX);
    QCOMPARE(p.Params.DpiY, expectedDpiY);
    // A zero difference from a direct Triangle resample to the expected size shows the filter and
    // the target match.
    QCOMPARE(
        MaxChannelDifference(p.Image, ResampleImage(original, expected.width(), expected.height(),
                                                    ResampleFilter::Triangle)),
        0);
  }

  void Coupling_data() {
    QTest::addColumn<bool>("fromWidth");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("coupled");
    QTest::addColumn<int>("field");
    // CoupledHeight scales by 480/640 and CoupledWidth by 640/480, rounding halves to even.
    QTest::newRow("width 6: 4.5 rounds to even") << true << 6 << 4 << 4;
    QTest::newRow("width 10: 7.5 rounds to even") << true << 10 << 8 << 8;
    QTest::newRow("width 2: 1.5 rounds to even") << true << 2 << 2 << 2;
    QTest::newRow("width 640") << true << 640 << 480 << 480;
    // 3*640/480 = 4 exactly.
    QTest::newRow("height 3") << false << 3 << 4 << 4;
    QTest::newRow("height 480") << false << 480 << 640 << 640;
    // 9999*640/480 = 13332. ClampToSizeField brings it down to 9999 and leaves the other rows'
    // values unchanged.
    QTest::newRow("height 9999 asks too much") << false << 9999 << 13332 << 9999;
  }

  void Coupling() {
    QFETCH(bool, fromWidth);
    QFETCH(int, value);
    QFETCH(int, coupled);
    QFETCH(int, field);
    const int got = fromWidth ? CoupledHeight(value) : CoupledWidth(value);
    QCOMPARE(got, coupled);
    QCOMPARE(ClampToSizeField(got), field);
    // Unset references (0) mean 640 and 480.
    QCOMPARE(fromWidth ? CoupledHeight(value, 0, 0) : CoupledWidth(value, 0, 0), coupled);
  }

  void Presets_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("Avatar") << 1 << QSize(100, 75);
    QTest::newRow("Thumbnail") << 2 << QSize(160, 120);
    QTest::newRow("Website/Email") << 3 << QSize(320, 240);
    QTest::newRow("Message Board") << 4 << QSize(640, 480);
    QTest::newRow("15 inch screen") << 5 << QSize(800, 600);
    QTest::newRow("17 inch screen") << 6 << QSize(1024, 768);
    // Numbers outside 1 to 6 give an invalid, empty QSize.
    QTest::newRow("no such preset 0") << 0 << QSize();
    QTest::newRow("no such preset 7") << 7 << QSize();
  }

  void Presets() {
    QFETCH(int, number);
    QFETCH(QSize, expected);
    QCOMPARE(SizePreset(number), expected);
  }
};

QTEST_GUILESS_MAIN(TestResizeGeometry)
#include "tst_ResizeGeometry.moc"
