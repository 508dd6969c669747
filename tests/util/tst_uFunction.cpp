/*
 * Checks the formatting helpers of uFunction (file size, colour count and file type text), the
 * file size lookup and ReplaceAll against fixed expected values. Each `_data` slot fills a table
 * that Qt Test feeds, row by row, to the slot of the same name without the suffix, which fetches
 * the columns by name and compares. Every test slot shares its name with the free function it
 * checks, so calls use `::` to reach the global function rather than the slot.
 */
#include <QTemporaryDir>
#include <QtTest>

#include "util/uFunction.h"

class TestUFunction : public QObject {
  Q_OBJECT
 private slots:
  void FileSizeText_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    // Sizes are in units of 1024. 1536 is exactly 1.5k and 2560 exactly 2.5k, and both round to
    // the even "2k". 1000 and 1023 bytes are just under 1k, yet the one-decimal text carries to
    // "1.0k". 1048576 stays "1024k", and the unit changes only above that, as 1572864 gives
    // "1.5M".
    QTest::newRow("zero") << qint64(0) << "0.0k";
    QTest::newRow("half k") << qint64(512) << "0.5k";
    QTest::newRow("one k") << qint64(1024) << "1.0k";
    QTest::newRow("tie to even 1536") << qint64(1536) << "2k";
    QTest::newRow("tie to even 2560") << qint64(2560) << "2k";
    QTest::newRow("1024k") << qint64(1048576) << "1024k";
    QTest::newRow("1.5M") << qint64(1572864) << "1.5M";
    QTest::newRow("2M") << qint64(2097152) << "2M";
    QTest::newRow("1000 bytes carry") << qint64(1000) << "1.0k";
    QTest::newRow("1023 bytes carry") << qint64(1023) << "1.0k";
    QTest::newRow("10 bytes") << qint64(10) << "0.0k";
    // -1 is what FileSizeOf returns for a missing file, and it must format as empty text.
    QTest::newRow("vanished file") << qint64(-1) << "";
  }
  void FileSizeText() {
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(::FileSizeText(bytes), text);
  }

  void ColorCountText_data() {
    QTest::addColumn<int>("bits");
    QTest::addColumn<QString>("text");
    // Bit counts from 1 to 16 give 2 to the power of the bits, with a thousands separator (16
    // gives 65,536). 24 and 32 use the "M" form. Counts outside the listed ones, such as 9, 48 and
    // negative values, give "Unknown".
    const QList<QPair<int, QString>> cases = {
        {0, "Unknown"}, {1, "2"},     {2, "4"},       {3, "8"},        {4, "16"},
        {5, "32"},      {6, "64"},    {7, "128"},     {8, "256"},      {16, "65,536"},
        {24, "16 M"},   {32, "32 M"}, {9, "Unknown"}, {48, "Unknown"}, {-8, "Unknown"}};
    for (const auto& [bits, text] : cases)
      QTest::newRow(qPrintable(QString::number(bits))) << bits << text;
  }
  void ColorCountText() {
    QFETCH(int, bits);
    QFETCH(QString, text);
    QCOMPARE(::ColorCountText(bits), text);
  }

  void FileTypeName() {
    QCOMPARE(::FileTypeName(0), QStringLiteral("Unknown"));
    QCOMPARE(::FileTypeName(3), QStringLiteral("JPEG"));
    QCOMPARE(::FileTypeName(12), QStringLiteral("PXM"));
    QCOMPARE(::FileTypeName(19), QStringLiteral("DCX"));
    QCOMPARE(::FileTypeName(21), QStringLiteral("HEIC"));
    QCOMPARE(::FileTypeName(24), QStringLiteral("JXL"));
    // Both an index past the known types (25) and a negative one give "USER Define".
    QCOMPARE(::FileTypeName(25), QStringLiteral("USER Define"));
    QCOMPARE(::FileTypeName(-1), QStringLiteral("USER Define"));
  }

  void FileSizeOf() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.bin"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1536, 'x'));
    // The file is closed before its size is asked for, so all 1536 written bytes are on disk.
    f.close();
    QCOMPARE(::FileSizeOf(path), qint64(1536));
    QCOMPARE(::FileSizeOf(dir.filePath(QStringLiteral("missing.bin"))), qint64(-1));
  }

  // ReplaceAll never searches the text it has put in.
  void ReplaceAll_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("expected");
    QTest::newRow("every occurrence") << "abcabc"
                                      << "bc"
                                      << "X"
                                      << "aXaX";
    // Each of the three "a" becomes "aa", giving six. If inserted text were searched again, this
    // would never end.
    QTest::newRow("inserted text is not searched again") << "aaa"
                                                         << "a"
                                                         << "aa"
                                                         << "aaaaaa";
    // Matching runs left to right without overlap: "aa" at the start becomes "b", and the trailing
    // "a" is kept.
    QTest::newRow("occurrences do not overlap") << "aaa"
                                                << "aa"
                                                << "b"
                                                << "ba";
    QTest::newRow("case-sensitive") << "Abc"
                                    << "a"
                                    << "z"
                                    << "Abc";
    QTest::newRow("empty replacement") << "a-b-c"
                                       << "-"
                                       << ""
                                       << "abc";
    // An empty pattern matches nowhere, so the text comes back unchanged.
    QTest::newRow("empty pattern changes nothing") << "xyz"
                                                   << ""
                                                   << "q"
                                                   << "xyz";
    QTest::newRow("empty text") << ""
                                << "a"
                                << "b"
                                << "";
    QTest::newRow("pattern longer than the text") << "ab"
                                                  << "abc"
                                                  << "x"
                                                  << "ab";
  }

  void ReplaceAll() {
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(QString, replacement);
    QFETCH(QString, expected);
    QCOMPARE(::ReplaceAll(text, pattern, replacement), expected);
  }
};

// Runs the tests with a non-GUI application object. The moc include below is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestUFunction)
#include "tst_uFunction.moc"
