/*
 * Checks the TGA codec against two other decoders and against itself. Python scripts using Pillow
 * write files in many layouts, GraphicsMagick converts others, and a byte-level script writes the
 * layouts that no converter produces. The codec's pixels, alpha and header facts must match what
 * Pillow decodes, or what GraphicsMagick decodes where Pillow cannot read the layout. Files the
 * codec writes go back through Pillow and through the codec's own reader. Short hostile inputs,
 * built with Header, must be refused without a crash.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "common/FixtureFolder.h"
#include "common/HostileFiles.h"
#include "common/TestSupport.h"
#include "imaging/CodecRegistry.h"
#include "imaging/PictureError.h"
#include "imaging/PictureIO.h"

namespace {

// Makes a picture with Pillow and saves it as TGA.
// argv: tga path, Pillow expression turning the RGBA picture `im` into the one to save,
// keyword arguments of save() as a Python dict literal, width, height.
const char kPillowScript[] = R"(
import sys
from PIL import Image
w, h = int(sys.argv[4]), int(sys.argv[5])
im = Image.new('RGBA', (w, h))
im.putdata([((x * 7) % 256, (y * 11) % 256, (x * y + 200) % 256, (x * 40 + y * 3) % 256)
            for y in range(h) for x in range(w)])
eval(sys.argv[2]).save(sys.argv[1], **eval(sys.argv[3]))
)";

// Writes a TGA of the given header fields from a pixel grid, for the layouts no converter
// writes. argv: path, kind. Kinds are listed in the table of craftedFiles.
const char kCraftScript[] = R"(
import sys, struct
out, kind = sys.argv[1], sys.argv[2]
w, h = 11, 5
def tga(typ, depth, desc, data, maptype=0, first=0, maplen=0, entry=0, cmap=b'', ident=b''):
    return struct.pack('<BBBHHBHHHHBB', len(ident), maptype, typ, first, maplen, entry, 0, 0,
                       w, h, depth, desc) + ident + cmap + data
def p16(x, y, attr): return struct.pack('<H', (attr << 15) | ((x * 3) % 32) << 10 | ((y * 7) % 32) << 5 | ((x + y) % 32))
def bgr(x, y): return bytes([(x * 20) % 256, (y * 50) % 256, (x * y * 9) % 256])
def rows(f): return b''.join(f(x, y) for y in range(h) for x in range(w))
def rle_across_lines(pixels, size):
    # runs of 3 equal pixels alternating with raw packets of 3, ignoring scan lines
    out = bytearray(); i = 0; n = len(pixels) // size; run = True
    while i < n:
        k = min(3, n - i)
        if run:
            out.append(0x80 | (k - 1)); out += pixels[i * size:(i + 1) * size]
        else:
            out.append(k - 1); out += pixels[i * size:(i + k) * size]
        i += k; run = not run
    return bytes(out)
if kind == '16-bit':
    data = tga(2, 16, 0x20, rows(lambda x, y: p16(x, y, 1)))
elif kind == '15-bit':
    data = tga(2, 15, 0x00, rows(lambda x, y: p16(x, y, 0)))
elif kind == 'right-to-left':
    data = tga(2, 24, 0x30, rows(bgr))
elif kind == 'bottom-right':
    data = tga(2, 24, 0x10, rows(bgr))
elif kind == 'image id':
    data = tga(2, 24, 0x20, rows(bgr), ident=b'made by a test' * 3)
elif kind == 'map first entry':
    cmap = b''.join(bytes([i * 20, 255 - i * 20, (i * 99) % 256]) for i in range(12))
    data = tga(1, 8, 0x20, rows(lambda x, y: bytes([100 + (x + y) % 12])), 1, 100, 12, 24, cmap)
elif kind == '16-bit map':
    cmap = b''.join(struct.pack('<H', i * 2047) for i in range(16))
    data = tga(1, 8, 0x00, rows(lambda x, y: bytes([(x * y) % 16])), 1, 0, 16, 16, cmap)
elif kind == 'rle across lines':
    data = tga(10, 24, 0x20, rle_across_lines(rows(bgr), 3))
elif kind == 'mapped rle across lines':
    cmap = b''.join(bytes([i * 30, i * 5, 255 - i * 30]) for i in range(8))
    data = tga(9, 8, 0x00, rle_across_lines(rows(lambda x, y: bytes([(x + 2 * y) % 8])), 1), 1, 0, 8, 24, cmap)
open(out, 'wb').write(data)
)";

// The alpha channel as Pillow reads it, as a Format_Grayscale8 picture.
const char kPillowAlphaScript[] = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert('RGBA')
sys.stdout.buffer.write(b'%d %d\n' % im.size + im.getchannel('A').tobytes())
)";

// Parses the script's output, a line "width height" followed by width*height alpha bytes, into a
// Format_Grayscale8 image. The output is copied row by row because QImage pads each scanline to a
// multiple of 4 bytes; for width 37 the stride is 40. A failed run, a missing newline or a wrong
// byte count gives a null image, so a caller comparing against it fails instead of reading past
// the output.
QImage AlphaWithPillow(const QString& path) {
  const ProcessResult r = RunPython(QString::fromLatin1(kPillowAlphaScript), {path});
  const int eol = r.Out.indexOf('\n');
  if (r.ExitCode != 0 || eol < 0) return {};
  const QList<QByteArray> size = r.Out.left(eol).split(' ');
  const int w = size.value(0).toInt(), h = size.value(1).toInt();
  // qsizetype keeps w * h from overflowing int, so a garbled size line cannot pass this check by
  // wrapping around.
  if (r.Out.size() - eol - 1 != qsizetype(w) * h) return {};
  QImage alpha(w, h, QImage::Format_Grayscale8);
  for (int y = 0; y < h; ++y) memcpy(alpha.scanLine(y), r.Out.constData() + eol + 1 + y * w, w);
  return alpha;
}

// Decodes with GraphicsMagick (through a PNG that Pillow reads back).
QImage DecodeWithGm(const QString& path, const QString& scratchPng) {
  // gm convert picks its output format from the scratch file's .png extension. Pillow then reads
  // that PNG, so the comparison measures GraphicsMagick's decoding of the TGA while PNG reading
  // stays with one library.
  const ProcessResult r =
      RunProgram(QStringLiteral("gm"), {QStringLiteral("convert"), path, scratchPng});
  // A failed conversion gives a null image, and the caller's QVERIFY2 reports it.
  if (r.ExitCode != 0) return {};
  return DecodeWithPillow(scratchPng);
}

// An 18-byte TGA header, for hostile inputs.
QByteArray Header(int type, int depth, int width, int height, int mapType = 0, int mapFirst = 0,
                  int mapLength = 0, int mapBits = 0, int descriptor = 0x20) {
  // Standard TGA header offsets: 1 map type, 2 image type, 3-4 first map entry, 5-6 map length, 7
  // bits per map entry, 12-13 width, 14-15 height, 16 pixel depth, 17 descriptor. Byte 0, the
  // image ID length, stays zero, so no ID field follows the header. The x and y origin at 8-11
  // also stay zero.
  QByteArray h(18, '\0');
  // Writes a 16-bit field low byte first. Width 300 (0x012C) becomes 0x2C at `at` and 0x01 at `at
  // + 1`.
  auto put16 = [&](int at, int v) {
    h[at] = char(v & 0xFF);
    h[at + 1] = char((v >> 8) & 0xFF);
  };
  h[1] = char(mapType);
  h[2] = char(type);
  put16(3, mapFirst);
  put16(5, mapLength);
  h[7] = char(mapBits);
  put16(12, width);
  put16(14, height);
  h[16] = char(depth);
  h[17] = char(descriptor);
  return h;
}

// Alpha is 255 in columns 0-4. Elsewhere it is (x*9 + y*31) % 256; for example x=5, y=0 gives 45,
// and x=7, y=1 gives 94. The opaque columns keep the plane from being zero everywhere, which
// FollowsAlphaRules shows would count as no alpha at all.
QImage MakeAlpha(int width, int height) {
  QImage alpha(width, height, QImage::Format_Grayscale8);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      alpha.scanLine(y)[x] = uchar(x < 5 ? 255 : (x * 9 + y * 31) % 256);
  return alpha;
}

}  // namespace

// Slots get Dir and PathOf from FixtureFolder. If initTestCase fails, QtTest runs none of the
// later slots.
class TestTga : public QObject, FixtureFolder {
  Q_OBJECT

 private:
  // The current data tag with spaces replaced by underscores, used as a file name. "24-bit raw"
  // becomes "24-bit_raw".
  static QString Tag() { return QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'); }

  // Checks a decoded picture against the independent decoder's pixels (and alpha, when given).
  static void CheckPicture(const Picture& picture, const QImage& expected, const QImage& alpha) {
    // The reader returns BGR888 whatever the file's depth. The difference must be exactly 0, so
    // even the expansion of 15- and 16-bit pixels has to match the reference bit for bit.
    QCOMPARE(picture.Image.format(), QImage::Format_BGR888);
    QCOMPARE(picture.Image.size(), expected.size());
    QCOMPARE(MaxChannelDifference(picture.Image, expected), 0);
    // A null alpha argument means the picture must report no alpha. A given plane must match byte
    // for byte.
    QCOMPARE(picture.HasAlpha(), !alpha.isNull());
    if (!alpha.isNull()) {
      QCOMPARE(picture.Alpha.format(), QImage::Format_Grayscale8);
      QCOMPARE(picture.Alpha, alpha);
    }
  }

 private slots:
  // Both checks guard every later slot: the fixture directory must exist and a TGA codec must be
  // registered.
  void initTestCase() {
    QVERIFY(Dir.isValid());
    QVERIFY2(CodecRegistry::Instance().ForFileType(PictureFileType::Tga), "TGA codec missing");
  }

  // Files written by Pillow and GraphicsMagick: dimensions, exact pixels and alpha against
  // Pillow, header facts.
  void ReadsFilesOfOtherPrograms_data() {
    QTest::addColumn<QString>("maker");
    // For gm rows this column holds the gm options, and "options" holds "rgba" when the source PNG
    // should keep its alpha.
    QTest::addColumn<QString>("expression");  // Pillow: the picture; gm: its options
    QTest::addColumn<QString>("options");     // Pillow: save() keywords
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("samples");
    QTest::addColumn<bool>("alpha");
    // 37 x 23 gives odd row lengths, so packing and padding mistakes show up.
    const QSize s(37, 23);
    // Python dict literals, unpacked into Pillow's save() by kPillowScript's eval.
    const QString rle = "{'compression': 'tga_rle'}";
    const QString raw = "{}";
    const QString top = "{'orientation': 1}";
    QTest::newRow("24-bit raw") << "pillow"
                                << "im.convert('RGB')" << raw << s << 8 << 3 << false;
    QTest::newRow("24-bit rle") << "pillow"
                                << "im.convert('RGB')" << rle << s << 8 << 3 << false;
    QTest::newRow("24-bit top-left") << "pillow"
                                     << "im.convert('RGB')" << top << s << 8 << 3 << false;
    QTest::newRow("32-bit raw") << "pillow"
                                << "im" << raw << s << 8 << 4 << true;
    QTest::newRow("32-bit rle") << "pillow"
                                << "im" << rle << s << 8 << 4 << true;
    // quantize(200) gives a 200-entry palette, so the file is colour-mapped: one 8-bit sample a
    // pixel.
    QTest::newRow("mapped raw") << "pillow"
                                << "im.convert('RGB').quantize(200)" << raw << s << 8 << 1 << false;
    QTest::newRow("mapped rle") << "pillow"
                                << "im.convert('RGB').quantize(200)" << rle << s << 8 << 1 << false;
    QTest::newRow("grey raw") << "pillow"
                              << "im.convert('L')" << raw << s << 8 << 1 << false;
    QTest::newRow("grey rle") << "pillow"
                              << "im.convert('L')" << rle << s << 8 << 1 << false;
    QTest::newRow("grey and alpha") << "pillow"
                                    << "im.convert('LA')" << raw << s << 8 << 2 << true;
    QTest::newRow("grey and alpha rle") << "pillow"
                                        << "im.convert('LA')" << rle << s << 8 << 2 << true;
    // Bilevel files are expected as 1 bit, 1 sample in both Params and HeaderFacts.
    QTest::newRow("1-bit") << "pillow"
                           << "im.convert('1')" << raw << s << 1 << 1 << false;
    // A TGA RLE packet holds at most 128 pixels, so each 300-pixel row needs at least three
    // packets (300 / 128 rounds up to 3).
    QTest::newRow("wide rle") << "pillow"
                              << "im.convert('RGB').resize((300, 2))" << rle << QSize(300, 2) << 8
                              << 3 << false;
    // An empty gm expression converts the PNG unchanged, so the result is plain 24-bit.
    QTest::newRow("gm 24-bit") << "gm"
                               << ""
                               << "" << s << 8 << 3 << false;
    QTest::newRow("gm 16 colours") << "gm"
                                   << "-colors 16"
                                   << "" << s << 8 << 1 << false;
    QTest::newRow("gm grey") << "gm"
                             << "-type Grayscale"
                             << "" << s << 8 << 1 << false;
    QTest::newRow("gm monochrome") << "gm"
                                   << "-monochrome"
                                   << "" << s << 1 << 1 << false;
    // "rgba" makes Pillow keep im's alpha in the PNG, so GraphicsMagick writes a 32-bit file.
    QTest::newRow("gm with alpha") << "gm"
                                   << ""
                                   << "rgba" << s << 8 << 4 << true;
  }
  void ReadsFilesOfOtherPrograms() {
    QFETCH(QString, maker);
    QFETCH(QString, expression);
    QFETCH(QString, options);
    QFETCH(QSize, size);
    QFETCH(int, bits);
    QFETCH(int, samples);
    QFETCH(bool, alpha);
    const QString tga = PathOf(Tag() + ".tga");
    const QString w = QString::number(size.width()), h = QString::number(size.height());
    ProcessResult made;
    if (maker == "pillow") {
      // The arguments fill kPillowScript's sys.argv[1] to [5] in order: path, expression, save
      // keywords, width, height.
      made = RunPython(kPillowScript, {tga, expression, options, w, h});
    } else {
      // GraphicsMagick converts a PNG made by Pillow (with alpha when asked).
      const QString png = PathOf(Tag() + ".png");
      // The PNG is written with no save keywords; the "options" column only chooses whether alpha
      // is kept.
      made = RunPython(kPillowScript,
                       {png, options == "rgba" ? "im" : "im.convert('RGB')", "{}", w, h});
      // gm runs only if the PNG was made; otherwise `made` keeps Pillow's failure for the check
      // below.
      if (made.ExitCode == 0)
        made = RunProgram("gm", QStringList{"convert", png} +
                                    expression.split(' ', Qt::SkipEmptyParts) + QStringList{tga});
    }
    QVERIFY2(made.ExitCode == 0, made.Err.constData());
    QString error;
    // Pillow is the reference for gm's files too, so both makers are checked against the same
    // decoder.
    const QImage expected = DecodeWithPillow(tga, &error);
    QVERIFY2(!expected.isNull(), qPrintable(error));

    const Picture picture = ReadPicture(tga);
    // Alpha is compared only for rows marked alpha; the other rows must decode without alpha.
    CheckPicture(picture, expected, alpha ? AlphaWithPillow(tga) : QImage());
    QCOMPARE(picture.Params.FileType, PictureFileType::Tga);
    QCOMPARE(picture.Params.BitsPerSample, bits);
    QCOMPARE(picture.Params.SamplesPerPixel, samples);

    // The header-only facts must agree with the full read on size, bits and samples.
    const HeaderFacts facts = ReadHeaderFacts(tga);
    QCOMPARE(facts.FileType, PictureFileType::Tga);
    QVERIFY(!facts.FormatDescription.isEmpty());
    QCOMPARE(QSize(facts.Width, facts.Height), size);
    QCOMPARE(facts.BitsPerSample, bits);
    QCOMPARE(facts.SamplesPerPixel, samples);
    // The resolution is expected to be kDefaultDpi.
    QCOMPARE(facts.DpiX, kDefaultDpi);
  }

  // Layouts written byte by byte, checked against Pillow or GraphicsMagick (whichever reads
  // the layout: Pillow does not follow packets across scan lines, GraphicsMagick ignores the
  // map's first index).
  void ReadsCraftedFiles_data() {
    QTest::addColumn<QString>("reference");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("samples");
    // Row names go verbatim to kCraftScript as its kind, so each must equal one of the script's
    // kind strings exactly, spaces included. The 15- and 16-bit rows expect 5 bits a sample.
    QTest::newRow("16-bit") << "pillow" << 5 << 3;
    // Pillow refuses depth 15; the same bytes marked 16-bit (attribute bits clear) stand in.
    QTest::newRow("15-bit") << "pillow as 16-bit" << 5 << 3;
    QTest::newRow("right-to-left") << "pillow" << 8 << 3;
    QTest::newRow("bottom-right") << "pillow" << 8 << 3;
    QTest::newRow("image id") << "pillow" << 8 << 3;
    QTest::newRow("map first entry") << "pillow" << 8 << 1;
    QTest::newRow("16-bit map") << "pillow" << 8 << 1;
    // These two rows use GraphicsMagick because their RLE packets run across scan lines.
    QTest::newRow("rle across lines") << "gm" << 8 << 3;
    QTest::newRow("mapped rle across lines") << "gm" << 8 << 1;
  }
  void ReadsCraftedFiles() {
    QFETCH(QString, reference);
    QFETCH(int, bits);
    QFETCH(int, samples);
    const QString tga = PathOf(Tag() + ".tga");
    // The raw data tag, not Tag(), is passed, because the script's kind strings contain spaces.
    const ProcessResult made =
        RunPython(kCraftScript, {tga, QString::fromLatin1(QTest::currentDataTag())});
    QVERIFY2(made.ExitCode == 0, made.Err.constData());
    QString error;
    QImage expected;
    if (reference == "gm") {
      expected = DecodeWithGm(tga, PathOf(Tag() + "_ref.png"));
    } else if (reference == "pillow as 16-bit") {
      // Byte 16 is the pixel depth. The script writes the 15-bit pixels with the attribute bit
      // clear, so relabelling the same bytes as depth 16 gives Pillow a file it accepts with
      // identical colours.
      QByteArray bytes = ReadAll(tga);
      bytes[16] = 16;
      QVERIFY(WriteFile(PathOf(Tag() + "_16.tga"), bytes));
      expected = DecodeWithPillow(PathOf(Tag() + "_16.tga"), &error);
    } else {
      expected = DecodeWithPillow(tga, &error);
    }
    QVERIFY2(!expected.isNull(), qPrintable(error));
    const Picture picture = ReadPicture(tga);
    // The 16-bit file declares no alpha bits: its attribute bits are not alpha.
    CheckPicture(picture, expected, QImage());
    // Mapped rows expect 8 bits, 1 sample; true-colour rows expect 3 samples.
    QCOMPARE(picture.Params.BitsPerSample, bits);
    QCOMPARE(picture.Params.SamplesPerPixel, samples);
  }

  // Where alpha comes from: 32-bit pixels, and a 16-bit attribute bit when declared; alpha that
  // is zero everywhere is no alpha at all.
  void FollowsAlphaRules_data() {
    QTest::addColumn<QByteArray>("bytes");
    // One alpha value for each of the two pixels in the row's 2 x 1 picture.
    QTest::addColumn<QList<int>>("alpha");     // expected alpha of the two pixels; empty: none
    QTest::addColumn<QList<uint>>("colours");  // expected colours; empty: as Pillow reads them
    // Two 32-bit pixels whose fourth bytes, the alpha, are both zero.
    const QByteArray two32 = QByteArray("\x10\x20\x30\x00\x40\x50\x60\x00", 8);
    // Descriptor 0x20 declares 0 alpha bits and 0x28 declares 8. Both keep the top-left origin bit
    // (0x20).
    QTest::newRow("32-bit, alpha zero, undeclared")
        << Header(2, 32, 2, 1, 0, 0, 0, 0, 0x20) + two32 << QList<int>{} << QList<uint>{};
    // Zero everywhere was never written, declared or not: the picture is opaque.
    QTest::newRow("32-bit, alpha zero, declared")
        << Header(2, 32, 2, 1, 0, 0, 0, 0, 0x28) + two32 << QList<int>{} << QList<uint>{};
    // Alpha is taken from 32-bit pixels even when the descriptor declares none, as long as some
    // pixel's alpha is non-zero.
    QTest::newRow("32-bit, alpha set, undeclared")
        << Header(2, 32, 2, 1, 0, 0, 0, 0, 0x20) + QByteArray("\x10\x20\x30\x00\x40\x50\x60\x80", 8)
        << QList<int>{0, 128} << QList<uint>{};
    // Descriptor 0x21 declares one attribute bit, the top bit of each little-endian 16-bit pixel.
    // A set bit gives alpha 255 and a clear bit gives 0.
    QTest::newRow("16-bit, attribute declared")
        << Header(2, 16, 2, 1, 0, 0, 0, 0, 0x21) + QByteArray("\x1F\x80\xE0\x03", 4)
        << QList<int>{255, 0} << QList<uint>{};
    QTest::newRow("16-bit, attribute undeclared")
        << Header(2, 16, 2, 1, 0, 0, 0, 0, 0x20) + QByteArray("\x1F\x80\xE0\x03", 4) << QList<int>{}
        << QList<uint>{};
    // The bit is declared but clear in both pixels, so by the all-zero rule the picture is opaque.
    QTest::newRow("16-bit, attribute declared but all clear")
        << Header(2, 16, 2, 1, 0, 0, 0, 0, 0x21) + QByteArray("\x1F\x00\xE0\x03", 4) << QList<int>{}
        << QList<uint>{};
    // A type 1 file with a two-entry map of 32-bit entries, stored blue, green, red, alpha. Each
    // pixel's index brings both its colour and its alpha from the map.
    QTest::newRow("32-bit map entries")
        << Header(1, 8, 2, 1, 1, 0, 2, 32, 0x28) +
               QByteArray("\x01\x02\x03\x40\x04\x05\x06\xFF", 8) + QByteArray("\x01\x00", 2)
        << QList<int>{255, 64} << QList<uint>{qRgb(6, 5, 4), qRgb(3, 2, 1)};  // Pillow cannot
  }
  void FollowsAlphaRules() {
    QFETCH(QByteArray, bytes);
    QFETCH(QList<int>, alpha);
    QFETCH(QList<uint>, colours);
    // The extension alone selects the codec, since TGA has no signature.
    const Picture picture = ReadPictureFromMemory(View(bytes), "tga");
    QCOMPARE(picture.Image.size(), QSize(2, 1));
    QCOMPARE(picture.HasAlpha(), !alpha.isEmpty());
    for (int x = 0; x < alpha.size(); ++x)
      QCOMPARE(int(picture.Alpha.constScanLine(0)[x]), alpha[x]);
    // Rows with explicit colours end here, without Pillow.
    if (!colours.isEmpty()) {
      for (int x = 0; x < colours.size(); ++x) QCOMPARE(picture.Image.pixel(x, 0), colours[x]);
      return;
    }
    // Other rows are compared with Pillow's reading of the same bytes, written to a file first.
    const QString path = PathOf(Tag() + ".tga");
    QVERIFY(WriteFile(path, bytes));
    QCOMPARE(MaxChannelDifference(picture.Image, DecodeWithPillow(path)), 0);
  }

  // Our files decode in Pillow to our pixels and alpha.
  void WritesFilesPillowReads_data() {
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QImage>("alpha");
    QTest::addColumn<int>("askBits");
    // Header byte 2 is 10 for run-length true colour and 9 for run-length colour-mapped. "depth"
    // is header byte 16.
    QTest::addColumn<int>("type");  // expected image type and bits per pixel in the header
    QTest::addColumn<int>("depth");
    const QList<QRgb> five = {qRgb(255, 0, 0), qRgb(0, 0, 0), qRgb(250, 200, 192), qRgb(1, 2, 3),
                              qRgb(255, 255, 255)};
    QImage mono(29, 7, QImage::Format_Mono);
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < mono.height(); ++y)
      for (int x = 0; x < mono.width(); ++x) mono.setPixel(x, y, (x * y) % 3 == 0);
    QTest::newRow("24-bit photo") << MakeTestPicture(41, 17) << QImage() << 24 << 10 << 24;
    QTest::newRow("24-bit long runs")
        << MakeFewColours(300, 3, {qRgb(9, 8, 7)}) << QImage() << 24 << 10 << 24;
    QTest::newRow("32-bit with alpha")
        << MakeTestPicture(41, 17) << MakeAlpha(41, 17) << 24 << 10 << 32;
    // 256 colours with 8 bits asked are written as a mapped file with 8-bit indexes.
    QTest::newRow("indexed 256 colours") << MakeIndexed(45, 19, 256) << QImage() << 8 << 9 << 8;
    // Asking for 24 bits still gives a mapped file when the picture is indexed.
    QTest::newRow("indexed 3 colours") << MakeIndexed(45, 19, 3) << QImage() << 24 << 9 << 8;
    QTest::newRow("mono") << mono << QImage() << 1 << 9 << 8;
    // A 24-bit picture of few colours with 8 bits asked is written mapped.
    QTest::newRow("24-bit, 5 colours, 8 bits asked")
        << MakeFewColours(33, 8, five) << QImage() << 8 << 9 << 8;
    // An alpha plane makes the writer use 32-bit true colour (type 10, depth 32) even for an
    // indexed picture with 8 bits asked.
    QTest::newRow("indexed with alpha")
        << MakeIndexed(41, 17, 40) << MakeAlpha(41, 17) << 8 << 10 << 32;
  }
  void WritesFilesPillowReads() {
    QFETCH(QImage, image);
    QFETCH(QImage, alpha);
    QFETCH(int, askBits);
    QFETCH(int, type);
    QFETCH(int, depth);
    Picture picture;
    picture.Image = image;
    picture.Alpha = alpha;
    // askBits 24 asks for 8 bits x 3 samples; 8 asks for 8 x 1; 1 asks for 1 x 1.
    picture.Params.BitsPerSample = askBits == 24 ? 8 : askBits;
    picture.Params.SamplesPerPixel = askBits == 24 ? 3 : 1;
    const QByteArray bytes = EncodePicture(picture, "tga");
    QVERIFY(bytes.size() > 18);
    QCOMPARE(int(uchar(bytes[2])), type);
    QCOMPARE(int(uchar(bytes[16])), depth);
    // A top-left origin plus 8 alpha bits when alpha is given, so 0x28 with alpha and 0x20
    // without.
    QCOMPARE(int(uchar(bytes[17])), 0x20 | (alpha.isNull() ? 0 : 8));  // top-left origin
    // The last 18 bytes are the TGA 2.0 footer's signature, including its dot and terminating
    // zero.
    QVERIFY(bytes.endsWith(QByteArray("TRUEVISION-XFILE.\0", 18)));

    const QString path = PathOf(Tag() + ".tga");
    QVERIFY(WriteFile(path, bytes));
    QString error;
    const QImage pillow = DecodeWithPillow(path, &error);
    QVERIFY2(!pillow.isNull(), qPrintable(error));
    // Pillow must reproduce the input pixels exactly, whatever format the input QImage has.
    QCOMPARE(MaxChannelDifference(pillow, image), 0);
    if (!alpha.isNull()) QCOMPARE(AlphaWithPillow(path), alpha);

    // The bytes are also read back by the codec itself, and compared with the input converted to
    // plain RGB so indexed and mono inputs compare by colour.
    const Picture back = ReadPictureFromMemory(View(bytes), "tga");
    CheckPicture(back, image.convertToFormat(QImage::Format_RGB888), alpha);
  }

  // TGA has no signature: it is found by its extension only.
  void HasNoSignature() {
    const Codec* codec = CodecRegistry::Instance().ForFileType(PictureFileType::Tga);
    // A valid 1 x 1 24-bit file with top-left origin.
    const QByteArray bytes = Header(2, 24, 1, 1) + QByteArray("\x01\x02\x03", 3);
    // A well-formed header still does not match, since TGA has no signature bytes to test.
    QVERIFY(!codec->MatchesSignature(View(bytes)));
    // An upper-case extension is accepted, and the pixel bytes are read in blue, green, red order.
    QCOMPARE(ReadPictureFromMemory(View(bytes), "TGA").Image.pixel(0, 0), qRgb(3, 2, 1));
    // .vda is accepted as a TGA extension too.
    QVERIFY(CanReadExtension("x.vda"));
  }

  // Damaged and hostile files give PictureError, never a crash.
  void RefusesHostileFiles_data() {
    QTest::addColumn<QByteArray>("bytes");

    // A valid mapped file: 16-entry 24-bit map, 37 x 23 raw indexes.
    QByteArray good = Header(1, 8, 37, 23, 1, 0, 16, 24);
    for (int i = 0; i < 16 * 3; ++i) good.append(char(i * 5));
    // Indexes cycle through 0 to 15, so all of them lie inside the map.
    for (int i = 0; i < 37 * 23; ++i) good.append(char(i % 16));
    {
      // The base file must decode, so its truncated copies fail because of the cut and not because
      // of a bad base.
      const Picture ok = ReadPictureFromMemory(View(good), "tga");
      QCOMPARE(ok.Image.size(), QSize(37, 23));
    }
    QTest::newRow("zero length") << QByteArray();
    // Cut points: inside the header (1, 10, 17), exactly the header (18), inside the map (40),
    // exactly the map's end (66 = 18 + 48), one index in (67), partway through the pixels (500),
    // and one byte short.
    for (int cut : {1, 10, 17, 18, 40, 66, 67, 500, int(good.size()) - 1})
      QTest::newRow(qPrintable(QString("truncated at %1").arg(cut))) << good.left(cut);

    // 4 x 4 at 24 bits needs 16 pixels. Each packet header 0x84 repeats its pixel 5 times, so
    // three packets give 15.
    QByteArray rle = Header(10, 24, 4, 4);
    for (int i = 0; i < 3; ++i) rle.append("\x84\x01\x02\x03", 4);  // 15 of 16 pixels
    QTest::newRow("rle ends early") << rle;
    // A run packet that goes on past the 16th pixel.
    QTest::newRow("rle packet past the picture") << rle + QByteArray("\x81\x01\x02\x03", 4);
    QTest::newRow("rle raw packet past the picture")
        << rle + QByteArray("\x01\x01\x02\x03\x04\x05\x06", 7);
    // Header 0x8F asks for a run of 16 pixels, but only 1 of the pixel's 3 bytes follows.
    QTest::newRow("rle packet without its pixel")
        << Header(10, 24, 4, 4) + QByteArray("\x8F\x01", 2);
    QByteArray pastMap = good;
    // Offset 18 + 48 + 100 is pixel 100's index. Setting it to 16 points one past the last entry,
    // 15.
    pastMap[18 + 48 + 100] = char(16);
    QTest::newRow("colour-map index past the map") << pastMap;
    // The map starts at entry 10 and holds two entries, so only indexes 10 and 11 are valid.
    QByteArray belowMap =
        Header(1, 8, 2, 1, 1, 10, 2, 24) + QByteArray(6, '\x7F') + QByteArray("\x0A\x09", 2);
    QTest::newRow("colour-map index below the first entry") << belowMap;
    QTest::newRow("zero width") << Header(2, 24, 0, 5) + QByteArray(100, 1);
    // 65535 x 65535 at 3 bytes a pixel would be about 12.9 GB of pixels, backed by 100 bytes.
    QTest::newRow("absurd dimensions") << Header(2, 24, 65535, 65535) + QByteArray(100, 1);
    // 20000 x 20000 at 4 bytes is 1.6 GB of RLE output claimed from 1000 bytes.
    QTest::newRow("too few bytes for the picture")
        << Header(10, 32, 20000, 20000) + QByteArray(1000, 1);
    // Type 0 means no image data.
    QTest::newRow("no image") << Header(0, 24, 4, 4) + QByteArray(100, 1);
    QTest::newRow("unknown type 4") << Header(4, 24, 4, 4) + QByteArray(100, 1);
    // True colour (type 2) with a depth of 8.
    QTest::newRow("true colour of 8 bits") << Header(2, 8, 4, 4) + QByteArray(100, 1);
    // Colour-mapped (type 1) with map type 0, so there is no map to index.
    QTest::newRow("mapped without a map") << Header(1, 8, 4, 4) + QByteArray(100, 1);
    // Map entries of 12 bits, a size the codec is expected to refuse.
    QTest::newRow("map of 12-bit entries") << Header(1, 8, 4, 4, 1, 0, 4, 12) + QByteArray(100, 1);
    QTest::newRow("map type 2") << Header(2, 24, 4, 4, 2) + QByteArray(100, 1);
    // 60000 entries of 4 bytes would need 240000 bytes of map; the file has 100 bytes after the
    // header.
    QTest::newRow("map longer than the file")
        << Header(1, 8, 4, 4, 1, 0, 60000, 32) + QByteArray(100, 1);
    // Type 11, run-length black and white, with a depth of 1.
    QTest::newRow("1-bit rle") << Header(11, 1, 4, 4) + QByteArray(100, 1);
    // PNG signature bytes given to the TGA codec by extension.
    QTest::newRow("wrong extension") << QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(100, 7);
  }
  void RefusesHostileFiles() {
    QFETCH(QByteArray, bytes);
    // The row passes only when RefusalProblem returns an empty string; any text it returns becomes
    // the failure message.
    const QString problem = RefusalProblem(bytes, QStringLiteral("tga"));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
  }
};

// A GUI-less test main: the QImage work here needs no display.
QTEST_GUILESS_MAIN(TestTga)
#include "tst_Tga.moc"
