// The WBMP reader and writer, checked against GraphicsMagick (Pillow has no WBMP codec; its
// decoding of GraphicsMagick's PNG conversion is the reference), and hostile files.

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "common/FixtureFolder.h"
#include "common/HostileFiles.h"
#include "common/TestSupport.h"
#include "imaging/CodecRegistry.h"
#include "imaging/Dither.h"
#include "imaging/PictureError.h"
#include "imaging/PictureIO.h"

namespace {

// Black-and-white pictures written as WBMP by GraphicsMagick: 37 x 23, and 200 x 5 whose
// width needs a two-byte integer.
const char kMakeFixtures[] = R"PY(
import subprocess, sys
from PIL import Image
d = sys.argv[1]
for name, (w, h) in (('small', (37, 23)), ('wide', (200, 5))):
    im = Image.new('RGB', (w, h))
    px = im.load()
    for y in range(h):
        for x in range(w):
            px[x, y] = (255, 255, 255) if (x * x + 3 * y + x // 5) % 7 < 3 else (0, 0, 0)
    im.save(d + '/' + name + '.png')
    subprocess.run(['gm', 'convert', d + '/' + name + '.png', d + '/' + name + '.wbmp'], check=True)
)PY";

}  // namespace

// Test class for the WBMP codec. Its fixtures come from initTestCase, so the reading and
// hostile-file tests need those files to exist first.
class TestWbmp : public QObject, FixtureFolder {
  Q_OBJECT

 private slots:
  void initTestCase();
  void ReadsGraphicsMagickFiles_data();
  void ReadsGraphicsMagickFiles();
  void WritesFilesGraphicsMagickReads_data();
  void WritesFilesGraphicsMagickReads();
  void RefusesHostileFiles_data();
  void RefusesHostileFiles();

 private:
  // Decodes a WBMP file with GraphicsMagick (converted to PNG, decoded by Pillow).
  QImage DecodeWithGm(const QString& wbmp) {
    // The ".gm.png" suffix keeps this output apart from the fixture's own PNG. For example,
    // small.wbmp converts to small.wbmp.gm.png and leaves small.png, the Pillow reference,
    // untouched.
    const QString png = wbmp + ".gm.png";
    const ProcessResult r = RunProgram("gm", {"convert", wbmp, png});
    // A failed conversion gives a null image. WritesFilesGraphicsMagickReads catches that with its
    // isNull check before comparing.
    if (r.ExitCode != 0) return {};
    return DecodeWithPillow(png);
  }
};

void TestWbmp::initTestCase() {
  QVERIFY(Dir.isValid());
  // The script writes name.png and name.wbmp for both sizes into Dir. A non-empty result is the
  // failure text, and it stops every test, since all of them read these files.
  const QString failed = MakeFixtures(kMakeFixtures);
  QVERIFY2(failed.isEmpty(), qPrintable(failed));
}

void TestWbmp::ReadsGraphicsMagickFiles_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::newRow("37 x 23") << "small" << 37 << 23;
  QTest::newRow("200 x 5, two-byte width") << "wide" << 200 << 5;
}

void TestWbmp::ReadsGraphicsMagickFiles() {
  QFETCH(QString, name);
  QFETCH(int, width);
  QFETCH(int, height);
  const QString path = PathOf(name + ".wbmp");

  const HeaderFacts facts = ReadHeaderFacts(path);
  QCOMPARE(facts.FileType, int(PictureFileType::Wbmp));
  QCOMPARE(facts.Width, width);
  QCOMPARE(facts.Height, height);
  // The product is checked rather than each factor, so the rule is simply one bit per pixel.
  QCOMPARE(facts.BitsPerSample * facts.SamplesPerPixel, 1);
  QCOMPARE(facts.DpiX, kDefaultDpi);

  const Picture picture = ReadPicture(path);
  QCOMPARE(picture.Params.FileType, int(PictureFileType::Wbmp));
  QCOMPARE(picture.Params.BitsPerSample, 1);
  QCOMPARE(picture.Params.SamplesPerPixel, 1);
  const QImage reference = DecodeWithPillow(PathOf(name + ".png"));
  QVERIFY(!reference.isNull());
  // The decoding must match exactly twice: against Pillow's reading of the source PNG, and against
  // GraphicsMagick's own reading of the same WBMP.
  QCOMPARE(MaxChannelDifference(picture.Image, reference), 0);
  QCOMPARE(MaxChannelDifference(picture.Image, DecodeWithGm(path)), 0);
}

void TestWbmp::WritesFilesGraphicsMagickReads_data() {
  QTest::addColumn<int>("kind");
  QTest::newRow("true colour, dithered") << 0;
  QTest::newRow("1-bit, black first") << 1;
  QTest::newRow("1-bit, white first") << 2;
  QTest::newRow("palette picture, dithered") << 3;
}

void TestWbmp::WritesFilesGraphicsMagickReads() {
  QFETCH(int, kind);
  // Every kind starts from the same 150 x 21 picture. Only how it reaches black and white differs.
  const QImage photo = MakeTestPicture(150, 21);
  Picture picture;
  QImage expected;
  if (kind == 0) {
    picture.Image = photo;
    // An exact match later means the writer must produce the same black-and-white result that
    // DitherToBlackAndWhite gives for this picture.
    expected = DitherToBlackAndWhite(photo);
  } else if (kind == 3) {
    picture.Image = photo.convertToFormat(QImage::Format_Indexed8);
    expected = DitherToBlackAndWhite(picture.Image);
  } else {
    // Index 0 black or index 0 white: the writer must follow the colour table.
    const QRgb black = qRgb(0, 0, 0);
    const QRgb white = qRgb(255, 255, 255);
    const QList<QRgb> colors = kind == 1 ? QList<QRgb>{black, white} : QList<QRgb>{white, black};
    // Threshold dithering gives a 1-bit picture whose pixels are themselves the expected result,
    // with no further conversion.
    picture.Image = photo.convertToFormat(QImage::Format_Mono, colors, Qt::ThresholdDither);
    // This confirms Qt kept the requested colour order. Otherwise kinds 1 and 2 would write the
    // same table and test the same case.
    QCOMPARE(picture.Image.color(0), colors[0]);
    expected = picture.Image;
  }

  const QString path = PathOf(QStringLiteral("ours%1.wbmp").arg(kind));
  WritePicture(picture, path);
  const QImage decoded = DecodeWithGm(path);
  QVERIFY(!decoded.isNull());
  QCOMPARE(MaxChannelDifference(decoded, expected), 0);
  // Our reader must agree with GraphicsMagick on the file our writer made.
  QCOMPARE(MaxChannelDifference(ReadPicture(path).Image, decoded), 0);
}

void TestWbmp::RefusesHostileFiles_data() {
  QTest::addColumn<QByteArray>("bytes");
  QFile file(PathOf("small.wbmp"));
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray good = file.readAll();

  QTest::newRow("zero-length") << QByteArray();
  // Each cut keeps only the first cut bytes of a good file. The last cut drops just its final
  // byte.
  for (int cut : {1, 3, 4, 10, int(good.size()) - 1})
    QTest::addRow("cut at %d", cut) << good.left(cut);
  QTest::newRow("type 1") << QByteArray::fromHex("0100 0808 0000000000000000");
  QTest::newRow("extension headers") << QByteArray::fromHex("0080 0808 0000000000000000");
  QTest::newRow("endless integer") << QByteArray::fromHex("0000 ffffffffffffffffff 01");
  QTest::newRow("zero width") << QByteArray::fromHex("0000 0001 00");
  // The row names state what each header claims. The test requires each claim to be refused.
  QTest::newRow("40000 x 40000") << QByteArray::fromHex("0000 82b840 82b840 00");
  QTest::newRow("width 2^31 - 1") << QByteArray::fromHex("0000 87ffffff7f 01 00");
}

void TestWbmp::RefusesHostileFiles() {
  QFETCH(QByteArray, bytes);
  const Codec* codec = CodecRegistry::Instance().ForExtension("wbmp");
  QVERIFY(codec);
  // Every row must fail the codec's signature check, as well as being refused by RefusalProblem,
  // whose non-empty result describes what went wrong.
  QVERIFY(!codec->MatchesSignature(View(bytes)));
  const QString problem = RefusalProblem(bytes, QStringLiteral("wbmp"));
  QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

QTEST_GUILESS_MAIN(TestWbmp)
#include "tst_Wbmp.moc"
