// Saving the editor's picture in its four file types, checked with Pillow (an independent
// decoder), and never damaging the file a failed save would replace.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "common/TestSupport.h"
#include "editor/EditorSave.h"
#include "util/FileWrite.h"

namespace {

// What Pillow sees in a file: format, mode, size, distinct colours, and per format the facts
// the editor's writers promise (BMP bits per pixel, PNG's deflate level, JPEG's tables).
const char kInspect[] = R"(
import json, struct, sys, zlib
from PIL import Image
path = sys.argv[1]
im = Image.open(path)
im.load()
facts = {'format': im.format, 'mode': im.mode, 'width': im.size[0], 'height': im.size[1]}
colours = im.convert('RGB').getcolors(maxcolors=1 << 24)
facts['colours'] = len(colours)
data = open(path, 'rb').read()
if im.format == 'BMP':
    facts['bits'] = struct.unpack('<H', data[28:30])[0]
if im.format == 'PNG':
    at = data.index(b'IDAT')
    facts['flevel'] = data[at + 5] >> 6
if 'A' in im.getbands():
    facts['alpha'] = list(im.getchannel('A').getdata())
if im.format == 'JPEG':
    # libjpeg's luminance table at quality 90 (scale 20 %), compared as a multiset so that the
    # order Pillow lists the entries in does not matter.
    base = [16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40,
            57, 69, 56, 14, 17, 22, 29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35,
            55, 64, 81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112,
            100, 103, 99]
    expected = sorted(max(1, min(255, (q * 20 + 50) // 100)) for q in base)
    facts['quality90'] = sorted(im.quantization[0]) == expected
print(json.dumps(facts))
)";

// Runs the Python script with the file's path as its one argument and parses what it prints; a
// script failure only logs its error output, and the unparsable output then becomes an empty
// object, so every fact a test reads comes back as an empty string, 0 or false and fails at that
// test's own comparison.
QJsonObject Inspect(const QString& path) {
  const ProcessResult r = RunPython(QString::fromLatin1(kInspect), {path});
  if (r.ExitCode != 0) qWarning("%s", r.Err.constData());
  return QJsonDocument::fromJson(r.Out).object();
}

// A photo-like picture with far more than 256 colours; with transparent, alpha 0 on its left
// half and 204 (80 %) on a band across the right half, which a PNG keeps and the other types
// lay on white.
QImage Photo(bool transparent = true) {
  QImage image = MakeTestPicture(120, 80).convertToFormat(QImage::Format_ARGB32);
  if (!transparent) return image;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      // The colour with its alpha cleared. For 120 x 80, x < 60 puts 4800 pixels at alpha 0 with
      // their colours kept, and rows 30 to 49 of the right half put 1200 pixels at 204; the rest
      // of the right half keeps the alpha it came with.
      const QRgb p = image.pixel(x, y) & 0x00FFFFFFu;
      if (x < image.width() / 2)
        image.setPixel(x, y, p);
      else if (y >= 30 && y < 50)
        image.setPixel(x, y, p | (204u << 24));
    }
  return image;
}

// The picture laid on white, as the types without alpha write it; each channel rounded.
QImage OnWhite(const QImage& argb) {
  // The expected look of the types without alpha: each channel becomes c * a + 255 * (1 - a),
  // rounded to nearest. For alpha 204 (a = 0.8) and channel 100 that is 80 + 51 = 131; alpha 0
  // gives 255 whatever the colour.
  QImage flat(argb.size(), QImage::Format_RGB888);
  for (int y = 0; y < argb.height(); ++y)
    for (int x = 0; x < argb.width(); ++x) {
      const QRgb p = argb.pixel(x, y);
      const double a = qAlpha(p) / 255.0;
      const auto over = [a](int c) { return int(std::lround(c * a + 255 * (1 - a))); };
      flat.setPixel(x, y, qRgb(over(qRed(p)), over(qGreen(p)), over(qBlue(p))));
    }
  return flat;
}

// The reference for PNG: alpha forced to 255 so that even fully transparent pixels show the
// colours under them, which the decoded PNG's colours must match exactly; the alpha itself is
// checked apart, from Pillow's facts.
QImage Opaque(const QImage& argb) {
  QImage rgb = argb.copy();
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x) rgb.setPixel(x, y, rgb.pixel(x, y) | 0xFF000000u);
  return rgb.convertToFormat(QImage::Format_RGB888);
}

}  // namespace

// Lets EditorFileType be a column of the data-driven tests, which QTest::addColumn needs.
Q_DECLARE_METATYPE(EditorFileType)

class TestEditorSave : public QObject {
  Q_OBJECT

 private slots:
  // The list's order and the enum agree: JPEG, PNG, BMP, GIF carry the values 1 to 4 in that
  // order.
  void FileTypes() {
    const QList<EditorFileTypeInfo>& types = EditorFileTypes();
    QCOMPARE(types.size(), 4);
    const char* descriptions[] = {"JPEG Bitmap (JPG)", "Portable Network Graphics (PNG)",
                                  "Windows Bitmap (BMP)", "CompuServe Bitmap (GIF)"};
    const char* patterns[] = {"*.jpg", "*.png", "*.bmp", "*.gif"};
    for (int i = 0; i < 4; ++i) {
      QCOMPARE(int(types[i].Type), i + 1);
      QCOMPARE(types[i].Description, QString::fromLatin1(descriptions[i]));
      QCOMPARE(types[i].Pattern, QString::fromLatin1(patterns[i]));
    }
  }

  // The path's extension wins over the chosen type regardless of case (".PNG" gives Png), ".jpeg"
  // counts as JPEG, and the chosen type stays only when the extension is unknown or absent.
  void FileTypeForPath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<EditorFileType>("chosen");
    QTest::addColumn<EditorFileType>("expected");
    QTest::newRow("chosen type's extension")
        << "/a/b.jpg" << EditorFileType::Jpeg << EditorFileType::Jpeg;
    QTest::newRow("another type's extension")
        << "/a/b.PNG" << EditorFileType::Jpeg << EditorFileType::Png;
    QTest::newRow("jpeg") << "/a/b.jpeg" << EditorFileType::Gif << EditorFileType::Jpeg;
    QTest::newRow("an unknown extension")
        << "/a/b.final" << EditorFileType::Bmp << EditorFileType::Bmp;
    QTest::newRow("none") << "/a/b" << EditorFileType::Gif << EditorFileType::Gif;
  }
  void FileTypeForPath() {
    QFETCH(QString, path);
    QFETCH(EditorFileType, chosen);
    QFETCH(EditorFileType, expected);
    // The leading "::" reaches the free function, which the slot of the same name would otherwise
    // hide inside the class.
    QCOMPARE(::FileTypeForPath(path, chosen), expected);
  }

  // Eight rows, each type opaque and with transparency; mode is Pillow's name, so only a
  // transparent PNG reads as RGBA and GIF as the palette mode "P".
  void WritersAsPromised_data() {
    QTest::addColumn<EditorFileType>("type");
    QTest::addColumn<bool>("transparent");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("mode");
    for (const bool transparent : {false, true}) {
      const char* kind = transparent ? "with transparency" : "opaque";
      QTest::addRow("JPEG, %s", kind) << EditorFileType::Jpeg << transparent << "JPEG"
                                      << "RGB";
      QTest::addRow("PNG, %s", kind)
          << EditorFileType::Png << transparent << "PNG" << (transparent ? "RGBA" : "RGB");
      QTest::addRow("BMP, %s", kind) << EditorFileType::Bmp << transparent << "BMP"
                                     << "RGB";
      QTest::addRow("GIF, %s", kind) << EditorFileType::Gif << transparent << "GIF"
                                     << "P";
    }
  }
  void WritersAsPromised() {
    QFETCH(EditorFileType, type);
    QFETCH(bool, transparent);
    QFETCH(QString, format);
    QFETCH(QString, mode);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("saved.") + EditorFileTypeOf(type).Extension);
    const QImage picture = Photo(transparent);
    // Guards the fixture itself: if Photo's transparency did not match the row, the mode and alpha
    // checks below would test the wrong case.
    QCOMPARE(HasTransparency(picture), transparent);
    SaveEditorPicture(picture, path, type);
    const QJsonObject facts = Inspect(path);
    QCOMPARE(facts[QStringLiteral("format")].toString(), format);
    QCOMPARE(facts[QStringLiteral("mode")].toString(), mode);
    QCOMPARE(facts[QStringLiteral("width")].toInt(), 120);
    QCOMPARE(facts[QStringLiteral("height")].toInt(), 80);

    QString error;
    const QImage decoded = DecodeWithPillow(path, &error);
    QVERIFY2(!decoded.isNull(), qPrintable(error));
    // PNG keeps the colours as they are (and the alpha beside them); the others show the
    // picture laid on white.
    const QImage shown = type == EditorFileType::Png ? Opaque(picture) : OnWhite(picture);
    switch (type) {
      case EditorFileType::Png: {
        // "flevel" is the top two bits of the zlib header's second byte, which the script reads
        // five bytes after the IDAT tag.
        QCOMPARE(facts[QStringLiteral("flevel")].toInt(), 3);  // deflate's "maximum" level
        QCOMPARE(MaxChannelDifference(decoded, shown), 0);
        // Pillow lists the alpha row by row, so entry i is pixel (i % 120, i / 120); an opaque PNG
        // has no alpha band, the fact is absent and the array is empty.
        const QJsonArray alpha = facts[QStringLiteral("alpha")].toArray();
        QCOMPARE(alpha.size(), transparent ? 120 * 80 : 0);
        for (int i = 0; i < alpha.size(); ++i)
          QCOMPARE(alpha[i].toInt(), qAlpha(picture.pixel(i % 120, i / 120)));
        break;
      }
      case EditorFileType::Bmp:
        QCOMPARE(facts[QStringLiteral("bits")].toInt(), 24);
        // The blend onto white rounds its own way: within one level.
        QVERIFY(MaxChannelDifference(decoded, shown) <= (transparent ? 1 : 0));
        break;
      case EditorFileType::Jpeg:
        QVERIFY(facts[QStringLiteral("quality90")].toBool());
        QVERIFY(MeanChannelDifference(decoded, shown) < 5.0);  // fine detail: about 3.3
        break;
      case EditorFileType::Gif:
        // The palette holds at most 256 colours, and a picture of this many colours must still use
        // more than 64 of them.
        QVERIFY(facts[QStringLiteral("colours")].toInt() <= 256);
        QVERIFY(facts[QStringLiteral("colours")].toInt() > 64);
        QVERIFY(MeanChannelDifference(decoded, shown) < 8.0);
        break;
    }
  }

  // A picture of few colours keeps them exactly as GIF.
  void GifKeepsFewColoursExactly() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("few.gif"));
    // Four colours must come back as exactly four with no channel off, so the GIF palette keeps
    // them unchanged and no dithering mixes them.
    const QImage few =
        MakeFewColours(64, 40, {qRgb(255, 0, 0), qRgb(0, 90, 0), qRgb(1, 2, 3), qRgb(250, 250, 7)})
            .convertToFormat(QImage::Format_ARGB32);
    SaveEditorPicture(few, path, EditorFileType::Gif);
    QCOMPARE(Inspect(path)[QStringLiteral("colours")].toInt(), 4);
    QCOMPARE(MaxChannelDifference(DecodeWithPillow(path), Opaque(few)), 0);
  }

  void NothingToSave() {
    QTemporaryDir dir;
    // An empty picture throws before anything is written: the directory stays empty, without even
    // a temporary file.
    QVERIFY_THROWS_EXCEPTION(
        QuillomarError,
        SaveEditorPicture(QImage(), dir.filePath(QStringLiteral("x.png")), EditorFileType::Png));
    QVERIFY(QDir(dir.path()).isEmpty());
  }

  // A failed save leaves the file it would replace as it was, and no temporary file.
  void AFailedSaveKeepsTheOldFile() {
    QTemporaryDir dir;
    // A missing directory fails as a FileWriteError, before the small file system is set up.
    QVERIFY_THROWS_EXCEPTION(
        FileWriteError, SaveEditorPicture(Photo(), dir.filePath(QStringLiteral("no/such/a.png")),
                                          EditorFileType::Png));
    SmallFileSystem disk(dir.filePath(QStringLiteral("small")), 1);
    // Without a file system that can be mounted the no-space case cannot be made, so the test is
    // skipped with the reason Problem() gives.
    if (!disk.IsMounted()) QSKIP(qPrintable(disk.Problem()));
    const QString path = dir.filePath(QStringLiteral("small/photo.bmp"));
    QVERIFY(WriteFile(path, "old"));
    // At 24 bits 700 x 700 pixels take 700 * 700 * 3 = 1,470,000 bytes of rows (2100 bytes each,
    // already a multiple of 4) plus headers, which cannot fit.
    const QImage big = MakeTestPicture(700, 700).convertToFormat(QImage::Format_ARGB32);
    try {
      SaveEditorPicture(big, path, EditorFileType::Bmp);  // 1.4 MB on a 1 MB disk
      QFAIL("the save should have failed");
    } catch (const FileWriteError& e) {
      QVERIFY2(e.Text().contains(QStringLiteral("No space left on device")), qPrintable(e.Text()));
    }
    // The old content is intact and photo.bmp is the only file left, so the failed write removed
    // whatever it had started beside it.
    QCOMPARE(ReadAll(path), QByteArray("old"));
    QCOMPARE(QDir(dir.filePath(QStringLiteral("small"))).entryList(QDir::Files),
             QStringList{QStringLiteral("photo.bmp")});
  }
};

QTEST_MAIN(TestEditorSave)
#include "tst_EditorSave.moc"
