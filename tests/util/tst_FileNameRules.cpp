#include <QTemporaryDir>
#include <QtTest>

#include "util/FileNameRules.h"

// Which names a file system refuses, decided before anything is written.
class TestFileNameRules : public QObject {
  Q_OBJECT

 private slots:
  void Names_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("windows");
    QTest::addColumn<QString>("refusedFor");  // a word of the reason; empty when taken
    const QString longest = QString(255, QLatin1Char('n'));
    QTest::newRow("plain") << "photo_001.jpg" << false << "";
    QTest::newRow("255 bytes") << longest << false << "";
    QTest::newRow("256 bytes") << longest + QLatin1Char('n') << false << "long";
    // Counted as the system stores it: 128 two-byte letters are 256 bytes, yet 128 units on
    // a file system that keeps UTF-16 names.
    QTest::newRow("two-byte letters, bytes") << QString(128, QChar(0xE9)) << false << "long";
    QTest::newRow("two-byte letters, units") << QString(128, QChar(0xE9)) << true << "";
    QTest::newRow("a colon where only the slash is refused") << "a:b?.jpg" << false << "";
    QTest::newRow("a colon on Windows names") << "12:30.jpg" << true << "character";
    QTest::newRow("a question mark") << "why?.jpg" << true << "character";
    QTest::newRow("a control character") << QStringLiteral("a\x01.jpg") << true << "U+0001";
    QTest::newRow("a zero character")
        << QString(QStringLiteral("a")) + QChar(0) << false << "character";
    QTest::newRow("a final dot") << "name." << true << "dot";
    QTest::newRow("a device name") << "con.jpg" << true << "device";
    QTest::newRow("a device name with a digit") << "COM3.png" << true << "device";
    QTest::newRow("not quite a device name") << "console.jpg" << true << "";
    QTest::newRow("a lone surrogate")
        << QString(QChar(0xD800)) + QStringLiteral(".jpg") << false << "encoding";
  }
  void Names() {
    QFETCH(QString, name);
    QFETCH(bool, windows);
    QFETCH(QString, refusedFor);
    FileNameRules rules;
    rules.WindowsNames = windows;
    const QString reason = RefusedNameReason(name, rules);
    if (refusedFor.isEmpty())
      QVERIFY2(reason.isEmpty(), qPrintable(reason));
    else
      QVERIFY2(reason.contains(refusedFor), qPrintable(reason));
  }

  // 4095 bytes and the terminating zero: the most the system takes.
  void Paths() {
    FileNameRules rules;
    const QString folder = QStringLiteral("/") + QString(4000, QLatin1Char('d')) + QLatin1Char('/');
    QVERIFY(RefusedPathReason(folder + QString(93, QLatin1Char('n')), rules).isEmpty());
    QVERIFY(!RefusedPathReason(folder + QString(94, QLatin1Char('n')), rules).isEmpty());
  }

  void NamesDifferingInCaseOnlyAreOneFileOnWindowsNames() {
    FileNameRules rules;
    QVERIFY(NameKey(QStringLiteral("A.JPG"), rules) != NameKey(QStringLiteral("a.jpg"), rules));
    rules.WindowsNames = true;
    QCOMPARE(NameKey(QStringLiteral("A.JPG"), rules), NameKey(QStringLiteral("a.jpg"), rules));
  }

  // A folder of this machine's usual file system keeps the usual limits.
  void RulesOfAFolder() {
    QTemporaryDir dir;
    const FileNameRules rules = FileNameRulesAt(dir.path());
    QVERIFY(rules.MaxNameLength >= 255);
    QVERIFY(rules.MaxPathBytes >= 1024);
  }
};

QTEST_GUILESS_MAIN(TestFileNameRules)
#include "tst_FileNameRules.moc"
