// The TIFF codec against files of other writers (Pillow, GraphicsMagick) and its output against
// Pillow's reader.

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>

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

// Writes a deterministic 70 x 50 colour picture as PNG with Pillow, the source of the fixtures
// made by GraphicsMagick and Pillow below.
const char kMakeSource[] =
    "import sys\n"
    "from PIL import Image\n"
    "im = Image.new('RGB', (70, 50))\n"
    "im.putdata([((x * 5 + y * 3) % 256, (x * y) % 256, ((x ^ y) * 4) % 256)\n"
    "            for y in range(50) for x in range(70)])\n"
    "im.save(sys.argv[1])\n";

// Pillow's view of a TIFF: mode, compression name, bits per sample and photometric tag.
const char kDescribe[] =
    "import sys\n"
    "from PIL import Image\n"
    "im = Image.open(sys.argv[1])\n"
    "t = im.tag_v2\n"
    "bits = t.get(258)\n"
    "bits = bits[0] if isinstance(bits, tuple) else bits\n"
    "print(im.mode, im.info.get('compression'), bits, t.get(262))\n";

}  // namespace

// Tests the TIFF codec against files written by GraphicsMagick and Pillow, and its own output
// against Pillow's reader. Every fixture is derived from one 70 x 50 PNG made in initTestCase, and
// later slots reuse .tif files written by earlier ones in the same run.
class TestTiff : public QObject, FixtureFolder {
  Q_OBJECT

 private:
  // Path of the source PNG, set by initTestCase. MakeWithGm, MakeWithPillow and Source all depend
  // on it.
  QString SourcePng;

  // Runs `gm convert <source> <args> <out>` on the source PNG.
  void MakeWithGm(const QStringList& args, const QString& out) {
    const ProcessResult r = RunProgram(
        QStringLiteral("gm"), QStringList{QStringLiteral("convert")} << SourcePng << args << out);
    QVERIFY2(r.ExitCode == 0, r.Err.constData());
  }

  // Prepends a preamble that opens the source as `im` and names the output `out`, then appends the
  // recipe. A recipe must use those two names and do its own saving.
  void MakeWithPillow(const QString& body, const QString& out) {
    const QString script = QStringLiteral(
                               "import sys\nfrom PIL import Image\n"
                               "im = Image.open(sys.argv[1]); im.load()\nout = sys.argv[2]\n") +
                           body;
    const ProcessResult r = RunPython(script, {SourcePng, out});
    QVERIFY2(r.ExitCode == 0, r.Err.constData());
  }

  // Returns Pillow's mode, compression name, bits per sample and photometric tag, in that order,
  // split on spaces. If the script fails, the output is empty and the list holds one empty string,
  // so value(1) and later entries are empty.
  QStringList Describe(const QString& path) {
    const ProcessResult r = RunPython(QString::fromLatin1(kDescribe), {path});
    return QString::fromUtf8(r.Out).trimmed().split(QLatin1Char(' '));
  }

  // The source picture, read by Qt's own PNG reader so that these tests do not depend on ours.
  Picture Source() {
    Picture picture;
    picture.Image = QImage(SourcePng).convertToFormat(QImage::Format_BGR888);
    return picture;
  }

 private slots:
  // Writes the shared source PNG that every later slot builds from.
  void initTestCase() {
    QVERIFY(Dir.isValid());
    SourcePng = PathOf(QStringLiteral("source.png"));
    const ProcessResult r = RunPython(QString::fromLatin1(kMakeSource), {SourcePng});
    QVERIFY2(r.ExitCode == 0, r.Err.constData());
  }

  void RecognisesSignatureAndExtensions() {
    const Codec* codec = CodecRegistry::Instance().ForFileType(PictureFileType::Tiff);
    QVERIFY(codec);
    QVERIFY(CanReadExtension(QStringLiteral("x.TIF")));
    QVERIFY(CanReadExtension(QStringLiteral("tiff")));
    // Little-endian "II*\0" and big-endian "MM\0*", each also with 43 ('+') in place of 42, the
    // BigTIFF form.
    for (const char* head : {"II*\0", "MM\0*", "II+\0", "MM\0+"})
      QVERIFY(codec->MatchesSignature(ByteView(reinterpret_cast<const std::uint8_t*>(head), 4)));
    // Three bytes are too short to match. "MM*\0" fails because big-endian files put the 42 in the
    // second byte of the 16-bit field.
    QVERIFY(!codec->MatchesSignature(ByteView(reinterpret_cast<const std::uint8_t*>("II*"), 3)));
    QVERIFY(!codec->MatchesSignature(ByteView(reinterpret_cast<const std::uint8_t*>("MM*\0"), 4)));
  }

  // Files of other writers: facts, compression kind and pixels against Pillow's decoding (or
  // against the 8-bit source where Pillow cannot be the reference).
  void ReadsOtherWriters_data() {
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("recipe");  // gm arguments, or Pillow code saving `im` to `out`
    // The expected Params.TiffCompressionKind as this table pairs it: 0 none, 1 CCITT, 2 G3 1-D, 3
    // G3 2-D, 4 G4, 5 LZW, 7 JPEG, 8 PackBits, 9 Deflate.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("samples");
    // Expected ColorCountText of bits x samples. 24 gives "16 M", 32 gives "32 M", 16 gives
    // "65,536", 8 gives "256", 1 gives "2", and 48 gives "Unknown".
    QTest::addColumn<QString>("colors");
    QTest::addColumn<int>("dpi");
    // "source" compares with the 8-bit source instead of Pillow; "none" skips the pixel
    // comparison.
    QTest::addColumn<QString>("reference");  // "pillow", "source" or "none"
    // The largest channel difference allowed. Only the JPEG row allows any (3), for JPEG's lossy
    // coding.
    QTest::addColumn<int>("tolerance");

    QTest::newRow("rgb none") << "pil"
                              << "im.save(out, compression=None)" << 0 << 8 << 3 << "16 M"
                              << kDefaultDpi << "pillow" << 0;
    QTest::newRow("rgb lzw") << "pil"
                             << "im.save(out, compression='tiff_lzw')" << 5 << 8 << 3 << "16 M"
                             << kDefaultDpi << "pillow" << 0;
    QTest::newRow("rgb packbits") << "pil"
                                  << "im.save(out, compression='packbits')" << 8 << 8 << 3 << "16 M"
                                  << kDefaultDpi << "pillow" << 0;
    QTest::newRow("rgb deflate") << "pil"
                                 << "im.save(out, compression='tiff_adobe_deflate')" << 9 << 8 << 3
                                 << "16 M" << kDefaultDpi << "pillow" << 0;
    // Tiled, so the reader must assemble 32 x 32 tiles, including the partial tiles at the 70 x 50
    // edges.
    QTest::newRow("rgb tiled") << "gm"
                               << "-define tiff:tile-geometry=32x32 -compress LZW" << 5 << 8 << 3
                               << "16 M" << kDefaultDpi << "pillow" << 0;
    // Planar configuration: each channel is stored as its own plane.
    QTest::newRow("rgb planes") << "gm"
                                << "-interlace plane -compress None" << 0 << 8 << 3 << "16 M"
                                << kDefaultDpi << "pillow" << 0;
    QTest::newRow("rgb jpeg ycbcr")
        << "gm"
        << "-compress JPEG -quality 90" << 7 << 8 << 3 << "16 M" << kDefaultDpi << "pillow" << 3;
    // 16 bits a sample is scaled down to 8, so the 8-bit source is the reference and must be
    // matched exactly.
    QTest::newRow("rgb 48-bit") << "gm"
                                << "-depth 16 -compress None" << 0 << 16 << 3 << "Unknown"
                                << kDefaultDpi << "source" << 0;
    // No pixel reference here; Reads16BitGreyValues checks 16-bit grey scaling with known values.
    QTest::newRow("grey 16-bit") << "gm"
                                 << "-colorspace gray -depth 16 -compress LZW" << 5 << 16 << 1
                                 << "65,536" << kDefaultDpi << "none" << 0;
    // The alpha plane is a copy of the green channel; ReadsOtherWriters checks that relation
    // instead of comparing alpha with Pillow.
    QTest::newRow("rgba") << "pil"
                          << "im.putalpha(im.getchannel('G')); im.save(out)" << 0 << 8 << 4
                          << "32 M" << kDefaultDpi << "pillow" << 0;
    QTest::newRow("palette") << "pil"
                             << "im.quantize(200).save(out)" << 0 << 8 << 1 << "256" << kDefaultDpi
                             << "pillow" << 0;
    QTest::newRow("grey") << "pil"
                          << "im.convert('L').save(out, compression='tiff_lzw')" << 5 << 8 << 1
                          << "256" << kDefaultDpi << "pillow" << 0;
    QTest::newRow("bilevel g3 1-d") << "pil"
                                    << "im.convert('1').save(out, compression='group3')" << 2 << 1
                                    << 1 << "2" << kDefaultDpi << "pillow" << 0;
    QTest::newRow("bilevel g3 2-d")
        << "gm"
        << "-monochrome -compress Fax -define tiff:group-three-options=1" << 3 << 1 << 1 << "2"
        << kDefaultDpi << "pillow" << 0;
    QTest::newRow("bilevel g4") << "pil"
                                << "im.convert('1').save(out, compression='group4')" << 4 << 1 << 1
                                << "2" << kDefaultDpi << "pillow" << 0;
    QTest::newRow("bilevel ccitt rle") << "pil"
                                       << "im.convert('1').save(out, compression='tiff_ccitt')" << 1
                                       << 1 << 1 << "2" << kDefaultDpi << "pillow" << 0;
    // Only the first page is checked: 8-bit RGB, not the grey second page.
    QTest::newRow("two pages") << "pil"
                               << "im.save(out, save_all=True, append_images=[im.convert('L')])"
                               << 0 << 8 << 3 << "16 M" << kDefaultDpi << "pillow" << 0;
    // CMYK converted back must equal the source exactly, with 4 samples reported.
    QTest::newRow("cmyk") << "pil"
                          << "im.convert('CMYK').save(out, compression='tiff_lzw')" << 5 << 8 << 4
                          << "32 M" << kDefaultDpi << "source" << 0;
    QTest::newRow("dpi 300") << "pil"
                             << "im.save(out, dpi=(300, 300))" << 0 << 8 << 3 << "16 M" << 300
                             << "pillow" << 0;
    // 118.11 pixels per centimetre times 2.54 is 299.9994 dots per inch, expected as 300.
    QTest::newRow("dpi cm") << "gm"
                            << "-units PixelsPerCentimeter -density 118.11 -compress None" << 0 << 8
                            << 3 << "16 M" << 300 << "pillow" << 0;
  }

  void ReadsOtherWriters() {
    QFETCH(QString, tool);
    QFETCH(QString, recipe);
    QFETCH(int, kind);
    QFETCH(int, bits);
    QFETCH(int, samples);
    QFETCH(QString, colors);
    QFETCH(int, dpi);
    QFETCH(QString, reference);
    QFETCH(int, tolerance);

    // Tag-based file names. "rgb lzw" becomes rgb_lzw.tif, which RefusesHostileFiles_data and
    // SurvivesDamagedCopies read later.
    const QString path = PathOf(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_') +
                                QStringLiteral(".tif"));
    // gm recipes are split on single spaces, so a gm argument cannot itself contain a space.
    if (tool == QLatin1String("gm"))
      MakeWithGm(recipe.split(QLatin1Char(' ')), path);
    else
      MakeWithPillow(recipe, path);

    const HeaderFacts facts = ReadHeaderFacts(path);
    QCOMPARE(facts.FileType, PictureFileType::Tiff);
    QCOMPARE(facts.Width, 70);
    QCOMPARE(facts.Height, 50);
    QCOMPARE(facts.BitsPerSample, bits);
    QCOMPARE(facts.SamplesPerPixel, samples);
    QCOMPARE(ColorCountText(facts.BitsPerSample * facts.SamplesPerPixel), colors);
    QCOMPARE(facts.DpiX, dpi);

    const Picture picture = ReadPicture(path);
    QCOMPARE(picture.Image.format(), QImage::Format_BGR888);
    QCOMPARE(picture.Image.size(), QSize(70, 50));
    QCOMPARE(picture.Params.FileType, PictureFileType::Tiff);
    QCOMPARE(picture.Params.TiffCompressionKind, kind);
    QCOMPARE(picture.Params.BitsPerSample, bits);
    QCOMPARE(picture.Params.SamplesPerPixel, samples);
    QCOMPARE(picture.Params.DpiX, dpi);
    QCOMPARE(picture.Params.DpiY, dpi);

    if (reference == QLatin1String("pillow")) {
      QString error;
      const QImage expected = DecodeWithPillow(path, &error);
      QVERIFY2(!expected.isNull(), qPrintable(error));
      const int difference = MaxChannelDifference(picture.Image, expected);
      QVERIFY2(difference >= 0 && difference <= tolerance, qPrintable(QString::number(difference)));
    } else if (reference == QLatin1String("source")) {
      // For "source" rows the difference must equal the tolerance exactly, which is 0 in every
      // such row.
      QCOMPARE(MaxChannelDifference(picture.Image, Source().Image), tolerance);
    }
    // In BGR888 the green byte of pixel x sits at 3x + 1, so alpha must equal that byte at each
    // sampled point.
    if (recipe.contains(QLatin1String("putalpha"))) {  // the alpha plane is the green channel
      QVERIFY(picture.HasAlpha());
      for (int y = 0; y < 50; y += 7)
        for (int x = 0; x < 70; x += 5)
          QCOMPARE(int(picture.Alpha.constScanLine(y)[x]),
                   int(picture.Image.constScanLine(y)[3 * x + 1]));
    } else {
      QVERIFY(!picture.HasAlpha());
    }
  }

  // 16-bit grey with known values: each is scaled to 8 bits with rounding.
  void Reads16BitGreyValues() {
    // Pillow's 'I;16' mode writes unsigned 16-bit grey. The values are (x*1031 + y*7) % 65536, so
    // the 64 columns spread over nearly the whole range.
    const QString path = PathOf(QStringLiteral("grey16_values.tif"));
    const ProcessResult r = RunPython(
        QStringLiteral(
            "import sys\nfrom PIL import Image\n"
            "im = Image.new('I;16', (64, 4))\n"
            "im.putdata([(x * 1031 + y * 7) % 65536 for y in range(4) for x in range(64)])\n"
            "im.save(sys.argv[1])\n"),
        {path});
    QVERIFY2(r.ExitCode == 0, r.Err.constData());
    const Picture picture = ReadPicture(path);
    QCOMPARE(picture.Params.BitsPerSample, 16);
    QCOMPARE(picture.Params.SamplesPerPixel, 1);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 64; ++x) {
        const int value = (x * 1031 + y * 7) % 65536;
        // Rounds to nearest. x=1, y=0 gives 1031, and (262905 + 32767) / 65535 = 4. x=63, y=3
        // gives 64974, which scales to 253.
        const int expected = (value * 255 + 32767) / 65535;
        // Grey is expected in all three channels, so each of the BGR bytes is checked.
        const uchar* p = picture.Image.constScanLine(y) + 3 * x;
        QCOMPARE(int(p[0]), expected);
        QCOMPARE(int(p[1]), expected);
        QCOMPARE(int(p[2]), expected);
      }
    }
  }

  // Files of Pillow's own test images that readers have stumbled over, against Pillow's
  // reading: 16-bit grey held in 32-bit signed samples (Pillow's integer pictures; Pillow gives
  // the values, 0 to 65535), and two that this Pillow cannot open, where its reading of the
  // directory and the strips' bytes are the reference: 39 strips under a RowsPerStrip that says
  // one, and separate planes whose extra (meaningless) plane is missing.
  void ReadsFilesOtherReadersStumbleOver_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QSize>("size");
    QTest::newRow("16-bit grey in 32-bit signed samples")
        << "16_bit_binary_pgm.tiff" << QSize(20, 100);
    QTest::newRow("RowsPerStrip past the picture")
        << "tiff_overflow_rows_per_strip.tif" << QSize(278, 374);
    QTest::newRow("separate planes, extra plane missing")
        << "separate_planar_extra_samples.tiff" << QSize(50, 50);
  }

  void ReadsFilesOtherReadersStumbleOver() {
    QFETCH(QString, fixture);
    QFETCH(QSize, size);
    // The reference script. If Pillow opens the file, 'I' mode values are scaled to 8 bits with
    // the same rounding as Reads16BitGreyValues, and zero or negative values become 0. If Pillow
    // fails, the script parses the first directory itself and concatenates each plane's strips,
    // inflating them when compression (tag 259) is 8. It keeps 3 planes for RGB photometric and 1
    // otherwise, and drops extra planes. The output is "w h\n" followed by RGB bytes.
    static const char kReference[] =
        "import sys, zlib\n"
        "from PIL import Image, TiffImagePlugin\n"
        "path = sys.argv[1]\n"
        "try:\n"
        "    im = Image.open(path)\n"
        "    im.load()\n"
        "    if im.mode == 'I':\n"
        "        im = Image.frombytes('L', im.size, bytes(\n"
        "            min(255, (v * 255 + 32767) // 65535) if v > 0 else 0 for v in im.getdata()))\n"
        "except Exception:\n"
        "    with open(path, 'rb') as f:\n"
        "        ifd = TiffImagePlugin.ImageFileDirectory_v2(f.read(8))\n"
        "        f.seek(ifd.next)\n"
        "        ifd.load(f)\n"
        "        w, h = ifd[256], ifd[257]\n"
        "        planes = ifd.get(277, 1) if ifd.get(284, 1) == 2 else 1\n"
        "        colour = 3 if ifd[262] == 2 else 1\n"
        "        offsets, counts = ifd[273], ifd[279]\n"
        "        per = len(offsets) // planes\n"
        "        bands = []\n"
        "        for p in range(colour):\n"
        "            raw = b''\n"
        "            for i in range(p * per, (p + 1) * per):\n"
        "                f.seek(offsets[i])\n"
        "                chunk = f.read(counts[i])\n"
        "                raw += zlib.decompress(chunk) if ifd[259] == 8 else chunk\n"
        "            bands.append(Image.frombytes('L', (w, h), raw[:w * h]))\n"
        "        im = bands[0] if colour == 1 else Image.merge('RGB', bands)\n"
        "rgb = im.convert('RGB')\n"
        "sys.stdout.buffer.write(b'%d %d\\n' % rgb.size)\n"
        "sys.stdout.buffer.write(rgb.tobytes())\n";
    const QString path = FixturePath(fixture);
    const ProcessResult r = RunPython(QString::fromLatin1(kReference), {path});
    QVERIFY2(r.ExitCode == 0, r.Err.constData());
    const qsizetype eol = r.Out.indexOf('\n');
    // The size line must match the row, and the byte count must be exactly w*h*3 so that the row
    // copies stay in bounds.
    QCOMPARE(r.Out.left(eol),
             QStringLiteral("%1 %2").arg(size.width()).arg(size.height()).toUtf8());
    QCOMPARE(r.Out.size() - eol - 1, qsizetype(size.width()) * size.height() * 3);
    QImage expected(size, QImage::Format_RGB888);
    for (int y = 0; y < size.height(); ++y)
      std::memcpy(expected.scanLine(y),
                  r.Out.constData() + eol + 1 + qsizetype(y) * size.width() * 3,
                  std::size_t(size.width()) * 3);
    // A picture worth comparing: not one colour.
    QVERIFY(expected.pixelColor(0, 0) != expected.pixelColor(size.width() - 1, size.height() - 1));

    const Picture picture = ReadPicture(path);
    QCOMPARE(picture.Image.size(), size);
    // An empty Damage string means the codec read the file without reporting damage.
    QCOMPARE(picture.Params.Damage, QString());
    QCOMPARE(MaxChannelDifference(picture.Image, expected), 0);
  }

  // Our output for each compression kind: Pillow names the compression and decodes our pixels.
  void WritesEachCompression_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("pillowName");
    // Pillow's compression name for each kind written. Both G3 kinds report "group3", so the 2-D
    // option is checked separately below.
    QTest::newRow("none") << 0 << "raw";
    QTest::newRow("ccitt 1d") << 1 << "tiff_ccitt";
    QTest::newRow("g3 1d") << 2 << "group3";
    QTest::newRow("g3 2d") << 3 << "group3";
    QTest::newRow("g4") << 4 << "group4";
    QTest::newRow("lzw") << 5 << "tiff_lzw";
    QTest::newRow("packbits") << 8 << "packbits";
  }

  void WritesEachCompression() {
    QFETCH(int, kind);
    QFETCH(QString, pillowName);
    Picture picture = Source();
    picture.Params.TiffCompressionKind = kind;
    // A resolution other than the default, so the read-back can show that 200 survived.
    picture.Params.DpiX = picture.Params.DpiY = 200;
    const QString path = PathOf(QStringLiteral("out_%1.tif").arg(kind));
    // Files are named by kind number, such as out_5.tif, so rows do not overwrite each other.
    WritePicture(picture, path);

    // The fax kinds 1 to 4 store only black and white, so Pillow must see mode "1" and the reader
    // must report 1 bit a sample.
    const bool fax = kind >= 1 && kind <= 4;
    const QStringList described = Describe(path);
    QCOMPARE(described.value(0), fax ? QStringLiteral("1") : QStringLiteral("RGB"));
    QCOMPARE(described.value(1), pillowName);

    // The fax kinds hold the dithered black-and-white picture.
    const QImage expected = fax ? MonoToBgr(DitherToBlackAndWhite(picture.Image)) : picture.Image;
    QString error;
    const QImage decoded = DecodeWithPillow(path, &error);
    QVERIFY2(!decoded.isNull(), qPrintable(error));
    QCOMPARE(MaxChannelDifference(decoded, expected), 0);

    const Picture back = ReadPicture(path);
    QCOMPARE(back.Params.TiffCompressionKind, kind);
    QCOMPARE(back.Params.BitsPerSample, fax ? 1 : 8);
    QCOMPARE(back.Params.DpiX, 200);
    QCOMPARE(MaxChannelDifference(back.Image, expected), 0);
    if (kind == 3 || kind == 2) {
      // Tag 292 is T4Options; its bit 0 marks 2-D coding. It must be 1 for kind 3 and 0 (or
      // absent) for kind 2.
      const ProcessResult r =
          RunPython(QStringLiteral("import sys\nfrom PIL import Image\n"
                                   "print(Image.open(sys.argv[1]).tag_v2.get(292, 0) & 1)\n"),
                    {path});
      QCOMPARE(r.Out.trimmed(), kind == 3 ? QByteArray("1") : QByteArray("0"));
    }
  }

  // The forms other than 24-bit colour: palette with the requested depth, 1-bit, grey, alpha.
  void WritesOtherForms_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("pillowMode");
    QTest::addColumn<int>("fileBits");
    QTest::newRow("palette 16 colours 4 bits") << "palette4"
                                               << "P" << 4;
    QTest::newRow("palette 200 colours") << "palette8"
                                         << "P" << 8;
    QTest::newRow("1-bit") << "mono"
                           << "1" << 1;
    QTest::newRow("grey") << "grey"
                          << "L" << 8;
    QTest::newRow("rgba") << "alpha"
                          << "RGBA" << 8;
  }

  void WritesOtherForms() {
    QFETCH(QString, form);
    QFETCH(QString, pillowMode);
    QFETCH(int, fileBits);
    Picture picture = Source();
    // LZW for every form, so only the form varies between rows.
    picture.Params.TiffCompressionKind = TiffCompression::Lzw;
    if (form == QLatin1String("palette4")) {
      // 16 colours with 4 bits asked must come out as a 4-bit palette file.
      picture.Image = ReduceColors(picture.Image, 16);
      picture.Params.BitsPerSample = 4;
      picture.Params.SamplesPerPixel = 1;
    } else if (form == QLatin1String("palette8")) {
      // Only the colours are reduced; the Params keep their defaults, and the file must still be
      // an 8-bit palette.
      picture.Image = ReduceColors(picture.Image, 200);
    } else if (form == QLatin1String("mono")) {
      picture.Image = DitherToBlackAndWhite(picture.Image);
    } else if (form == QLatin1String("grey")) {
      // Grey and back to BGR888 makes the three channels equal, and SamplesPerPixel 1 asks for a
      // one-sample grey file.
      picture.Image = picture.Image.convertToFormat(QImage::Format_Grayscale8)
                          .convertToFormat(QImage::Format_BGR888);
      picture.Params.SamplesPerPixel = 1;
    } else {
      // Any other form gets an alpha plane, (x*3 + y*5) % 256, so x=10, y=20 gives 130; it must
      // come back byte for byte.
      picture.Alpha = QImage(70, 50, QImage::Format_Grayscale8);
      for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 70; ++x) picture.Alpha.scanLine(y)[x] = uchar((x * 3 + y * 5) % 256);
    }
    const QString path = PathOf(QStringLiteral("form_%1.tif").arg(form));
    WritePicture(picture, path);
    const QStringList described = Describe(path);
    QCOMPARE(described.value(0), pillowMode);
    // value(2) is Pillow's bits per sample: 4 for the 16-colour palette and 8 or 1 for the others.
    QCOMPARE(described.value(2).toInt(), fileBits);

    // Each form is compared by colour, so palette and mono pictures compare with their RGB
    // rendering.
    const QImage expected = picture.Image.convertToFormat(QImage::Format_RGB888);
    QCOMPARE(MaxChannelDifference(DecodeWithPillow(path), expected), 0);
    const Picture back = ReadPicture(path);
    QCOMPARE(MaxChannelDifference(back.Image, expected), 0);
    QCOMPARE(back.HasAlpha(), picture.HasAlpha());
    if (picture.HasAlpha()) QCOMPARE(back.Alpha, picture.Alpha);
  }

  // EXIF, ICC profile and comment survive a write and a read, and Pillow finds them in our file.
  void KeepsMetadata() {
    // Image.Exif().tobytes() starts with a 6-byte "Exif\0\0" prefix. Dropping it leaves a bare
    // TIFF block, the form Params.Exif carries, which the next check confirms.
    const ProcessResult made = RunPython(QStringLiteral(
        "import sys\nfrom PIL import Image\nfrom PIL.TiffImagePlugin import IFDRational\n"
        "e = Image.Exif()\n"
        "e[0x8298] = 'Copyright Quillomar'\ne[0x010F] = 'Maker'\ne[0x0110] = 'Model 7'\n"
        "e[0x8769] = {0x9003: '2021:02:03 04:05:06', 0x829D: IFDRational(28, 10),\n"
        "             0x829A: IFDRational(1, 250), 0x9202: IFDRational(297, 100),\n"
        "             0x9201: IFDRational(-3, 2), 0x8827: 400}\n"
        "e[0x8825] = {1: 'N', 2: (IFDRational(52, 1), IFDRational(30, 1), IFDRational(31, 2))}\n"
        "sys.stdout.buffer.write(e.tobytes()[6:])\n"));
    QVERIFY2(made.ExitCode == 0, made.Err.constData());
    QVERIFY(made.Out.startsWith("MM\0*") || made.Out.startsWith("II*\0"));

    Picture picture = Source();
    picture.Params.Exif = made.Out;
    // Arbitrary bytes, not a parsable profile, so the test shows the profile is copied untouched.
    picture.Params.IccProfile = QByteArray("not a real profile, but kept byte for byte");
    // The comment is expected in Pillow's tag 270, ImageDescription.
    picture.Params.Comments = QStringList{QStringLiteral("A description")};
    const QString path = PathOf(QStringLiteral("metadata.tif"));
    WritePicture(picture, path);

    // Pillow reads the tags from our file, and from the block our reader gives back.
    const char kCheck[] =
        "import sys\nfrom PIL import Image\n"
        "def show(e):\n"
        "    x = e.get_ifd(0x8769)\n"
        "    g = e.get_ifd(0x8825)\n"
        "    r = lambda v: round(float(v), 6)  # rationals pass through single precision\n"
        "    print(e.get(0x8298), '|', e.get(0x010F), '|', x.get(0x9003), '|', r(x.get(0x829D)),\n"
        "          '|', r(x.get(0x829A)), '|', r(x.get(0x9202)), '|', r(x.get(0x9201)),\n"
        "          '|', x.get(0x8827), '|', g.get(1), [r(v) for v in g.get(2)])\n"
        "if sys.argv[1] == 'file':\n"
        "    im = Image.open(sys.argv[2])\n"
        "    show(im.getexif())\n"
        "    print(im.info.get('icc_profile'), im.tag_v2.get(270))\n"
        "else:\n"
        "    e = Image.Exif()\n"
        "    e.load(b'Exif\\x00\\x00' + open(sys.argv[2], 'rb').read())\n"
        "    show(e)\n";
    // Rationals printed rounded to 6 places: 28/10 gives 2.8, 1/250 gives 0.004, 297/100 gives
    // 2.97, -3/2 gives -1.5. The GPS value 31/2 gives 15.5.
    const QByteArray expectedTags =
        "Copyright Quillomar | Maker | 2021:02:03 04:05:06 | 2.8 | 0.004 | 2.97 | -1.5 | 400 | N "
        "[52.0, 30.0, 15.5]";
    const ProcessResult fromFile =
        RunPython(QString::fromLatin1(kCheck), {QStringLiteral("file"), path});
    QVERIFY2(fromFile.ExitCode == 0, fromFile.Err.constData());
    const QList<QByteArray> lines = fromFile.Out.trimmed().split('\n');
    // The first printed line is the tags; the second is the ICC profile's repr followed by the
    // description.
    QCOMPARE(lines.value(0).trimmed(), expectedTags);
    QCOMPARE(lines.value(1).trimmed(),
             QByteArray("b'not a real profile, but kept byte for byte' A description"));

    const Picture back = ReadPicture(path);
    QCOMPARE(back.Params.IccProfile, picture.Params.IccProfile);
    QCOMPARE(back.Params.Comments, picture.Params.Comments);
    // The EXIF block our reader returns must again start with a TIFF byte-order mark, so Pillow
    // can load it after the prefix is added back.
    QVERIFY(back.Params.Exif.startsWith("MM\0*") || back.Params.Exif.startsWith("II*\0"));
    const QString blockPath = PathOf(QStringLiteral("block.exif"));
    QFile block(blockPath);
    QVERIFY(block.open(QIODevice::WriteOnly));
    block.write(back.Params.Exif);
    block.close();
    const ProcessResult fromBlock =
        RunPython(QString::fromLatin1(kCheck), {QStringLiteral("block"), blockPath});
    QVERIFY2(fromBlock.ExitCode == 0, fromBlock.Err.constData());
    // The block from our reader must give the same tags as the file.
    QCOMPARE(fromBlock.Out.trimmed(), expectedTags);
  }

  // A camera-like JPEG's EXIF goes through our JPEG reader and TIFF writer: Pillow finds the
  // exposure tags and the copyright in the TIFF, and our TIFF reader gives them back.
  void KeepsExifFromJpeg() {
    const QString jpeg = PathOf(QStringLiteral("camera.jpg"));
    // Writes a JPEG with EXIF from the source, so the EXIF reaches the TIFF writer through the
    // JPEG reader.
    const ProcessResult made = RunPython(
        QStringLiteral(
            "import sys\nfrom PIL import Image\nfrom PIL.TiffImagePlugin import IFDRational\n"
            "im = Image.open(sys.argv[1])\ne = Image.Exif()\n"
            "e[0x8298] = 'Photographer 2021'\ne[0x0110] = 'Camera X'\n"
            "e[0x8769] = {0x9003: '2021:05:06 07:08:09', 0x829D: IFDRational(56, 10),\n"
            "             0x829A: IFDRational(1, 60), 0x9202: IFDRational(497, 100),\n"
            "             0x9201: IFDRational(59, 10)}\n"
            "im.save(sys.argv[2], quality=90, exif=e.tobytes())\n"),
        {SourcePng, jpeg});
    QVERIFY2(made.ExitCode == 0, made.Err.constData());
    // Our JPEG reader must extract the EXIF block.
    Picture picture = ReadPicture(jpeg);
    QVERIFY(!picture.Params.Exif.isEmpty());
    picture.Params.TiffCompressionKind = TiffCompression::Lzw;
    const QString tiff = PathOf(QStringLiteral("camera.tif"));
    WritePicture(picture, tiff);

    const char kShow[] =
        "import sys\nfrom PIL import Image\n"
        "e = Image.Exif()\n"
        "if sys.argv[1] == 'file':\n"
        "    e = Image.open(sys.argv[2]).getexif()\n"
        "else:\n"
        "    e.load(b'Exif\\x00\\x00' + open(sys.argv[2], 'rb').read())\n"
        "x = e.get_ifd(0x8769)\n"
        "r = lambda v: round(float(v), 6)\n"
        "print(e.get(0x8298), '|', e.get(0x0110), '|', x.get(0x9003), '|', r(x[0x829D]), '|',\n"
        "      r(x[0x829A]), '|', r(x[0x9202]), '|', r(x[0x9201]))\n";
    // 1/60 rounds to 0.016667 at 6 places; 56/10, 497/100 and 59/10 give 5.6, 4.97 and 5.9.
    const QByteArray expected =
        "Photographer 2021 | Camera X | 2021:05:06 07:08:09 | 5.6 | 0.016667 | 4.97 | 5.9";
    const ProcessResult fromFile =
        RunPython(QString::fromLatin1(kShow), {QStringLiteral("file"), tiff});
    QVERIFY2(fromFile.ExitCode == 0, fromFile.Err.constData());
    QCOMPARE(fromFile.Out.trimmed(), expected);

    // Reading the TIFF back must return an EXIF block that still holds the same tags.
    const Picture back = ReadPicture(tiff);
    const QString blockPath = PathOf(QStringLiteral("camera.exif"));
    QFile block(blockPath);
    QVERIFY(block.open(QIODevice::WriteOnly));
    block.write(back.Params.Exif);
    block.close();
    const ProcessResult fromBlock =
        RunPython(QString::fromLatin1(kShow), {QStringLiteral("block"), blockPath});
    QVERIFY2(fromBlock.ExitCode == 0, fromBlock.Err.constData());
    QCOMPARE(fromBlock.Out.trimmed(), expected);
  }

  // Damaged and hostile files give PictureError (or header facts of code 0), never a crash.
  void RefusesHostileFiles_data() {
    QTest::addColumn<QByteArray>("data");
    // This file exists only when ReadsOtherWriters ran earlier in the same run; otherwise the
    // codec's own LZW encoding of the source is used.
    QByteArray valid = ReadAll(PathOf(QStringLiteral("rgb_lzw.tif")));
    if (valid.isEmpty()) {
      Picture picture = Source();
      picture.Params.TiffCompressionKind = TiffCompression::Lzw;
      valid = EncodePicture(picture, QStringLiteral("tif"));
    }
    QTest::newRow("zero length") << QByteArray();
    QTest::newRow("signature only") << QByteArray("II*\0", 4);
    QTest::newRow("truncated half") << valid.left(valid.size() / 2);
    // 12 bytes: the 8-byte header and the first 4 bytes of whatever follows it.
    QTest::newRow("truncated header") << valid.left(12);
    QByteArray garbage("II*\0", 4);
    // Deterministic bytes, (i*73 + 11) % 256, after a valid little-endian signature.
    for (int i = 0; i < 500; ++i) garbage += char((i * 73 + 11) % 256);
    QTest::newRow("garbage") << garbage;
    // A single-strip 8-bit grey header claiming 100000 x 100000 pixels.
    QByteArray absurd("II*\0\x08\0\0\0", 8);
    // One 12-byte little-endian directory entry: tag, type (high byte zero), count, then the value
    // in the 4-byte field. Type 3 is SHORT and type 4 is LONG.
    auto entry = [&](quint16 tag, quint16 type, quint32 count, quint32 value) {
      absurd += char(tag & 255), absurd += char(tag >> 8), absurd += char(type), absurd += '\0';
      for (int i = 0; i < 4; ++i) absurd += char((count >> (8 * i)) & 255);
      for (int i = 0; i < 4; ++i) absurd += char((value >> (8 * i)) & 255);
    };
    // The directory's entry count: 6.
    absurd += char(6), absurd += '\0';
    entry(256, 4, 1, 100000);
    entry(257, 4, 1, 100000);
    entry(258, 3, 1, 8);
    entry(262, 3, 1, 1);
    // Offset 200 lies inside the filler, past 8 header bytes, 2 count bytes, 72 entry bytes and 4
    // next-offset bytes (86 in all).
    entry(273, 4, 1, 200);
    // 10 bytes of strip data against a claimed 100000 x 100000 = 10^10 grey bytes.
    entry(279, 4, 1, 10);
    // Next-directory offset 0 ends the chain; 300 bytes of 0x55 follow as strip data.
    absurd += QByteArray(4, '\0') + QByteArray(300, '\x55');
    QTest::newRow("absurd dimensions") << absurd;
    // Found by fuzzing: a directory claiming 65535 samples a pixel once kept the reader busy
    // for minutes.
    QTest::newRow("65535 samples per pixel")
        << ReadAll(FixturePath(QStringLiteral("tiff_65535_samples_per_pixel.tif")));
  }

  void RefusesHostileFiles() {
    QFETCH(QByteArray, data);
    // The row passes only when RefusalProblem returns an empty string; any text it returns becomes
    // the failure message.
    const QString problem = RefusalProblem(data, QStringLiteral("tif"));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
  }
  // Files with damaged bytes or cut short anywhere.
  void SurvivesDamagedCopies_data() {
    QTest::addColumn<QString>("file");
    // Each file was written earlier in this run by ReadsOtherWriters (by row tag) or by
    // KeepsMetadata.
    QTest::newRow("rgb lzw") << "rgb_lzw.tif";
    QTest::newRow("rgb tiled") << "rgb_tiled.tif";
    QTest::newRow("palette") << "palette.tif";
    QTest::newRow("bilevel g4") << "bilevel_g4.tif";
    QTest::newRow("rgb jpeg") << "rgb_jpeg_ycbcr.tif";
    QTest::newRow("with exif") << "metadata.tif";
  }

  void SurvivesDamagedCopies() {
    QFETCH(QString, file);
    const QByteArray valid = ReadAll(PathOf(file));
    // Run alone, this slot finds no file and skips rather than failing.
    if (valid.isEmpty()) QSKIP("the file is made by an earlier test of this run");
    // The valid bytes, extension and numbers are passed to DamagedCopiesProblem, which returns an
    // empty string when every damaged copy was handled; any text it returns becomes the failure
    // message.
    const QString problem = DamagedCopiesProblem(valid, QStringLiteral("tif"), 150, 1234, 4);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
  }
};

// A GUI-less test main: the QImage work here needs no display.
QTEST_GUILESS_MAIN(TestTiff)
#include "tst_Tiff.moc"
