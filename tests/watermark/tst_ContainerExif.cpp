// The watermark's EXIF macros get their values from HEIC, AVIF, WebP and JPEG XL photos as from
// JPEG ones: each format's own tool stores one EXIF block, and the macro values read from the
// picture are that block's.
#include <QTemporaryDir>
#include <QtTest>

#include "common/FormatTools.h"
#include "common/TestSupport.h"
#include "imaging/PictureIO.h"
#include "watermark/ExifValues.h"

class TestContainerExif : public QObject {
  Q_OBJECT
 private:
  QTemporaryDir Dir;

 private slots:
  void initTestCase() { QVERIFY(Dir.isValid()); }

  void MacroValuesComeThrough_data() {
    QTest::addColumn<QString>("ext");
    QTest::newRow("heic") << "heic";
    QTest::newRow("avif") << "avif";
    QTest::newRow("webp") << "webp";
    QTest::newRow("jxl") << "jxl";
  }

  void MacroValuesComeThrough() {
    QFETCH(QString, ext);
    const QString exif = Dir.filePath(QStringLiteral("block.exif"));
    // MakeSource returns an empty string on success, so each step here fails with the reason it
    // gives; this writes the one EXIF block that every format below must carry.
    QCOMPARE(MakeSource({QStringLiteral("exif"), exif}), QString());
    const QString png = Dir.filePath(QStringLiteral("plain.png"));
    const QString jpeg = Dir.filePath(QStringLiteral("tagged.jpg"));
    // A 24 x 16 PNG with no EXIF, for the tools that take the block as a separate file.
    QCOMPARE(MakeSource({QStringLiteral("photo"), png, QStringLiteral("24"), QStringLiteral("16")}),
             QString());
    // The same size as a JPEG with the block embedded, for the tools that take EXIF from their
    // JPEG input.
    QCOMPARE(MakeSource({QStringLiteral("photo"), jpeg, QStringLiteral("24"), QStringLiteral("16"),
                         QStringLiteral("exif=") + exif}),
             QString());
    const QString path = Dir.filePath(QStringLiteral("photo.") + ext);
    QString problem;
    // Each branch leaves problem empty on success or holding the tool's complaint.
    if (ext == QLatin1String("heic")) {
      problem = RunTool(QStringLiteral("heif-enc"), {QStringLiteral("-o"), path, jpeg});
    } else if (ext == QLatin1String("avif")) {
      problem = RunTool(QStringLiteral("avifenc"), {QStringLiteral("-s"), QStringLiteral("10"),
                                                    QStringLiteral("--exif"), exif, png, path});
    } else if (ext == QLatin1String("webp")) {
      // cwebp writes a WebP without EXIF first; webpmux then adds the block and writes the final
      // path, and it runs only if cwebp succeeded.
      const QString plain = path + QStringLiteral(".plain.webp");
      problem = RunTool(QStringLiteral("cwebp"),
                        {QStringLiteral("-quiet"), png, QStringLiteral("-o"), plain});
      if (problem.isEmpty())
        problem =
            RunTool(QStringLiteral("webpmux"), {QStringLiteral("-set"), QStringLiteral("exif"),
                                                exif, plain, QStringLiteral("-o"), path});
    } else {
      problem = RunTool(QStringLiteral("cjxl"), {jpeg, path});
    }
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // The values come from the block that ReadPicture found in the container, not from the source
    // files.
    const ExifValues values = ReadExifValues(ReadPicture(path).Params.Exif);
    QCOMPARE(values.DateTime, QStringLiteral("2024:05:06 07:08:09"));
    QCOMPARE(values.Copyright, QStringLiteral("Quill Co"));
    // The numbers are doubles, so they are compared within 1e-9 rather than exactly, and the
    // actual value is printed on failure.
    QVERIFY2(qAbs(values.Aperture - 2.97) < 1e-9, qPrintable(QString::number(values.Aperture)));
    QVERIFY2(qAbs(values.ShutterSpeed - 5.64) < 1e-9,
             qPrintable(QString::number(values.ShutterSpeed)));
  }
};

QTEST_GUILESS_MAIN(TestContainerExif)
#include "tst_ContainerExif.moc"
