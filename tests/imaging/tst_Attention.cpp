// The automatic focus of a fill and crop: a detailed, skin-toned or saturated object on a flat,
// noisy or graded background stays inside the window chosen; a picture without one gets the
// middle window; and on real photos the choice agrees with libvips' smart crop (attention)
// within the tolerance stated in AgreesWithVipsSmartcrop.

#include <QDir>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtTest>
#include <algorithm>

#include "common/TestSupport.h"
#include "imaging/Attention.h"
#include "imaging/PictureIO.h"

namespace {

enum class Background { Flat, Noisy, Sky };
enum class Object { Texture, Skin, RedDisk };

QImage MakeBackground(Background kind, int width, int height) {
  QImage image(width, height, QImage::Format_BGR888);
  QRandomGenerator random(7);
  for (int y = 0; y < height; ++y) {
    uchar* p = image.scanLine(y);
    for (int x = 0; x < width; ++x) {
      int r = 128, g = 128, b = 128;
      if (kind == Background::Noisy) {
        // Grain of one pixel, strong: it must average away on the reduced copy.
        const int n = int(random.bounded(81)) - 40;
        r = g = b = 128 + n;
      } else if (kind == Background::Sky) {
        r = 90 + 80 * y / height, g = 140 + 60 * y / height, b = 230;
      }
      p[3 * x] = uchar(b), p[3 * x + 1] = uchar(g), p[3 * x + 2] = uchar(r);
    }
  }
  return image;
}

// Draws the object into rect.
void DrawObject(QImage& image, Object kind, const QRect& rect) {
  const int block = std::max(6, rect.width() / 6);
  const QPointF centre = QRectF(rect).center();
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    uchar* p = image.scanLine(y);
    for (int x = rect.left(); x <= rect.right(); ++x) {
      uchar* px = p + 3 * x;
      const double dx = (x - centre.x()) / (rect.width() / 2.0);
      const double dy = (y - centre.y()) / (rect.height() / 2.0);
      const bool inside = dx * dx + dy * dy <= 1;
      switch (kind) {
        case Object::Texture: {
          // Blocks of black and white large enough to outlast the reduction: detail.
          const quint32 seed = quint32((x - rect.left()) / block * 131 + (y - rect.top()) / block);
          const uchar v = (QRandomGenerator(seed).generate() & 1) ? 240 : 15;
          px[0] = px[1] = px[2] = v;
          break;
        }
        case Object::Skin:
          // A smooth face-coloured ellipse: no detail, a skin tone.
          if (inside) px[0] = 140, px[1] = 172, px[2] = 224;
          break;
        case Object::RedDisk:
          if (inside) px[0] = 30, px[1] = 30, px[2] = 220;
          break;
      }
    }
  }
}

// The share of a window of window pixels that two of its places, starting at a and b, have in
// common.
double Overlap(int a, int b, int window) { return 1.0 - double(std::abs(a - b)) / window; }

}  // namespace

class TestAttention : public QObject {
  Q_OBJECT

 private slots:
  void ObjectStaysInTheWindow_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QRect>("object");
    QTest::addColumn<int>("background");
    QTest::addColumn<int>("kind");
    const struct {
      const char* Name;
      QSize Picture;
      QSize Window;
      QRect Object;
    } places[] = {
        {"left of a landscape", {600, 300}, {300, 300}, {20, 110, 80, 80}},
        {"right of a landscape", {600, 300}, {300, 300}, {500, 40, 80, 80}},
        {"left of the middle", {600, 300}, {300, 300}, {180, 120, 70, 70}},
        {"top of a portrait", {300, 640}, {300, 300}, {100, 10, 90, 90}},
        {"bottom of a portrait", {300, 640}, {300, 300}, {150, 540, 90, 90}},
        {"16:9 window of a square", {500, 500}, {500, 281}, {200, 400, 80, 80}},
        {"wide strip", {1200, 150}, {150, 150}, {900, 30, 60, 60}},
    };
    const struct {
      const char* Name;
      Background Kind;
    } backgrounds[] = {
        {"flat", Background::Flat}, {"noisy", Background::Noisy}, {"sky", Background::Sky}};
    const struct {
      const char* Name;
      Object Kind;
    } objects[] = {{"texture", Object::Texture}, {"skin", Object::Skin}, {"red", Object::RedDisk}};
    for (const auto& place : places)
      for (const auto& background : backgrounds)
        for (const auto& object : objects)
          QTest::addRow("%s, %s, %s", object.Name, place.Name, background.Name)
              << place.Picture << place.Window << place.Object << int(background.Kind)
              << int(object.Kind);
  }

  void ObjectStaysInTheWindow() {
    QFETCH(QSize, picture);
    QFETCH(QSize, window);
    QFETCH(QRect, object);
    QFETCH(int, background);
    QFETCH(int, kind);
    QImage image = MakeBackground(Background(background), picture.width(), picture.height());
    DrawObject(image, Object(kind), object);
    const QPoint corner = AttentionWindow(image, window);
    const QRect chosen(corner, window);
    QVERIFY2(QRect(QPoint(0, 0), picture).contains(chosen),
             qPrintable(QString("%1,%2").arg(corner.x()).arg(corner.y())));
    QVERIFY2(chosen.contains(object),
             qPrintable(QStringLiteral("window at %1,%2 leaves the object at %3,%4 out")
                            .arg(corner.x())
                            .arg(corner.y())
                            .arg(object.x())
                            .arg(object.y())));
  }

  // Nothing to see, or the same everywhere: the middle window, as a centred crop would take.
  void EvenPictureGetsTheMiddle_data() {
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("white") << SolidPicture(400, 200, Qt::white).Image << QSize(200, 200)
                           << QPoint(100, 0);
    QTest::newRow("saturated red")
        << SolidPicture(200, 401, Qt::red).Image << QSize(200, 200) << QPoint(0, 100);
    QTest::newRow("grey")
        << QImage(SolidPicture(90, 30, Qt::gray).Image).convertToFormat(QImage::Format_Grayscale8)
        << QSize(30, 30) << QPoint(30, 0);
    QTest::newRow("window of the whole picture")
        << MakeTestPicture(120, 80) << QSize(120, 80) << QPoint(0, 0);
    QTest::newRow("window larger than the picture")
        << MakeTestPicture(120, 80) << QSize(200, 200) << QPoint(0, 0);
    QTest::newRow("empty window") << MakeTestPicture(120, 80) << QSize(0, 0) << QPoint(0, 0);
    QTest::newRow("one pixel") << SolidPicture(1, 1, Qt::blue).Image << QSize(1, 1) << QPoint(0, 0);
  }

  void EvenPictureGetsTheMiddle() {
    QFETCH(QImage, image);
    QFETCH(QSize, window);
    QFETCH(QPoint, expected);
    QCOMPARE(AttentionWindow(image, window), expected);
  }

  void NullPicture() {
    QCOMPARE(AttentionWindow(QImage(), QSize(10, 10)), QPoint(0, 0));
    QSize size;
    int factor = 0;
    QVERIFY(AttentionMap(QImage(), &size, &factor).empty());
  }

  // The reduced copy keeps the cost flat: a 6000-pixel side is measured on about 64.
  void MapIsReduced() {
    QSize size;
    int factor = 0;
    const std::vector<float> map = AttentionMap(MakeTestPicture(6000, 90), &size, &factor);
    QCOMPARE(factor, 6000 / kAttentionMapSide);
    QCOMPARE(size, QSize((6000 + factor - 1) / factor, 1));
    QCOMPARE(int(map.size()), size.width());
  }

  // The window chosen for a square thumbnail of real photos against libvips' smart crop with
  // "attention", both on the photo decoded at the reduction the run uses. Agreement is
  // measured as the share of the crop window the two have in common. Tolerance: every example
  // photo of examples/ shares at least 75 %; over the benchmark kit's corpus (QB_CORPUS, else
  // /tmp/qbench/corpus, when it is there) the median share is at least 88 % and at least 70 %
  // of the photos share 75 % or more. (Measured when this was written: examples 90-100 %;
  // corpus median 93 %, 34 of 44 photos with the examples at 75 % or more, the lowest 42 %;
  // a plain centred crop shares a median 81 % with libvips on the same photos.) The two differ
  // on purpose where a photo has several things of interest: libvips centres the crop on the
  // peak of its blurred score, this takes the window holding the most of it.
  void AgreesWithVipsSmartcrop() {
    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vips"));
    const QString vipsheader = QStandardPaths::findExecutable(QStringLiteral("vipsheader"));
    if (vips.isEmpty() || vipsheader.isEmpty())
      QSKIP("libvips' command-line tools (vips, vipsheader) are not installed");
    QStringList photos;
    for (const QString& name : QDir(SourceDir() + QStringLiteral("/examples"))
                                   .entryList({QStringLiteral("*.jpg")}, QDir::Files))
      photos << SourceDir() + QStringLiteral("/examples/") + name;
    const int examples = photos.size();
    QString corpus = qEnvironmentVariable("QB_CORPUS");
    if (corpus.isEmpty()) corpus = QStringLiteral("/tmp/qbench/corpus");
    for (const QString& name : QDir(corpus).entryList({QStringLiteral("*.jpg")}, QDir::Files))
      photos << corpus + QLatin1Char('/') + name;
    QVERIFY(examples > 0);

    QList<double> overlaps;
    for (int i = 0; i < photos.size(); ++i) {
      const QString& path = photos[i];
      const HeaderFacts facts = ReadHeaderFacts(path);
      QVERIFY2(facts.Width > 0, qPrintable(path));
      // The largest JPEG reduction that keeps the shorter side at least 256, as the run
      // decodes for a 256 x 256 thumbnail.
      int shrink = 1;
      for (const int k : {8, 4, 2})
        if ((std::min(facts.Width, facts.Height) + k - 1) / k >= 256) {
          shrink = k;
          break;
        }
      const Picture picture = ReadPicture(path, [shrink](const HeaderFacts&) {
        ReadOptions options;
        options.ScaleDenominator = shrink;
        return options;
      });
      // libvips' reduced decode may round a side the other way: the window fits both.
      const QString shrunk = path + QStringLiteral("[shrink=%1]").arg(shrink);
      const ProcessResult width =
          RunProgram(vipsheader, {QStringLiteral("-f"), QStringLiteral("width"), shrunk});
      const ProcessResult height =
          RunProgram(vipsheader, {QStringLiteral("-f"), QStringLiteral("height"), shrunk});
      QVERIFY2(width.ExitCode == 0 && height.ExitCode == 0, width.Err.constData());
      const QSize size = picture.Image.size();
      const int side = std::min(
          {size.width(), size.height(), width.Out.trimmed().toInt(), height.Out.trimmed().toInt()});
      const QPoint ours = AttentionWindow(picture.Image, QSize(side, side));
      const ProcessResult theirs = RunProgram(
          vips,
          {QStringLiteral("smartcrop"), shrunk,
           QDir::temp().filePath(
               QStringLiteral("quillomar-smartcrop-%1.v").arg(QCoreApplication::applicationPid())),
           QString::number(side), QString::number(side), QStringLiteral("--interesting"),
           QStringLiteral("attention"), QStringLiteral("--attention-x"),
           QStringLiteral("--attention-y")});
      QVERIFY2(theirs.ExitCode == 0, theirs.Err.constData());
      const QStringList centre =
          QString::fromLatin1(theirs.Out)
              .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
      QCOMPARE(centre.size(), 2);
      // libvips centres the crop on the attention point, within the picture.
      const int left =
          std::clamp(centre[0].toInt() - side / 2, 0, std::max(0, size.width() - side));
      const int top =
          std::clamp(centre[1].toInt() - side / 2, 0, std::max(0, size.height() - side));
      const double overlap = size.width() > size.height() ? Overlap(ours.x(), left, side)
                                                          : Overlap(ours.y(), top, side);
      qInfo("%s: ours %d,%d libvips %d,%d, %.0f %% in common", qPrintable(QDir(path).dirName()),
            ours.x(), ours.y(), left, top, overlap * 100);
      if (i < examples) QVERIFY2(overlap >= 0.75, qPrintable(path));
      overlaps << overlap;
    }
    QFile::remove(QDir::temp().filePath(
        QStringLiteral("quillomar-smartcrop-%1.v").arg(QCoreApplication::applicationPid())));
    if (photos.size() == examples) {
      qInfo("no corpus at %s: the examples alone were compared", qPrintable(corpus));
      return;
    }
    std::sort(overlaps.begin(), overlaps.end());
    const double median = overlaps[overlaps.size() / 2];
    const auto close =
        std::count_if(overlaps.cbegin(), overlaps.cend(), [](double o) { return o >= 0.75; });
    qInfo("%lld photos: median %.0f %% in common, %lld at 75 %% or more",
          qlonglong(overlaps.size()), median * 100, qlonglong(close));
    QVERIFY2(median >= 0.88, qPrintable(QString::number(median)));
    QVERIFY2(close >= 0.7 * overlaps.size(), qPrintable(QString::number(close)));
  }
};

QTEST_GUILESS_MAIN(TestAttention)
#include "tst_Attention.moc"
