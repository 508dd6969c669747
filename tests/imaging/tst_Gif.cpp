// The GIF codec against files made by Pillow, and its output against Pillow's reader.

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "common/FixtureFolder.h"
#include "common/HostileFiles.h"
#include "common/TestSupport.h"
#include "imaging/CodecRegistry.h"
#include "imaging/ColorReduce.h"
#include "imaging/Dither.h"
#include "imaging/PictureError.h"
#include "imaging/PictureIO.h"
#include "util/uFunction.h"

namespace {

// Pillow's alpha channel of a file (as a grey picture); null when it cannot read it.
QImage AlphaWithPillow(const QString& path) {
  // Pillow writes the alpha size as "w h" and a newline, then the raw bytes of the alpha plane,
  // one per pixel, row after row.
  const ProcessResult r =
      RunPython(QStringLiteral("import sys\nfrom PIL import Image\n"
                               "a = Image.open(sys.argv[1]).convert('RGBA').getchannel('A')\n"
                               "sys.stdout.buffer.write(b'%d %d\\n' % a.size + a.tobytes())\n"),
                {path});
  // The first newline ends the size text; everything after it is pixel data.
  const int eol = r.Out.indexOf('\n');
  if (r.ExitCode != 0 || eol < 0) return {};
  const QList<QByteArray> size = r.Out.left(eol).split(' ');
  QImage alpha(size.value(0).toInt(), size.value(1).toInt(), QImage::Format_Grayscale8);
  // Refuses output whose length is not width × height, e.g. 61 × 43 needs exactly 2623 bytes after
  // the newline.
  if (r.Out.size() - eol - 1 != qsizetype(alpha.width()) * alpha.height()) return {};
  // Copies row by row because QImage pads each scan line to 4 bytes: a row of width 61 starts 64
  // bytes after the one before, while Pillow's rows are packed.
  for (int y = 0; y < alpha.height(); ++y)
    memcpy(alpha.scanLine(y), r.Out.constData() + eol + 1 + qsizetype(y) * alpha.width(),
           size_t(alpha.width()));
  return alpha;
}

}  // namespace

class TestGif : public QObject, FixtureFolder {
  Q_OBJECT

 private:
  // The script builds a 61 × 43 RGB picture `src` with a fixed pattern, so every run sees the same
  // pixels; `body` must save something made from it to `out`.
  void MakeWithPillow(const QString& body, const QString& out) {
    const QString script =
        QStringLiteral(
            "import sys\nfrom PIL import Image\nout = sys.argv[1]\n"
            "src = Image.new('RGB', (61, 43))\n"
            "src.putdata([((x * 5 + y * 3) % 256, (x * y) % 256, ((x ^ y) * 4) % 256)\n"
            "             for y in range(43) for x in range(61)])\n") +
        body;
    const ProcessResult r = RunPython(script, {out});
    QVERIFY2(r.ExitCode == 0, r.Err.constData());
  }

 private slots:
  void initTestCase() { QVERIFY(Dir.isValid()); }

  // A signature needs all six bytes "GIF87a" or "GIF89a"; bytes after them do not matter, while
  // another version or a four-byte prefix is refused.
  void RecognisesSignatureAndExtension() {
    const Codec* codec = CodecRegistry::Instance().ForFileType(PictureFileType::Gif);
    QVERIFY(codec);
    QVERIFY(CanReadExtension(QStringLiteral("a.GIF")));
    QVERIFY(codec->MatchesSignature(ByteView(reinterpret_cast<const std::uint8_t*>("GIF87a"), 6)));
    QVERIFY(
        codec->MatchesSignature(ByteView(reinterpret_cast<const std::uint8_t*>("GIF89a.."), 8)));
    QVERIFY(!codec->MatchesSignature(ByteView(reinterpret_cast<const std::uint8_t*>("GIF88a"), 6)));
    QVERIFY(!codec->MatchesSignature(ByteView(reinterpret_cast<const std::uint8_t*>("GIF8"), 4)));
  }

  // Files made by Pillow: facts, pixels against Pillow's decoding, transparency.
  void ReadsPillowFiles_data() {
    // Each recipe also sets the expected palette depth (`bits`), the colour count text the header
    // gives (`colors`), the size, and whether an alpha plane results.
    QTest::addColumn<QString>("recipe");  // Pillow code saving to `out`, from the picture `src`
    QTest::addColumn<int>("bits");
    QTest::addColumn<QString>("colors");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("alpha");
    QTest::newRow("palette 256") << "src.quantize(256).save(out, interlace=False)" << 8 << "256"
                                 << QSize(61, 43) << false;
    QTest::newRow("palette 16") << "src.convert('P', palette=Image.ADAPTIVE, colors=16).save(out)"
                                << 4 << "16" << QSize(61, 43) << false;
    QTest::newRow("interlaced")
        << "src.convert('P', palette=Image.ADAPTIVE, colors=64).save(out, interlace=True)" << 6
        << "64" << QSize(61, 43) << false;
    // Pixel (3, 4) is set to index 7, which is then declared transparent, so that pixel at least
    // must come out with alpha 0.
    QTest::newRow("transparency")
        << "p = src.convert('P', palette=Image.ADAPTIVE, colors=32)\np.putpixel((3, 4), "
           "7)\np.save(out, transparency=7)"
        << 5 << "32" << QSize(61, 43) << true;
    // A grey picture is saved as a 256-entry palette, hence 8 bits like the 256-colour row.
    QTest::newRow("grey") << "src.convert('L').save(out)" << 8 << "256" << QSize(61, 43) << false;
    // Only the first frame is read; its 8 colours give 3 bits.
    QTest::newRow("two frames") << "a = src.convert('P', palette=Image.ADAPTIVE, colors=8); b = "
                                   "src.rotate(90).convert('P', palette=Image.ADAPTIVE, colors=8)\n"
                                   "a.save(out, save_all=True, append_images=[b])"
                                << 3 << "8" << QSize(61, 43) << false;
  }

  void ReadsPillowFiles() {
    QFETCH(QString, recipe);
    QFETCH(int, bits);
    QFETCH(QString, colors);
    QFETCH(QSize, size);
    QFETCH(bool, alpha);
    // The file is named after the row, e.g. "two frames" gives two_frames.gif;
    // SurvivesDamagedCopies later reads these same names.
    const QString path = PathOf(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_') +
                                QStringLiteral(".gif"));
    MakeWithPillow(recipe, path);

    const HeaderFacts facts = ReadHeaderFacts(path);
    QCOMPARE(facts.FileType, PictureFileType::Gif);
    QCOMPARE(QSize(facts.Width, facts.Height), size);
    // The header's bits times samples, e.g. 5 × 1 for the 32-colour row, must turn into the same
    // count text Pillow's recipe asked for.
    QCOMPARE(ColorCountText(facts.BitsPerSample * facts.SamplesPerPixel), colors);

    const Picture picture = ReadPicture(path);
    QCOMPARE(picture.Params.FileType, PictureFileType::Gif);
    QCOMPARE(picture.Params.BitsPerSample, bits);
    QCOMPARE(picture.Params.SamplesPerPixel, 1);
    QCOMPARE(picture.Params.DpiX, kDefaultDpi);
    // The reader always gives true colour, keeping the palette depth only in Params.
    QCOMPARE(picture.Image.format(), QImage::Format_BGR888);
    QCOMPARE(picture.Image.size(), size);
    QString error;
    const QImage expected = DecodeWithPillow(path, &error);
    QVERIFY2(!expected.isNull(), qPrintable(error));
    // Only files without transparency are compared pixel for pixel; with transparency the check
    // goes through the alpha plane instead.
    if (!alpha) QCOMPARE(MaxChannelDifference(picture.Image, expected), 0);
    QCOMPARE(picture.HasAlpha(), alpha);
    if (alpha) {
      QCOMPARE(picture.Alpha, AlphaWithPillow(path));
      QCOMPARE(int(picture.Alpha.constScanLine(4)[3]), 0);
    }
  }

  // A first frame smaller than the screen sits at its offset; the rest shows the background.
  void ReadsFrameOffset() {
    // A 3 x 2 frame of red written by us, then moved to (4, 3) on an 8 x 6 screen whose
    // background is entry 2 (green) of the 4-entry table {black, red, green, (unused)}.
    Picture frame;
    frame.Image = QImage(3, 2, QImage::Format_Indexed8);
    frame.Image.setColorTable({qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0)});
    // Every pixel is index 1, red.
    frame.Image.fill(1);
    QByteArray gif = EncodePicture(frame, QStringLiteral("gif"));
    // Offset 25 = 6 signature bytes + 7 screen descriptor bytes + 4 colours × 3 bytes.
    QCOMPARE(gif.at(6 + 7 + 12), '\x2c');  // no extension: the descriptor follows the table
    // GIF sizes are little-endian 16-bit values, so offsets 6 and 8 are the low bytes of width and
    // height; 8 and 6 fit in them.
    gif[6] = 8;                            // screen width
    gif[8] = 6;                            // screen height
    gif[11] = 2;                           // background index
    // Left and top are the low bytes 1 and 3 bytes past the descriptor's 0x2c marker.
    gif[6 + 7 + 12 + 1] = 4;               // frame left
    gif[6 + 7 + 12 + 3] = 3;               // frame top
    const QString path = PathOf(QStringLiteral("offset.gif"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(gif);
    file.close();

    const Picture picture = ReadPicture(path);
    // The picture takes the screen's 8 × 6 size, not the frame's 3 × 2.
    QCOMPARE(picture.Image.size(), QSize(8, 6));
    QString error;
    const QImage expected = DecodeWithPillow(path, &error);
    QVERIFY2(!expected.isNull(), qPrintable(error));
    const QImage ours = picture.Image.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 8; ++x) {
        // The frame covers columns 4 to 6 and rows 3 to 4.
        const bool inFrame = x >= 4 && x < 7 && y >= 3 && y < 5;
        QCOMPARE(ours.pixel(x, y), inFrame ? qRgb(255, 0, 0) : qRgb(0, 255, 0));
        // Pillow is checked only inside the frame; outside it, only our fill with the background
        // entry is checked.
        if (inFrame) QCOMPARE(expected.pixel(x, y), ours.pixel(x, y));
      }
    }
  }

  // Our output decodes in Pillow to our pixels, with the palette size we chose.
  void WritesPalettes_data() {
    QTest::addColumn<QString>("form");
    // BitsPerSample asked of the writer, 0 meaning no request; `tableSize` is the palette entry
    // count Pillow then reports.
    QTest::addColumn<int>("requestedBits");
    QTest::addColumn<int>("tableSize");
    QTest::newRow("indexed 16 colours") << "indexed16" << 4 << 16;
    // A request for 8 bits is kept even though 5 colours would fit a smaller table.
    QTest::newRow("indexed 5 colours at 8 bits") << "indexed5" << 8 << 256;
    // With no request the table is the smallest power of two holding 5 colours: 8.
    QTest::newRow("indexed 5 colours, no request") << "indexed5" << 0 << 8;
    QTest::newRow("1-bit") << "mono" << 1 << 2;
    // 8 x 3 asks for no palette depth: the 100 colours get the smallest table that holds them.
    QTest::newRow("true colour, few colours") << "fewColours" << 8 << 128;
    QTest::newRow("true colour photo") << "photo" << 8 << 256;
  }

  void WritesPalettes() {
    QFETCH(QString, form);
    QFETCH(int, requestedBits);
    QFETCH(int, tableSize);
    const QImage photo = MakeTestPicture(90, 70);
    Picture picture;
    picture.Params.BitsPerSample = requestedBits;
    picture.Params.SamplesPerPixel = 1;
    if (form == QLatin1String("indexed16")) {
      picture.Image = ReduceColors(photo, 16);
    } else if (form == QLatin1String("indexed5")) {
      picture.Image = ReduceColors(photo, 5);
    } else if (form == QLatin1String("mono")) {
      picture.Image = DitherToBlackAndWhite(photo);
    } else if (form == QLatin1String("fewColours")) {
      // The 100 colours are turned back into true colour, so the writer has to build the palette
      // itself.
      picture.Image = ReduceColors(photo, 100).convertToFormat(QImage::Format_BGR888);
      picture.Params.SamplesPerPixel = 3;
    } else {
      picture.Image = photo;
      picture.Params.SamplesPerPixel = 3;
    }
    // Bits are in the name because two rows share the form indexed5; without them one file would
    // replace the other.
    const QString path = PathOf(QStringLiteral("out_%1_%2.gif").arg(form).arg(requestedBits));
    WritePicture(picture, path);

    // Palette data is 3 bytes per entry, so its length over 3 is the table size.
    const ProcessResult described =
        RunPython(QStringLiteral("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                                 "print(im.mode, len(im.palette.getdata()[1]) // 3)\n"),
                  {path});
    // e.g. the no-request row must print "P 8".
    QCOMPARE(described.Out.trimmed(), QStringLiteral("P %1").arg(tableSize).toLatin1());

    const QImage decoded = DecodeWithPillow(path);
    const Picture back = ReadPicture(path);
    // Our reading of our own file must match Pillow's exactly, whichever form was written.
    QCOMPARE(MaxChannelDifference(back.Image, decoded), 0);
    if (form == QLatin1String("photo")) {
      // A true-colour photo is reduced: close to the source, never more than 256 colours.
      QVERIFY(CountColors(back.Image, 256) <= 256);
      // Reduction may move colours, but by less than 128 in any channel.
      QVERIFY(MaxChannelDifference(decoded, photo) < 128);
    } else {
      // Palette pictures must round-trip without any change to their pixels.
      QCOMPARE(MaxChannelDifference(decoded, picture.Image), 0);
    }
  }

  // An alpha plane becomes a transparent colour: pixels with alpha under 128.
  void WritesTransparency_data() {
    QTest::addColumn<QString>("form");
    QTest::newRow("true colour") << "bgr";
    QTest::newRow("indexed with full palette") << "indexed256";
  }

  void WritesTransparency() {
    QFETCH(QString, form);
    Picture picture;
    picture.Image = form == QLatin1String("bgr") ? MakeTestPicture(40, 30)
                                                 : ReduceColors(MakeTestPicture(40, 30), 256);
    picture.Alpha = QImage(40, 30, QImage::Format_Grayscale8);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) picture.Alpha.scanLine(y)[x] = uchar((x * 7 + y * 3) % 256);
    const QString path = PathOf(QStringLiteral("alpha_%1.gif").arg(form));
    WritePicture(picture, path);

    const QImage pillowAlpha = AlphaWithPillow(path);
    QCOMPARE(pillowAlpha.size(), QSize(40, 30));
    const Picture back = ReadPicture(path);
    QVERIFY(back.HasAlpha());
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 40; ++x) {
        // Alpha 127 must become transparent and 128 opaque.
        const int expected = picture.Alpha.constScanLine(y)[x] < 128 ? 0 : 255;
        QCOMPARE(int(pillowAlpha.constScanLine(y)[x]), expected);
        QCOMPARE(int(back.Alpha.constScanLine(y)[x]), expected);
      }
    }
  }

  void RefusesHostileFiles_data() {
    QTest::addColumn<QByteArray>("data");
    Picture picture;
    picture.Image = MakeTestPicture(50, 40);
    // A valid 50 × 40 file from which the cut copies below are taken.
    const QByteArray valid = EncodePicture(picture, QStringLiteral("gif"));
    QTest::newRow("zero length") << QByteArray();
    QTest::newRow("signature only") << QByteArray("GIF89a");
    QTest::newRow("truncated half") << valid.left(valid.size() / 2);
    // 40 bytes end inside the colour table that follows the 13 header bytes.
    QTest::newRow("truncated in table") << valid.left(40);
    // Keeps the header and what would be a 256-entry table, then puts the trailer byte straight
    // after, so no frame remains.
    QTest::newRow("no frame") << valid.left(13 + 3 * 256) + QByteArray(";");
    QByteArray garbage("GIF89a");
    // Fixed bytes after a valid signature, the same on every run.
    for (int i = 0; i < 400; ++i) garbage += char((i * 151 + 7) % 256);
    QTest::newRow("garbage") << garbage;
    // A screen of 65535 x 65535 with a frame of the same size and no data.
    QByteArray absurd("GIF89a\xff\xff\xff\xff\x00\x00\x00", 13);
    absurd += QByteArray("\x2c\x00\x00\x00\x00\xff\xff\xff\xff\x00\x02\x01\x00\x3b", 14);
    QTest::newRow("absurd dimensions") << absurd;
  }

  void RefusesHostileFiles() {
    QFETCH(QByteArray, data);
    // An empty text means RefusalProblem found nothing wrong; otherwise the text is shown as the
    // failure.
    const QString problem = RefusalProblem(data, QStringLiteral("gif"));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
  }
  // Files with damaged bytes or cut short anywhere.
  void SurvivesDamagedCopies_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("interlaced") << "interlaced.gif";
    QTest::newRow("transparency") << "transparency.gif";
    QTest::newRow("two frames") << "two_frames.gif";
  }

  void SurvivesDamagedCopies() {
    QFETCH(QString, file);
    // These files are written by ReadsPillowFiles under its row names.
    const QByteArray valid = ReadAll(PathOf(file));
    // Running this test alone finds no file, so it is skipped rather than failed.
    if (valid.isEmpty()) QSKIP("the file is made by an earlier test of this run");
    const QString problem = DamagedCopiesProblem(valid, QStringLiteral("gif"), 200, 4321, 6);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
  }
};

// GUILESS: the tests need no display.
QTEST_GUILESS_MAIN(TestGif)
#include "tst_Gif.moc"
