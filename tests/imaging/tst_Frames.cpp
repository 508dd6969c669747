// The frames of animations and multi-page files, counted by every reader of a format that can
// hold several: files made by other programs (Pillow, avifenc, heif-enc, cjxl) with several
// frames and with one, read by the header read, the whole read and the count alone.

#include <QTemporaryDir>
#include <QtTest>

#include "common/FormatTools.h"
#include "common/TestSupport.h"
#include "imaging/PictureIO.h"

namespace {

// Writes a file of `count` frames of one format with Pillow. argv: kind, output, frame count.
// Each frame differs from the one before, so that no writer merges them. "still" kinds write a
// plain single picture; "tiff-reduced" marks every directory a reduced-resolution copy;
// "apng-default" makes the image data a picture of its own, before the animation's frames;
// "tiff-loop" points the last directory back at the first.
const char kFramesScript[] = R"(
import struct, sys
from PIL import Image
kind, out, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
frames = []
for i in range(count):
    im = Image.new('RGB', (40, 30))
    im.putdata([((x * 6 + i * 80) % 256, (y * 8) % 256, (i * 97) % 256)
                for y in range(30) for x in range(40)])
    frames.append(im)
first, rest = frames[0], frames[1:]
if kind == 'gif':
    first.save(out, save_all=True, append_images=rest, duration=100, loop=0)
elif kind == 'gif-still':
    first.save(out)
elif kind == 'webp':
    first.save(out, save_all=True, append_images=rest, duration=100, lossless=True)
elif kind == 'webp-still':
    first.save(out, lossless=True)
elif kind == 'apng':
    first.save(out, save_all=True, append_images=rest, duration=100)
elif kind == 'apng-default':
    first.save(out, save_all=True, append_images=rest, duration=100, default_image=True)
elif kind == 'png-still':
    first.save(out)
elif kind == 'tiff':
    first.save(out, save_all=True, append_images=rest)
elif kind == 'tiff-reduced':
    first.save(out, save_all=True, append_images=rest, tiffinfo={254: 1})
elif kind == 'tiff-still':
    first.save(out)
elif kind == 'tiff-loop':
    first.save(out, save_all=True, append_images=rest)
    data = bytearray(open(out, 'rb').read())
    first_ifd = at = struct.unpack_from('<I', data, 4)[0]
    while True:
        entries = struct.unpack_from('<H', data, at)[0]
        next_at = at + 2 + 12 * entries
        following = struct.unpack_from('<I', data, next_at)[0]
        if following == 0:
            struct.pack_into('<I', data, next_at, first_ifd)
            break
        at = following
    open(out, 'wb').write(data)
else:
    for i, im in enumerate(frames):
        im.save('%s.%d.png' % (out, i))
)";

}  // namespace

class TestFrames : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir Dir;

  // The file of the row: made by Pillow, or (avif, heic, jxl) by the format's own encoder from
  // what Pillow made. Empty, with a warning, when it could not be made.
  QString Make(const QString& kind, int count, const QString& extension) {
    const QString path = Dir.filePath(kind + QString::number(count) + QLatin1Char('.') + extension);
    const bool ownTool = kind == QStringLiteral("avif") || kind == QStringLiteral("heic") ||
                         kind == QStringLiteral("jxl");
    const QString pillowKind = !ownTool                        ? kind
                               : kind == QStringLiteral("jxl") ? QStringLiteral("apng")
                                                               : QStringLiteral("frames");
    const QString pillowOut = kind == QStringLiteral("jxl") ? path + QStringLiteral(".png") : path;
    const ProcessResult made = RunPython(QString::fromLatin1(kFramesScript),
                                         {pillowKind, pillowOut, QString::number(count)});
    if (made.ExitCode != 0) return {};
    if (!ownTool) return path;
    QStringList inputs;
    for (int i = 0; i < count; ++i) inputs << path + QStringLiteral(".%1.png").arg(i);
    // avifenc makes an image sequence of several inputs, heif-enc a top-level picture of each,
    // cjxl an animation of an animated PNG.
    QString problem;
    if (kind == QStringLiteral("avif"))
      problem = RunTool(
          QStringLiteral("avifenc"),
          QStringList{QStringLiteral("-s"), QStringLiteral("10")} + inputs + QStringList{path});
    else if (kind == QStringLiteral("heic"))
      problem =
          RunTool(QStringLiteral("heif-enc"), inputs + QStringList{QStringLiteral("-o"), path});
    else
      problem = RunTool(QStringLiteral("cjxl"), {pillowOut, path});
    if (!problem.isEmpty()) {
      qWarning("%s", qPrintable(problem));
      return {};
    }
    return path;
  }

 private slots:
  void initTestCase() { QVERIFY(Dir.isValid()); }

  // Each format with several frames and with one: the header read, the whole read and the count
  // alone agree on how many the file holds.
  void CountsTheFrames_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<int>("made");    // frames written into the file
    QTest::addColumn<int>("frames");  // frames the file holds, as the readers count them
    QTest::newRow("animated GIF") << "gif"
                                  << "gif" << 3 << 3;
    QTest::newRow("GIF") << "gif-still"
                         << "gif" << 1 << 1;
    QTest::newRow("animated WebP") << "webp"
                                   << "webp" << 3 << 3;
    QTest::newRow("WebP") << "webp-still"
                          << "webp" << 1 << 1;
    QTest::newRow("APNG") << "apng"
                          << "png" << 3 << 3;
    // The image data is a picture of its own: the file shows it and then two frames.
    QTest::newRow("APNG with a default picture") << "apng-default"
                                                 << "png" << 3 << 3;
    QTest::newRow("PNG") << "png-still"
                         << "png" << 1 << 1;
    QTest::newRow("multi-page TIFF") << "tiff"
                                     << "tif" << 3 << 3;
    QTest::newRow("TIFF") << "tiff-still"
                          << "tif" << 1 << 1;
    // Reduced-resolution copies (thumbnails, previews) are no pages of their own.
    QTest::newRow("TIFF of reduced copies") << "tiff-reduced"
                                            << "tif" << 3 << 1;
    // A chain of directories that leads back to its start is walked once.
    QTest::newRow("TIFF whose directories loop") << "tiff-loop"
                                                 << "tif" << 2 << 2;
    QTest::newRow("AVIF sequence") << "avif"
                                   << "avif" << 3 << 3;
    QTest::newRow("AVIF") << "avif"
                          << "avif" << 1 << 1;
    QTest::newRow("HEIC of three pictures") << "heic"
                                            << "heic" << 3 << 3;
    QTest::newRow("HEIC") << "heic"
                          << "heic" << 1 << 1;
    QTest::newRow("animated JPEG XL") << "jxl"
                                      << "jxl" << 3 << 3;
    QTest::newRow("JPEG XL") << "jxl"
                             << "jxl" << 1 << 1;
  }
  void CountsTheFrames() {
    QFETCH(QString, kind);
    QFETCH(QString, extension);
    QFETCH(int, made);
    QFETCH(int, frames);
    const QString path = Make(kind, made, extension);
    QVERIFY2(!path.isEmpty(), "the fixture could not be made");

    const HeaderFacts facts = ReadHeaderFacts(path);
    QVERIFY(facts.FileType != PictureFileType::Unknown);
    QCOMPARE(facts.Frames.Count, frames);
    QVERIFY(!facts.Frames.AtLeast);
    const Picture picture = ReadPicture(path);
    QCOMPARE(picture.Params.Frames.Count, frames);
    QVERIFY(!picture.Params.Frames.AtLeast);
    QCOMPARE(QSize(facts.Width, facts.Height), picture.Image.size());
    FrameCount alone{0, true};
    QCOMPARE(ContentFileType(path, &alone), facts.FileType);
    QCOMPARE(alone.Count, frames);
    QCOMPARE(alone.Several(), frames > 1);
    QVERIFY(!alone.AtLeast);
  }

  // A format that holds one picture only has one frame, and so has a file that cannot be read.
  void StillFormatsAndUnreadableFiles() {
    const QString jpeg = ExamplePhoto(QStringLiteral("Storm.jpg"));
    FrameCount frames{0, true};
    QCOMPARE(ContentFileType(jpeg, &frames), PictureFileType::Jpeg);
    QCOMPARE(frames.Count, 1);
    QCOMPARE(ReadHeaderFacts(jpeg).Frames.Count, 1);
    frames = {0, true};
    QCOMPARE(ContentFileType(Dir.filePath(QStringLiteral("missing.gif")), &frames), 0);
    QCOMPARE(frames.Count, 1);
    // A JPEG under a GIF's name is read as the JPEG it is.
    const QString named = Dir.filePath(QStringLiteral("named.gif"));
    QVERIFY(QFile::copy(jpeg, named));
    frames = {0, true};
    QCOMPARE(ContentFileType(named, &frames), PictureFileType::Jpeg);
    QCOMPARE(frames.Count, 1);
  }

  // A GIF's frames are found only by walking all its data: the header read walks the first
  // kFrameWalkBytes and says how many it found there "or more"; the whole read counts them all.
  void GifCountBeyondTheWalkIsALowerBound() {
    const QString still = Make(QStringLiteral("gif-still"), 1, QStringLiteral("gif"));
    QVERIFY(!still.isEmpty());
    QByteArray gif = ReadAll(still);
    QVERIFY(gif.endsWith(';'));
    gif.chop(1);  // the trailer
    // A second frame whose data (never decoded here) reaches past the walk, then a third.
    const QByteArray descriptor("\x2C\0\0\0\0\x01\0\x01\0\0\x02", 11);
    gif += descriptor;
    const QByteArray block = char(255) + QByteArray(255, '\x55');
    const qsizetype blocks = qsizetype(kFrameWalkBytes) / block.size() + 16;
    gif.reserve(gif.size() + blocks * block.size() + 64);
    for (qsizetype i = 0; i < blocks; ++i) gif += block;
    gif += QByteArray("\0", 1);
    gif += descriptor + QByteArray("\x02\x4C\x01\0", 4) + ';';
    const QString path = Dir.filePath(QStringLiteral("long.gif"));
    QVERIFY(WriteFile(path, gif));

    const FrameCount header = ReadHeaderFacts(path).Frames;
    QCOMPARE(header.Count, 2);
    QVERIFY(header.AtLeast);
    FrameCount alone;
    QCOMPARE(ContentFileType(path, &alone), PictureFileType::Gif);
    QCOMPARE(alone.Count, 2);
    QVERIFY(alone.AtLeast);
    const FrameCount whole = ReadPicture(path).Params.Frames;
    QCOMPARE(whole.Count, 3);
    QVERIFY(!whole.AtLeast);
  }
};

QTEST_GUILESS_MAIN(TestFrames)
#include "tst_Frames.moc"
