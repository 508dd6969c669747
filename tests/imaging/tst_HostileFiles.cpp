// Every reader against damaged copies of a valid file made by another program: cut short at
// many lengths and with bytes overwritten. A reader may refuse (PictureError) or give a picture;
// it must never crash, read or write out of bounds (test.sh runs this under AddressSanitizer) or
// throw anything else.
#include <QTemporaryDir>
#include <QtTest>

#include "common/HostileFiles.h"
#include "common/TestSupport.h"
#include "imaging/CodecRegistry.h"
#include "imaging/PictureError.h"
#include "imaging/PictureIO.h"

class TestHostileFiles : public QObject {
  Q_OBJECT
 private:
  // Shared by every row and removed with the test object; src.png is rewritten for each row, and
  // each valid copy gets its own name from the row's tag.
  QTemporaryDir Dir;

 private slots:
  // Each row names the extension to read and the program that writes the valid file; rows with a
  // "pil" maker are written by Pillow in the given mode, and rows with a "gm" maker are written by
  // GraphicsMagick with the given format prefix.
  void SurvivesDamagedCopies_data() {
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("maker");  // "pil:<format>[:<mode>]" or "gm:<prefix>"
    QTest::newRow("jpeg") << "jpg"
                          << "pil:JPEG:RGB";
    QTest::newRow("jpeg progressive") << "jpg"
                                      << "pil:JPEG:RGB:progressive";
    QTest::newRow("png rgba") << "png"
                              << "pil:PNG:RGBA";
    QTest::newRow("png palette") << "png"
                                 << "pil:PNG:P";
    QTest::newRow("tiff lzw") << "tif"
                              << "pil:TIFF:RGB:tiff_lzw";
    QTest::newRow("tiff g4") << "tif"
                             << "pil:TIFF:1:group4";
    QTest::newRow("gif") << "gif"
                         << "pil:GIF:P";
    QTest::newRow("bmp 24") << "bmp"
                            << "pil:BMP:RGB";
    QTest::newRow("bmp rle8") << "bmp"
                              << "gm:BMP3";
    QTest::newRow("pcx 8") << "pcx"
                           << "pil:PCX:P";
    QTest::newRow("pcx 24") << "pcx"
                            << "pil:PCX:RGB";
    QTest::newRow("tga rle") << "tga"
                             << "pil:TGA:RGB:tga_rle";
    QTest::newRow("ico") << "ico"
                         << "pil:ICO:RGBA";
    QTest::newRow("ppm") << "ppm"
                         << "pil:PPM:RGB";
    QTest::newRow("pgm") << "pgm"
                         << "pil:PPM:L";
    QTest::newRow("wbmp") << "wbmp"
                          << "gm:WBMP";
    QTest::newRow("jp2") << "jp2"
                         << "pil:JPEG2000:RGB";
    QTest::newRow("j2k") << "j2k"
                         << "pil:JPEG2000:RGB";
  }

  // First checks that the valid file reads at its true size, so that any later failure comes from
  // the damage and not from the file itself.
  void SurvivesDamagedCopies() {
    QFETCH(QString, ext);
    QFETCH(QString, maker);
    // The codec is chosen by extension alone, and the valid file is handed straight to it,
    // skipping detection by content.
    const Codec* codec = CodecRegistry::Instance().ForExtension(ext);
    QVERIFY2(codec, qPrintable(QStringLiteral("no codec reads .%1").arg(ext)));

    // A small valid file made by an independent program.
    const QString source = Dir.filePath(QStringLiteral("src.png"));
    // The 37 x 23 source is written by Qt as PNG, and each maker converts it; odd sizes keep the
    // width and height from lining up with block or byte boundaries.
    QVERIFY(MakeTestPicture(37, 23).save(source));
    const QString path = Dir.filePath(
        QStringLiteral("valid_%1.%2").arg(QString(QTest::currentDataTag()).replace(' ', '_'), ext));
    const QStringList parts = maker.split(QLatin1Char(':'));
    ProcessResult made;
    // Builds a Python statement that saves im: a fourth field picks an option, and a field not
    // handled by name is taken as a TIFF compression, so "pil:TIFF:1:group4" converts to mode '1'
    // and saves with compression='group4'.
    if (parts[0] == QLatin1String("pil")) {
      const QString mode = parts.value(2, QStringLiteral("RGB"));
      const QString option = parts.value(3);
      QString save = QStringLiteral("im.save(dst, '%1')").arg(parts[1]);
      if (option == QLatin1String("progressive"))
        save = QStringLiteral("im.save(dst, 'JPEG', progressive=True)");
      else if (option == QLatin1String("tga_rle"))
        save = QStringLiteral("im.save(dst, 'TGA', compression='tga_rle')");
      else if (parts[1] == QLatin1String("ICO"))
        save = QStringLiteral("im.save(dst, 'ICO', sizes=[im.size])");
      else if (!option.isEmpty())
        save = QStringLiteral("im.save(dst, 'TIFF', compression='%1')").arg(option);
      made =
          RunPython(QStringLiteral("import sys\nfrom PIL import Image\nsrc, dst = sys.argv[1:3]\n"
                                   "im = Image.open(src).convert('%1')\n%2\n")
                        .arg(mode, save),
                    {source, path});
    } else {
      // The format prefix before the colon tells GraphicsMagick what to write, so "gm:BMP3" writes
      // BMP3:<path>; the image is cut to at most 200 colours and RLE compression is asked for.
      made = RunProgram(
          QStringLiteral("gm"),
          {QStringLiteral("convert"), source, QStringLiteral("-colors"), QStringLiteral("200"),
           QStringLiteral("-compress"), QStringLiteral("RLE"), parts[1] + QLatin1Char(':') + path});
    }
    // The maker's standard error becomes the failure message.
    QVERIFY2(made.ExitCode == 0, made.Err.constData());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray valid = file.readAll();
    QVERIFY(!valid.isEmpty());

    // The valid file itself reads.
    const Picture picture = codec->Read(View(valid), {});
    QCOMPARE(picture.Width(), 37);
    QCOMPARE(picture.Height(), 23);

    // An empty string means every damaged copy was handled as the header comment asks; any other
    // text describes the first problem and is shown as the failure.
    const QString problem = DamagedCopiesProblem(valid, ext, 300, 12345);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
  }

  // Files that are no picture at all, or nothing: every path reports instead of failing.
  void RefusesFilesThatAreNoPictures_data() {
    // Each row is written to a file named not.<ext> and must be recognised as no picture type and
    // refused with PictureError.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("ext");
    QTest::newRow("empty jpg") << QByteArray() << "jpg";
    QTest::newRow("text named png") << QByteArray("hello, this is not a picture\n") << "png";
    QTest::newRow("zeros named bmp") << QByteArray(100, '\0') << "bmp";
    // Four bytes that begin like a GIF signature but stop short of it, under an extension the
    // other rows do not use.
    QTest::newRow("unknown extension") << QByteArray("GIF8") << "xyz";
  }
  void RefusesFilesThatAreNoPictures() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, ext);
    const QString path = Dir.filePath(QStringLiteral("not.") + ext);
    QFile file(path);
    // Truncate keeps no bytes from an earlier run under the same name.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    // A file type of 0 is what the header probe reports when it recognises nothing.
    QCOMPARE(ReadHeaderFacts(path).FileType, 0);
    QVERIFY_THROWS_EXCEPTION(PictureError, ReadPicture(path));
  }
};

QTEST_GUILESS_MAIN(TestHostileFiles)
#include "tst_HostileFiles.moc"
