// The previews' picture view on a screen of two device pixels per pixel: display properties,
// zoom, scrolling by dragging, transparency over white, and pixels drawn sharp.
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QtTest>

#include "viewing/DisplayImage.h"
#include "viewing/ui/PictureView.h"

namespace {

constexpr double kDpr = 2;

// A w x h picture of 2 x 2 blocks alternating red and blue, so that any blending shows.
Picture Checker(int w, int h) {
  Picture p;
  p.Image = QImage(w, h, QImage::Format_BGR888);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p.Image.setPixelColor(x, y, ((x / 2 + y / 2) % 2) ? Qt::red : Qt::blue);
  return p;
}

// The largest difference of one channel between two pictures of the same size.
int MaxDifference(const QImage& a, const QImage& b) {
  int most = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
      most = std::max({most, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                       std::abs(p.blue() - q.blue())});
    }
  return most;
}

// The view as the screen shows it, in device pixels.
QImage Grab(TPictureView& view) {
  QImage shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
  shot.setDevicePixelRatio(1);
  return shot;
}

}  // namespace

class TestPictureView : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QCOMPARE(qApp->devicePixelRatio(), kDpr); }

  // Which size each display property gives a picture smaller and one larger than the view
  // (400 x 300 pixels: 800 x 600 device pixels).
  void DisplayPropertiesSizeThePicture_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("mode");      // 0 none, 1 fit, 2 stretch, 3 shrink
    QTest::addColumn<QSizeF>("shown");  // logical pixels
    QTest::newRow("small, shrink: as it is") << QSize(100, 60) << 3 << QSizeF(50, 30);
    QTest::newRow("small, stretch: fills") << QSize(100, 60) << 2 << QSizeF(400, 240);
    QTest::newRow("small, fit: fills") << QSize(100, 60) << 1 << QSizeF(400, 240);
    QTest::newRow("small, none") << QSize(100, 60) << 0 << QSizeF(50, 30);
    QTest::newRow("large, shrink: fits") << QSize(1600, 600) << 3 << QSizeF(400, 150);
    QTest::newRow("large, stretch: as it is") << QSize(1600, 600) << 2 << QSizeF(800, 300);
    QTest::newRow("large, fit: fits") << QSize(1600, 600) << 1 << QSizeF(400, 150);
  }
  void DisplayPropertiesSizeThePicture() {
    QFETCH(QSize, picture);
    QFETCH(int, mode);
    QFETCH(QSizeF, shown);
    TPictureView view;
    view.resize(400, 300);
    view.SetAutoFit(mode == 1);
    view.SetAutoStretch(mode == 2);
    view.SetAutoShrink(mode == 3);
    view.SetPicture(Checker(picture.width(), picture.height()));
    const QRectF rect = view.PictureRect();
    QCOMPARE(rect.size(), shown);
    // Centred where it is smaller than the view, at the left and top where it is larger.
    const double x = shown.width() <= 400 ? std::round((400 - shown.width())) / 2 : 0;
    const double y = shown.height() <= 300 ? std::round((300 - shown.height())) / 2 : 0;
    QCOMPARE(rect.topLeft(), QPointF(x, y));
    QCOMPARE(view.Scrollable(), shown.width() > 400 || shown.height() > 300);
  }

  // At 100 one picture pixel is one device pixel, enlarged pixels are whole blocks of one
  // colour, and transparency shows the white beneath.
  void PixelsAreDrawnSharp() {
    TPictureView view;
    view.resize(200, 150);
    view.SetAutoShrink(false);
    Picture p = Checker(40, 30);
    p.Alpha = QImage(40, 30, QImage::Format_Grayscale8);
    p.Alpha.fill(255);
    for (int y = 0; y < 30; ++y) p.Alpha.scanLine(y)[0] = 0;  // the first column transparent
    view.SetPicture(p);
    QImage shot = Grab(view);
    QCOMPARE(shot.size(), QSize(400, 300));
    const QPoint origin((400 - 40) / 2, (300 - 30) / 2);
    for (int y = 0; y < 30; ++y)
      for (int x = 1; x < 40; ++x)
        QCOMPARE(shot.pixelColor(origin + QPoint(x, y)), p.Image.pixelColor(x, y));
    QCOMPARE(shot.pixelColor(origin), QColor(Qt::white));
    QCOMPARE(shot.pixelColor(origin - QPoint(1, 1)), QColor(Qt::white));

    view.SetZoom(500);  // every pixel a 5 x 5 block of its own colour
    shot = Grab(view);
    const QPoint big((400 - 200) / 2, (300 - 150) / 2);
    for (int y = 0; y < 150; ++y)
      for (int x = 5; x < 200; ++x)
        QCOMPARE(shot.pixelColor(big + QPoint(x, y)), p.Image.pixelColor(x / 5, y / 5));
  }

  // Dragging scrolls a picture larger than the view, as far as its edges; a picture that fits
  // does not move.
  void DraggingScrolls() {
    TPictureView view;
    view.resize(200, 100);
    view.SetAutoShrink(false);
    view.SetPicture(Checker(1000, 500));  // 500 x 250 logical pixels
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.PictureRect().topLeft(), QPointF(0, 0));
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(150, 80));
    QTest::mouseMove(&view, QPoint(100, 50));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(100, 50));
    QCOMPARE(view.PictureRect().topLeft(), QPointF(-50, -30));
    view.ScrollBy(QPointF(10000, 10000));  // device pixels
    QCOMPARE(view.PictureRect().topLeft(), QPointF(-300, -150));
    // Zooming keeps the point at the centre; going back to the fitted size recentres.
    view.SetAutoShrink(true);
    QCOMPARE(view.PictureRect(), QRectF(0, 0, 200, 100));
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(150, 80));
    QTest::mouseMove(&view, QPoint(10, 10));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(view.PictureRect(), QRectF(0, 0, 200, 100));
  }

  // Zoom keeps the picture's point at the view's centre where it was.
  void ZoomKeepsTheCentre() {
    TPictureView view;
    view.resize(100, 100);
    view.SetAutoShrink(false);
    view.SetPicture(Checker(400, 400));  // 200 x 200 logical
    view.ScrollBy(QPointF(100, 40));     // device pixels: the centre shows picture (200, 140)
    view.SetZoom(200);
    // The point (200, 140) is now at 400, 280 device pixels from the picture's corner, in the
    // centre (100, 100) of the view.
    QCOMPARE(view.PictureRect().topLeft() * kDpr, QPointF(-300, -180));
  }

  // A copy handed over with the size of the picture it stands for is laid out as that picture,
  // fitted or at 100, its pixels drawn enlarged; a size it is no whole reduction of is ignored.
  void ACopyIsLaidOutAsTheWholePicture() {
    TPictureView view;
    view.resize(400, 300);
    const Picture copy = Checker(400, 150);
    view.SetPicture(copy, {}, QSize(1600, 600));
    QCOMPARE(view.WholeSize(), QSize(1600, 600));
    QCOMPARE(view.PictureRect(), QRectF(0, 75, 400, 150));  // fitted, as the whole would be
    view.SetAutoShrink(false);  // 100: the whole picture's 1600 x 600 device pixels
    QCOMPARE(view.PictureRect().size(), QSizeF(800, 300));
    const QImage shot = Grab(view);  // every pixel of the copy a 4 x 4 block
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x)
        QCOMPARE(shot.pixelColor(x, y), copy.Image.pixelColor(x / 4, y / 4));
    view.SetPicture(copy, {}, QSize(1601, 900));
    QCOMPARE(view.WholeSize(), QSize(400, 150));
  }

  // A picture of 16 megapixels or more is drawn piece by piece from its own pixels, with no
  // 32-bit copy of it held: at 100 and above exactly what a whole display draws, fitted about
  // the same (it is reduced by block means before the smoothing).
  void LargePicturesAreDrawnInPieces() {
    Picture big;
    big.Image = QImage(4096, 4096, QImage::Format_BGR888);
    for (int y = 0; y < 4096; ++y) {
      uchar* line = big.Image.scanLine(y);
      for (int x = 0; x < 4096 * 3; ++x) line[x] = uchar(x / 96 + y / 64 + (x % 3) * 30);
    }
    big.Alpha = QImage(4096, 4096, QImage::Format_Grayscale8);
    big.Alpha.fill(255);
    for (int y = 0; y < 4096; ++y) big.Alpha.scanLine(y)[y % 4096] = 40;
    QVERIFY(DrawnInPieces(big));
    for (const bool fit : {false, true}) {
      TPictureView pieces, whole;
      pieces.SetPicture(big);
      whole.SetPicture(big, DisplayImage(big));
      for (TPictureView* view : {&pieces, &whole}) {
        view->resize(300, 200);
        view->SetAutoShrink(fit);
        view->SetZoom(fit ? 100 : 300);
        view->ScrollBy(QPointF(1234, 2345));
      }
      QCOMPARE(pieces.PictureRect(), whole.PictureRect());
      const QImage a = Grab(pieces), b = Grab(whole);
      if (fit)
        QVERIFY(MaxDifference(a, b) <= 12);
      else
        QCOMPARE(a, b);
    }
  }

  // "no picture" below 2 pixels both ways; double-click and the menu.
  void PictureDoubleClickAndMenu() {
    TPictureView view;
    QVERIFY(!view.HasPicture());
    view.SetPicture(Checker(1, 1));
    QVERIFY(!view.HasPicture());
    view.SetPicture(Checker(2, 1));
    QVERIFY(view.HasPicture());
    view.resize(100, 100);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy doubled(&view, &TPictureView::DoubleClicked);
    QTest::mouseDClick(&view, Qt::LeftButton, {}, QPoint(50, 50));
    QCOMPARE(doubled.count(), 1);
    QMenu menu;
    QAction* item = menu.addAction("Fit");
    view.ContextMenu = &menu;
    QTimer::singleShot(0, [&] {
      QVERIFY(menu.isVisible());
      menu.close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(50, 50),
                            view.mapToGlobal(QPoint(50, 50)));
    QApplication::sendEvent(&view, &event);
    Q_UNUSED(item);
  }
};

int main(int argc, char** argv) {
  // A high-density screen: every logical pixel is two device pixels each way.
  qputenv("QT_SCALE_FACTOR", "2");
  QApplication app(argc, argv);
  TestPictureView test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_PictureView.moc"
