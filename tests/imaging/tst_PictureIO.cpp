// The registry's choices (which codec reads a file, which extension is readable) and the
// write-into-place rule of WritePicture.
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "common/FormatTools.h"
#include "common/TestSupport.h"
#include "imaging/CodecRegistry.h"
#include "imaging/PictureError.h"
#include "imaging/PictureIO.h"

namespace {

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

Picture TestPicture() {
  Picture picture;
  picture.Image = MakeTestPicture(40, 30);
  return picture;
}

}  // namespace

class TestPictureIO : public QObject {
  Q_OBJECT
 private slots:
  void KnowsReadableExtensions_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("readable");
    QTest::newRow("bare") << "jpg" << true;
    QTest::newRow("with dot") << ".png" << true;
    QTest::newRow("upper case path") << "/photos/IMG_0001.JPG" << true;
    QTest::newRow("mixed case") << "C:\\pics\\a.TiF" << true;
    QTest::newRow("several dots") << "a.b.c.gif" << true;
    QTest::newRow("targa") << "x.TARGA" << true;
    QTest::newRow("fax") << "x.fax" << true;
    QTest::newRow("camera raw") << "IMG_1.CR2" << true;
    QTest::newRow("code stream") << "x.j2c" << true;
    QTest::newRow("metafile") << "drawing.wmf" << false;
    QTest::newRow("enhanced metafile") << "drawing.emf" << false;
    QTest::newRow("mpeg") << "clip.mpg" << false;
    QTest::newRow("windows video") << "clip.wmv" << false;
    QTest::newRow("video") << "clip.avi" << false;
    QTest::newRow("no extension") << "/photos/README" << false;
    QTest::newRow("empty") << "" << false;
  }
  void KnowsReadableExtensions() {
    QFETCH(QString, input);
    QFETCH(bool, readable);
    QCOMPARE(CanReadExtension(input), readable);
  }

  // The content decides the format; the extension only when no signature matches.
  void DetectsContentBeforeExtension() {
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("really_png.jpg"));
    WritePicture(TestPicture(), dir.filePath(QStringLiteral("a.png")));
    QVERIFY(QFile::copy(dir.filePath(QStringLiteral("a.png")), png));
    QCOMPARE(ReadHeaderFacts(png).FileType, int(PictureFileType::Png));
    const Picture picture = ReadPicture(png);
    QCOMPARE(picture.Params.FileType, int(PictureFileType::Png));
    QCOMPARE(MaxChannelDifference(picture.Image, TestPicture().Image), 0);
  }

  // The type from a file's first bytes is the type that the reader then reads: every written
  // format under its own extension, a PNG under a JPEG name, a TIFF container under a camera
  // RAW extension (which wins), and nothing for files that cannot be read.
  void FirstBytesGiveTheReadersType() {
    QTemporaryDir dir;
    for (const Codec* codec : CodecRegistry::Instance().Codecs()) {
      if (!codec->CanWrite()) continue;
      const QString path = dir.filePath(QStringLiteral("a.") + codec->Extensions().first());
      WritePicture(TestPicture(), path);
      QCOMPARE(ContentFileType(path), ReadPicture(path).Params.FileType);
      QCOMPARE(ContentFileType(path), codec->FileType());
    }
    QVERIFY(QFile::copy(dir.filePath(QStringLiteral("a.png")), dir.filePath("png.jpg")));
    QCOMPARE(ContentFileType(dir.filePath("png.jpg")), int(PictureFileType::Png));
    QVERIFY(QFile::copy(dir.filePath(QStringLiteral("a.tif")), dir.filePath("tiff.nef")));
    QCOMPARE(ContentFileType(dir.filePath("tiff.nef")), int(PictureFileType::CameraRaw));
    WriteBytes(dir.filePath(QStringLiteral("empty.png")), {});
    QCOMPARE(ContentFileType(dir.filePath(QStringLiteral("empty.png"))), 0);
    QCOMPARE(ContentFileType(dir.filePath(QStringLiteral("missing.png"))), 0);
    WriteBytes(dir.filePath(QStringLiteral("text.xyz")), "plain text, no picture");
    QCOMPARE(ContentFileType(dir.filePath(QStringLiteral("text.xyz"))), 0);
  }

  void GivesCodeZeroForUnreadableFiles() {
    QTemporaryDir dir;
    QCOMPARE(ReadHeaderFacts(dir.filePath(QStringLiteral("missing.jpg"))).FileType, 0);
    WriteBytes(dir.filePath(QStringLiteral("empty.png")), {});
    QCOMPARE(ReadHeaderFacts(dir.filePath(QStringLiteral("empty.png"))).FileType, 0);
    QCOMPARE(ReadHeaderFacts(dir.path()).FileType, 0);
    QVERIFY_THROWS_EXCEPTION(PictureError,
                             ReadPicture(dir.filePath(QStringLiteral("missing.jpg"))));
  }

  // A write that fails leaves the existing file as it was and no temporary file behind; a
  // write that succeeds leaves only the target.
  void WritesIntoPlace() {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("out.png"));
    WriteBytes(target, "precious");
    QVERIFY_THROWS_EXCEPTION(PictureError, WritePicture(Picture(), target));
    QCOMPARE(ReadAll(target), QByteArray("precious"));
    QVERIFY_THROWS_EXCEPTION(PictureError,
                             WritePicture(TestPicture(), dir.filePath(QStringLiteral("out.wmf"))));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("out.png")});

    WritePicture(TestPicture(), target);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("out.png")});
    QCOMPARE(ReadHeaderFacts(target).FileType, int(PictureFileType::Png));
  }

  // A codec encodes as its extension does: the same bytes from every writer, a colour profile
  // brought to sRGB for the writers that cannot carry one; a codec without a writer is refused.
  void EncodesWithTheCodecAsWithItsExtension() {
    Picture picture = TestPicture();
    picture.Params.IccProfile = DisplayP3Profile();
    QStringList writers;
    for (const Codec* codec : CodecRegistry::Instance().Codecs()) {
      if (!codec->CanWrite()) {
        QVERIFY_THROWS_EXCEPTION(PictureError, EncodePicture(picture, *codec));
        continue;
      }
      const QString extension = codec->Extensions().first();
      writers << extension;
      QCOMPARE(EncodePicture(picture, *codec), EncodePicture(picture, extension));
    }
    for (const char* extension : {"jpg", "bmp", "png", "tif", "gif", "pcx", "tga", "webp", "avif"})
      QVERIFY2(writers.contains(QLatin1String(extension)), extension);
  }

  // The facts of a header read and those a whole read puts in the params agree, for every
  // format the program writes: type and name, size, depth and resolution.
  void HeaderFactsAreThoseOfTheWholeRead() {
    const auto text = [](const HeaderFacts& f) {
      return QStringLiteral("%1 %2 %3x%4 %5x%6 %7x%8 dpi")
          .arg(f.FileType)
          .arg(f.FormatDescription)
          .arg(f.Width)
          .arg(f.Height)
          .arg(f.BitsPerSample)
          .arg(f.SamplesPerPixel)
          .arg(f.DpiX)
          .arg(f.DpiY);
    };
    Picture picture = TestPicture();
    picture.Params.DpiX = 150;
    picture.Params.DpiY = 300;
    for (const Codec* codec : CodecRegistry::Instance().Codecs()) {
      if (!codec->CanWrite()) continue;
      const QByteArray bytes = EncodePicture(picture, *codec);
      const ByteView data(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                          std::size_t(bytes.size()));
      const HeaderFacts header = codec->ReadHeader(data);
      const Picture read = codec->Read(data, {});
      QCOMPARE(header.FileType, codec->FileType());
      QCOMPARE(header.FormatDescription, codec->Description());
      QCOMPARE(text(header), text(read.Params.Facts()));
      QCOMPARE(QSize(header.Width, header.Height), QSize(40, 30));
    }
  }

  void FailsToWriteIntoMissingFolder() {
    QTemporaryDir dir;
    // The file system's error, with the file and the system's reason.
    QVERIFY_THROWS_EXCEPTION(
        QuillomarError, WritePicture(TestPicture(), dir.filePath(QStringLiteral("no/such/a.png"))));
  }
};

QTEST_GUILESS_MAIN(TestPictureIO)
#include "tst_PictureIO.moc"
