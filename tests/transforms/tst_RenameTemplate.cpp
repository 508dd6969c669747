// The rename template: the "#" run rule, the source name and extension macros, the date and
// time macros.

#include <QtTest>

#include "transforms/RenameTemplate.h"

class TestRenameTemplate : public QObject {
  Q_OBJECT

 private slots:
  // Each row gives a template, a source path, a counter, a fixed moment and the expected name. The
  // expected names end in the source's extension after a dot, and a source with no extension gets
  // nothing appended.
  void MakeNewName_data() {
    QTest::addColumn<QString>("nameTemplate");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("counter");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("expected");
    // Two fixed moments: the afternoon checks two-digit fields, and the morning has a single digit
    // in every field, so each date and time macro must zero-pad.
    const QDateTime afternoon(QDate(2025, 12, 9), QTime(14, 5, 9));
    const QDateTime morning(QDate(2031, 1, 2), QTime(3, 4, 5));
    // The lambda turns the UTF-8 literals into QStrings, so that each row takes one call.
    auto row = [&](const char* name, const char* tmpl, const char* file, int counter,
                   const QDateTime& now, const char* expected) {
      QTest::newRow(name) << QString::fromUtf8(tmpl) << QString::fromUtf8(file) << counter << now
                          << QString::fromUtf8(expected);
    };
    row("counter zero-padded", "newname_#####", "IMG_0001.JPG", 1, afternoon, "newname_00001.JPG");
    row("only the name part of a path", "newname_#####", "/photos/2025.d/IMG_0001.JPG", 12,
        afternoon, "newname_00012.JPG");
    row("filename", "{filename}_web", "beach.png", 1, afternoon, "beach_web.png");
    row("ext and filename", "{ext}_{filename}", "x.tif", 1, afternoon, "tif_x.tif");
    // The first run, "##", fixes the width at 2. The later "###" becomes "07" followed by the one
    // "#" that no longer fits.
    row("first run sets the width", "a##b###", "f.jpg", 7, afternoon, "a07b07#.jpg");
    // With width 2, "####" takes "03" twice, and "#####" takes it twice with one "#" left over.
    row("longer run loses n # as often as they fit", "##-####-#####", "f.jpg", 3, afternoon,
        "03-0303-0303#.jpg");
    // {filename} is substituted before the runs are counted, so "pic#1" brings a one-wide run
    // first. Its "#" becomes "7", and "###" then becomes "777".
    row("# in the source name counts", "{filename}_###", "pic#1.jpg", 7, afternoon,
        "pic71_777.jpg");
    // A counter wider than the run is written in full rather than cut to the width.
    row("counter longer than the run", "#", "f.jpg", 123, afternoon, "123.jpg");
    row("counter at the top of its range", "p####", "f.jpg", 99999, afternoon, "p99999.jpg");
    // An empty template yields the file name part of the path unchanged.
    row("empty template keeps the name", "", "/a/b/IMG_0001.JPG", 5, afternoon, "IMG_0001.JPG");
    row("macros are case-sensitive", "{FILENAME}_{Ext}", "a.jpg", 1, afternoon,
        "{FILENAME}_{Ext}.jpg");
    // The source name is inserted once per macro and not scanned again for {filename}, so the
    // result keeps the literal text.
    row("a name holding {filename} is replaced once", "{filename}-{filename}", "{filename}.jpg", 1,
        afternoon, "{filename}-{filename}.jpg");
    // The date and time macros are expanded after {filename}, so one that arrives with the source
    // name is still replaced.
    row("a macro in the source name is expanded", "{filename}", "{TIME:hhmm}.jpg", 1, afternoon,
        "1405.jpg");
    // With no dot in the name, {ext} is empty and no dot is appended to the result.
    row("no extension", "x_{ext}_#", "README", 3, afternoon, "x__3");
    // Only the text after the last dot is the extension, so "a.tar" stays the name.
    row("last dot starts the extension", "{filename}+{ext}", "a.tar.gz", 1, afternoon,
        "a.tar+gz.gz");
    row("date before the name", "{DATE:YYYY_MM_DD}pic", "a.jpg", 1, afternoon,
        "2025_12_09_pic.jpg");
    row("DATE:YY_MM_DD", "{DATE:YY_MM_DD}", "a.jpg", 1, afternoon, "09_12_25.jpg");
    // As in the date-before-the-name row, YYYY_MM_DD ends in an underscore while YY_MM_DD does
    // not.
    row("DATE:YYYY_MM_DD", "{DATE:YYYY_MM_DD}", "a.jpg", 1, afternoon, "2025_12_09_.jpg");
    row("DATE:YYMMDD", "{DATE:YYMMDD}", "a.jpg", 1, afternoon, "251209.jpg");
    row("DATE:YYYYMMDD", "{DATE:YYYYMMDD}", "a.jpg", 1, afternoon, "20251209.jpg");
    row("TIME:hh_mm", "{TIME:hh_mm}", "a.jpg", 1, afternoon, "14_05.jpg");
    row("TIME:hh_mm_ss", "{TIME:hh_mm_ss}", "a.jpg", 1, afternoon, "14_05_09.jpg");
    row("TIME:hhmm", "{TIME:hhmm}", "a.jpg", 1, afternoon, "1405.jpg");
    row("TIME:hhmmss", "{TIME:hhmmss}", "a.jpg", 1, afternoon, "140509.jpg");
    row("leading zeros everywhere", "{DATE:YY_MM_DD}_{TIME:hh_mm_ss}", "a.jpg", 1, morning,
        "02_01_31_03_04_05.jpg");
    // Both copies of the macro are replaced, and the "#" after them takes the counter 4 at width
    // 1.
    row("every occurrence of a macro", "{TIME:hhmm}{TIME:hhmm}#", "a.jpg", 4, morning,
        "030403044.jpg");
  }

  void MakeNewName() {
    QFETCH(QString, nameTemplate);
    QFETCH(QString, fileName);
    QFETCH(int, counter);
    QFETCH(QDateTime, now);
    QFETCH(QString, expected);
    // The global function is called with ::, because the slot has the same name and would
    // otherwise hide it.
    QCOMPARE(::MakeNewName(nameTemplate, fileName, counter, now), expected);
  }

  // Without a given moment the name takes the clock's date.
  // The photo's macros come last: a "#" or a date macro in a value stays as it is, and an
  // empty value leaves no double blank.
  void PhotoMacros_data() {
    QTest::addColumn<QString>("nameTemplate");
    QTest::addColumn<QString>("camera");
    QTest::addColumn<QString>("expected");
    QTest::newRow("every value") << "{$YEAR}-{$MONTH} {$CAMERA} ##"
                                 << "X100V"
                                 << "2021-06 X100V 07.jpg";
    QTest::newRow("empty between blanks") << "{$YEAR}-{$MONTH} {$CAMERA} ##"
                                          << ""
                                          << "2021-06 07.jpg";
    QTest::newRow("empty at the start") << "{$CAMERA} {$YEAR}"
                                        << ""
                                        << "2021.jpg";
    QTest::newRow("empty at the end") << "{$YEAR} {$CAMERA}"
                                      << ""
                                      << "2021.jpg";
    QTest::newRow("value holding # and a date macro") << "{$CAMERA}_#"
                                                      << "No#{DATE:YYMMDD}"
                                                      << "No#{DATE:YYMMDD}_7.jpg";
  }
  void PhotoMacros() {
    QFETCH(QString, nameTemplate);
    QFETCH(QString, camera);
    QFETCH(QString, expected);
    // Photo macros are key/value pairs passed as an extra argument. Their keys include the braces
    // and the "$".
    const QList<NameMacro> macros = {{QStringLiteral("{$YEAR}"), QStringLiteral("2021")},
                                     {QStringLiteral("{$MONTH}"), QStringLiteral("06")},
                                     {QStringLiteral("{$CAMERA}"), camera}};
    // The counter 7 fills "##" as "07" and "#" as "7". The fixed moment is not used by any of
    // these templates.
    QCOMPARE(::MakeNewName(nameTemplate, QStringLiteral("/p/a.jpg"), 7,
                           QDateTime(QDate(2025, 1, 1), QTime(1, 1)), macros),
             expected);
  }

  void UsesTheClock() {
    // The date is read before and after the call, so a run that crosses midnight still passes with
    // either day.
    const QString before = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    const QString name =
        ::MakeNewName(QStringLiteral("{DATE:YYYYMMDD}"), QStringLiteral("a.jpg"), 1);
    const QString after = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    // QVERIFY2 prints the produced name when neither day matches.
    QVERIFY2(name == before + QStringLiteral(".jpg") || name == after + QStringLiteral(".jpg"),
             qPrintable(name));
  }
};

// QTEST_GUILESS_MAIN builds a main on QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestRenameTemplate)
#include "tst_RenameTemplate.moc"
