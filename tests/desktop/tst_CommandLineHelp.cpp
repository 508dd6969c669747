#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include "common/TestSupport.h"
#include "settings/JobSettings.h"

namespace {

// The options a line names: every word that starts with "-" in text where words are separated
// by blanks, commas, "|" and quotes.
QStringList OptionWords(const QString& text) {
  static const QRegularExpression option(QStringLiteral("(?:^|[\\s,|\"])(--?[A-Za-z0-9][\\w-]*)"));
  QStringList found;
  for (auto m = option.globalMatch(text); m.hasNext();) found << m.next().captured(1);
  return found;
}

// The options of a --help text: the first column (up to the two blanks before the description)
// of every option line, which is indented by at most four blanks and starts with "-".
QStringList HelpOptions(const QString& help) {
  static const QRegularExpression optionLine(QStringLiteral("^ {1,4}(-.*)$"));
  QStringList options;
  for (const QString& line : help.split(QLatin1Char('\n'))) {
    const QRegularExpressionMatch m = optionLine.match(line);
    if (m.hasMatch()) options << OptionWords(m.captured(1).section(QStringLiteral("  "), 0, 0));
  }
  return options;
}

// The options that a manual page gives an entry of their own: those its tag lines (the line
// after each ".TP") name, with roff's escapes and font changes taken out.
QStringList PageOptions(const QString& page) {
  const QStringList lines = page.split(QLatin1Char('\n'));
  QStringList options;
  for (int i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].trimmed() != QStringLiteral(".TP")) continue;
    QString tag = lines[i + 1];
    tag.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    tag.remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]")));
    options << OptionWords(tag);
  }
  return options;
}

// What is in a but not in b, sorted, for the failure message.
QStringList Missing(const QStringList& a, const QStringList& b) {
  QStringList missing;
  for (const QString& o : a)
    if (!b.contains(o)) missing << o;
  missing.sort();
  return missing;
}

QString Program(const QString& name) { return BinaryDir() + QStringLiteral("/src/app/") + name; }

QString ManPage(const QString& name) {
  return BinaryDir() + QStringLiteral("/man/") + name + QStringLiteral(".1");
}

}  // namespace

// The manual pages and the programs' own --help stay in step, and --keys, which the shell
// completion reads, lists the settings keys.
class TestCommandLineHelp : public QObject {
  Q_OBJECT

 private slots:
  void ManualPageHasEveryOptionOfHelp_data() {
    QTest::addColumn<QString>("program");
    QTest::newRow("quillomar-batch") << QStringLiteral("quillomar-batch");
    QTest::newRow("quillomar") << QStringLiteral("quillomar");
  }

  // Each option that --help shows has an entry in the page, and the page has no entry for an
  // option the program does not take.
  void ManualPageHasEveryOptionOfHelp() {
    QFETCH(QString, program);
    const ProcessResult help = RunProgram(Program(program), {QStringLiteral("--help")}, 60000);
    QCOMPARE(help.ExitCode, 0);
    const QStringList fromHelp = HelpOptions(QString::fromUtf8(help.Out));
    QVERIFY2(fromHelp.contains(QStringLiteral("--help")), help.Out.constData());
    const QStringList fromPage = PageOptions(QString::fromUtf8(ReadAll(ManPage(program))));
    const QStringList notInPage = Missing(fromHelp, fromPage);
    const QStringList notInHelp = Missing(fromPage, fromHelp);
    QVERIFY2(notInPage.isEmpty() && notInHelp.isEmpty(),
             qPrintable(QStringLiteral("in %1 --help but without an entry in %1(1): %2; an entry "
                                       "in %1(1) but not in %1 --help: %3")
                            .arg(program, notInPage.join(QStringLiteral(", ")),
                                 notInHelp.join(QStringLiteral(", ")))));
  }

  void ManualPageFormatsWithoutWarnings_data() { ManualPageHasEveryOptionOfHelp_data(); }

  // groff's warnings (-ww) name what man would show wrongly: an unknown macro, a bad escape.
  void ManualPageFormatsWithoutWarnings() {
    QFETCH(QString, program);
    const QString groff = QStandardPaths::findExecutable(QStringLiteral("groff"));
    if (groff.isEmpty()) QFAIL("groff is missing (package groff-base)");
    const ProcessResult formatted =
        RunProgram(groff, {QStringLiteral("-man"), QStringLiteral("-ww"), QStringLiteral("-z"),
                           QStringLiteral("-Tutf8"), ManPage(program)});
    QCOMPARE(formatted.ExitCode, 0);
    QCOMPARE(formatted.Err, QByteArray());
  }

  // One line per key in settings-file order: key, values, default.
  void KeysListEveryKeyWithItsValues() {
    const ProcessResult keys =
        RunProgram(Program(QStringLiteral("quillomar-batch")), {QStringLiteral("--keys")});
    QCOMPARE(keys.ExitCode, 0);
    QStringList lines = QString::fromUtf8(keys.Out).split(QLatin1Char('\n'));
    QCOMPARE(lines.takeLast(), QString());
    QStringList listed;
    for (const QString& line : lines) {
      QCOMPARE(line.count(QLatin1Char('\t')), 2);
      listed << line.section(QLatin1Char('\t'), 0, 0);
    }
    QStringList table;
    for (const FieldInfo& f : JobFields()) table << QString::fromLatin1(f.Key);
    QCOMPARE(listed, table);
    for (const char* expected :
         {"RsWidth\t2..9999\t640", "ResizeChecked\t0 | 1\t1", "RnMask\ttext\tnewname_####",
          "OutputFolder\ttext\t", "RsMode\t0 Cut | 1 Fill\t1"})
      QVERIFY2(lines.contains(QString::fromUtf8(expected)), expected);
  }
};

QTEST_GUILESS_MAIN(TestCommandLineHelp)
#include "tst_CommandLineHelp.moc"
