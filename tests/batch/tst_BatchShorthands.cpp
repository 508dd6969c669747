#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "common/ExifTool.h"
#include "common/Requirements.h"
#include "common/TestSupport.h"
#include "imaging/PictureIO.h"
#include "settings/CommandLineOf.h"
#include "settings/MacroCheck.h"
#include "watermark/TextWatermark.h"

namespace {

// The files below folder, each with its bytes, by their path below it.
QMap<QString, QByteArray> FilesWithBytes(const QString& folder) {
  // Keys are paths below folder. For example, folder "/t/a" and file "/t/a/thumbs/x.jpg" give
  // "thumbs/x.jpg", because mid(size + 1) also drops the slash. A QMap keeps the keys sorted, so
  // two folders' keys() can be compared directly.
  QMap<QString, QByteArray> files;
  QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    files.insert(path.mid(folder.size() + 1), ReadAll(path));
  }
  return files;
}

// Splits only on single spaces and drops empty parts, so a trailing blank adds no empty word. A
// value can never hold a blank, which is why the rows write "Jane_Doe".
QStringList Words(const char* line) {
  return QString::fromUtf8(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

}  // namespace

// The command line's shorthand options: each writes what the --set overrides it stands for
// write, their order on the line decides between them and --set, and a value an option does not
// take is a usage error that says what it takes.
class TestBatchShorthands : public QObject {
  Q_OBJECT

  QString Program;
  std::unique_ptr<QTemporaryDir> Dir;
  QString App;
  QString Src;

  // Runs the program over the photos of src/ into a fresh folder; that folder.
  QString RunInto(const QString& name, const QStringList& args, ProcessResult* result) {
    // Options come first and Src is appended last. The working directory is the temporary folder,
    // so relative names such as logo.png and list files resolve inside it.
    const QString out = Dir->path() + QLatin1Char('/') + name;
    QDir().mkpath(out);
    *result =
        RunProgram(Program, QStringList{"--appdir", App, "--output", out} + args + QStringList{Src},
                   120000, Dir->path());
    return out;
  }

 private slots:
  void initTestCase() {
    REQUIRE_BATCH_PROGRAM();
    SKIP_WITHOUT_JPEG();
    Program = BatchProgram();
  }

  // A new QTemporaryDir per test replaces the previous one held by the unique_ptr. No output or
  // setting carries over between tests or data rows.
  void init() {
    Dir = std::make_unique<QTemporaryDir>();
    App = Dir->path() + QStringLiteral("/app");
    Src = Dir->path() + QStringLiteral("/src/");
    QDir().mkpath(App);
    QDir().mkpath(Src);
    for (const char* name : {"Garden.jpg", "Storm.jpg"})
      QVERIFY(
          QFile::copy(ExamplePhoto(QString::fromLatin1(name)), Src + QString::fromLatin1(name)));
    // The 40x20 picture is the logo that the "logo" row passes as logo.png, relative to the
    // working directory.
    const QImage logo = MakeTestPicture(40, 20);
    QVERIFY(logo.save(Dir->path() + QStringLiteral("/logo.png")));
  }

  void ShorthandWritesWhatItsKeysWrite_data() {
    QTest::addColumn<QStringList>("shorthand");
    QTest::addColumn<QStringList>("keys");
    // Turns the keys string into alternating "--set" and assignment words; for example, "Filter=5"
    // becomes {"--set", "Filter=5"}.
    const auto row = [](const char* name, const char* shorthand, const char* keys) {
      QStringList set;
      for (const QString& assignment : Words(keys)) set << QStringLiteral("--set") << assignment;
      QTest::newRow(name) << Words(shorthand) << set;
    };
    // Ends in a blank so that appending "RsType=0" still splits into a separate word.
    const char* box = "ResizeChecked=1 RsMode=1 RsWidth=320 RsHeight=240 ";
    // The earlier --set ResizeChecked=0 is outweighed by the later --resize, and a bare WxH
    // expects RsType=3 as well.
    row("fit inside", "--set ResizeChecked=0 --resize 320x240",
        "ResizeChecked=1 RsMode=1 RsType=3 RsWidth=320 RsHeight=240");
    row("stretch", "--resize 320x240!", (QByteArray(box) + "RsType=0").constData());
    row("fill and crop", "--resize 320x240^", (QByteArray(box) + "RsType=4").constData());
    row("fit and pad", "--resize 320x240#", (QByteArray(box) + "RsType=5").constData());
    // With only one side given, the rows expect the other side's key to be left unset and a type
    // of its own: 2 for width, 1 for height.
    row("width alone", "--resize 200x", "ResizeChecked=1 RsMode=1 RsType=2 RsWidth=200");
    row("height alone", "--resize x150", "ResizeChecked=1 RsMode=1 RsType=1 RsHeight=150");
    // Whichever of --set and the shorthand comes later on the line decides RsWidth; the next row
    // reverses the order and also uses the --resize=VALUE spelling.
    row("a later --set wins", "--resize 320x240 --set RsWidth=200",
        "ResizeChecked=1 RsMode=1 RsType=3 RsWidth=200 RsHeight=240");
    row("a later shorthand wins", "--set RsWidth=200 --resize=320x240",
        "ResizeChecked=1 RsMode=1 RsType=3 RsWidth=320 RsHeight=240");
    row("filter", "--filter lanczos3", "Filter=5");
    // The number given to --quality is not copied into the key; the rows fix which value each
    // format's quality key must receive.
    row("JPEG quality", "--quality 62", "JPEGQuality=10");
    row("WebP quality", "--quality 85 --format webp", "OutputFormat=7 WebPQuality=15");
    // With no --format, --quality writes the quality key of the format already chosen in the
    // settings, here AVIFQuality for OutputFormat=8.
    row("quality of the format in the settings", "--set OutputFormat=8 --quality 50",
        "OutputFormat=8 AVIFQuality=8");
    row("JPEG XL", "--format jxl --quality 70", "OutputFormat=9 JXLQuality=12");
    row("PNG level", "--format png --png-level 1", "OutputFormat=2 PNGComp=1");
    row("other formats", "--format tif", "OutputFormat=3");
    row("watermark", "--watermark Hello --watermark-size 8 --watermark-place top-left",
        "WatermarkChecked=1 WmType=0 WmText=Hello WmRelSize=8 WmPosit=1");
    // LOGO is replaced in the test with the absolute path of logo.png, which the keys run must be
    // given while the shorthand takes the relative name.
    row("logo", "--logo logo.png --watermark-place bottom-right",
        "WatermarkChecked=1 WmType=1 WmImage=LOGO WmPosit=9");
    row("rename", "--rename pic_### --start 5", "RenameChecked=1 RnMask=pic_### StartNo=5");
    row("strip and stamp", "--strip all --author Jane --copyright Jane_Doe",
        "MetaRemove=2 MetaAuthor=Jane MetaCopyright=Jane_Doe");
    row("dpi", "--dpi 150", "ChangeDPI=1 NewDPI=150");
    // Each --extra fills the next ExtraN slot. A trailing "^" sets the fit, and the optional third
    // and fourth fields set the format and option.
    row("extra sizes", "--extra 100x80:thumbs --extra 120x120^:sq:png:3",
        "Extra1Checked=1 Extra1Width=100 Extra1Height=80 Extra1Folder=thumbs "
        "Extra2Checked=1 Extra2Width=120 Extra2Height=120 Extra2Fit=1 Extra2Folder=sq "
        "Extra2Format=2 Extra2Option=3");
  }

  void ShorthandWritesWhatItsKeysWrite() {
    QFETCH(QStringList, shorthand);
    QFETCH(QStringList, keys);
    // replaceInStrings changes only the WmImage value in the logo row; every other row has no LOGO
    // in it.
    keys.replaceInStrings(QStringLiteral("LOGO"), Dir->path() + QStringLiteral("/logo.png"));
    ProcessResult byShorthand, byKeys;
    const QString a = RunInto(QStringLiteral("a"), shorthand, &byShorthand);
    QVERIFY2(byShorthand.ExitCode == 0, byShorthand.Err.constData());
    const QString b = RunInto(QStringLiteral("b"), keys, &byKeys);
    QVERIFY2(byKeys.ExitCode == 0, byKeys.Err.constData());
    const QMap<QString, QByteArray> written = FilesWithBytes(a);
    // At least the two photos of src/ must have been written, so that an empty output cannot make
    // the two folders trivially equal.
    QVERIFY(written.size() >= 2);
    // Comparing the names first gives a readable failure when the file sets differ, before the
    // byte-for-byte comparison.
    QCOMPARE(written.keys(), FilesWithBytes(b).keys());
    QVERIFY2(written == FilesWithBytes(b), "the outputs differ");
  }

  // --verbose says which keys each shorthand sets.
  void VerboseShowsTheKeys() {
    ProcessResult result;
    // The shorthand summaries are printed to standard output, one per shorthand, each ending in a
    // newline.
    RunInto(QStringLiteral("out"), {"--verbose", "--resize", "640x480", "--quality", "80"},
            &result);
    QVERIFY2(result.ExitCode == 0, result.Err.constData());
    const QString out = QString::fromUtf8(result.Out);
    QVERIFY2(
        out.contains(QStringLiteral(
            "--resize 640x480 sets ResizeChecked=1 RsMode=1 RsType=3 RsWidth=640 RsHeight=480\n")),
        qPrintable(out));
    QVERIFY(out.contains(QStringLiteral("--quality 80 sets KeepQuality=0 JPEGQuality=14\n")));
  }

  void BadValuesAreUsageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    // Only the start of the explanation is matched, so the rest of the usage text can be reworded
    // without breaking these rows.
    const QString resize = QStringLiteral("(it takes WxH to fit inside keeping the aspect");
    QTest::newRow("0x0") << QStringList{"--resize", "0x0"}
                         << QStringLiteral("Bad value for --resize: 0x0 ") + resize;
    QTest::newRow("one number") << QStringList{"--resize", "640"}
                                << QStringLiteral("Bad value for --resize: 640 ") + resize;
    QTest::newRow("not a size") << QStringList{"--resize", "abc"}
                                << QStringLiteral("Bad value for --resize: abc ") + resize;
    QTest::newRow("one side and an ending")
        << QStringList{"--resize", "640x^"} << QStringLiteral("Bad value for --resize: 640x^");
    // Matches only the range part of the message: 10000 is above the largest side allowed.
    QTest::newRow("too large") << QStringList{"--resize", "10000x10"}
                               << QStringLiteral("sides from 2 to 9999");
    QTest::newRow("quality 101") << QStringList{"--quality", "101"}
                                 << QStringLiteral(
                                        "Bad value for --quality: 101 (it takes a quality from 0 "
                                        "to 100)");
    QTest::newRow("quality of a format without one")
        << QStringList{"--quality", "80", "--format", "png"}
        << QStringLiteral(
               "Bad value for --quality: 80 (it takes the quality of jpg, webp, avif or jxl "
               "output; this job writes png)");
    QTest::newRow("format xyz")
        << QStringList{"--format", "xyz"}
        << QStringLiteral(
               "Bad value for --format: xyz (it takes jpg, png, tif, gif, bmp, pcx, tga, webp, "
               "avif or jxl)");
    QTest::newRow("extra without a folder")
        << QStringList{"--extra", "320x320"}
        << QStringLiteral("Bad value for --extra: 320x320 (it takes WxH:FOLDER[:FORMAT[:QUALITY]]");
    QTest::newRow("extra quality of a format without one")
        << QStringList{"--extra", "320x320:t:bmp:50"} << QStringLiteral("Bad value for --extra");
    // Four --extra options are accepted; the fifth is rejected, and the message names its value.
    QTest::newRow("a fifth extra") << QStringList{"--extra=9x9:a", "--extra=9x9:b", "--extra=9x9:c",
                                                  "--extra=9x9:d", "--extra=9x9:e"}
                                   << QStringLiteral("Bad value for --extra: 9x9:e");
    QTest::newRow("misspelt filter")
        << QStringList{"--filter", "lanczos"}
        << QStringLiteral("Bad value for --filter: lanczos (it takes None, Triangle");
    QTest::newRow("png level") << QStringList{"--png-level", "10"}
                               << QStringLiteral("Bad value for --png-level: 10");
    QTest::newRow("place") << QStringList{"--watermark-place", "middle"}
                           << QStringLiteral("Bad value for --watermark-place: middle");
    QTest::newRow("strip") << QStringList{"--strip", "gps"}
                           << QStringLiteral("Bad value for --strip: gps");
    QTest::newRow("dpi") << QStringList{"--dpi", "1"} << QStringLiteral("Bad value for --dpi: 1");
    QTest::newRow("start") << QStringList{"--start", "0"}
                           << QStringLiteral("Bad value for --start: 0");
    QTest::newRow("empty watermark")
        << QStringList{"--watermark", ""} << QStringLiteral("Bad value for --watermark");
  }

  void BadValuesAreUsageErrors() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    ProcessResult result;
    // RunInto creates the output folder before the run, so finding it still empty shows that the
    // usage error wrote nothing.
    const QString out = RunInto(QStringLiteral("out"), args, &result);
    QCOMPARE(result.ExitCode, 2);
    QVERIFY2(QString::fromUtf8(result.Err).contains(message), result.Err.constData());
    QCOMPARE(FilesWithBytes(out).size(), 0);
  }

  // A text whose macro the shell ate ("{$EY}" in double quotes arrives as "{}") is run as it
  // is, with a warning on standard error that names it; known macros pass without one.
  void EatenMacrosAreWarnedAbout_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("warning");
    QTest::newRow("copyright") << QStringList{"--copyright", "© {} Jane Doe"}
                               << QStringLiteral(
                                      "Warning: MetaCopyright \"© {} Jane Doe\" holds {}");
    QTest::newRow("watermark") << QStringList{"--watermark", "Shot {$Q} by me"}
                               << QStringLiteral("Warning: WmText \"Shot {$Q} by me\" holds {$Q}");
    QTest::newRow("rename") << QStringList{"--rename", "{}_##"}
                            << QStringLiteral("Warning: RnMask \"{}_##\" holds {}");
    QTest::newRow("known macros") << QStringList{"--watermark", "© {$EY} {$ED} Jane", "--copyright",
                                                 "{$EC}"}
                                  << QString();
    // With only WmText set and the watermark never turned on, no warning is expected for its "{}".
    QTest::newRow("watermark off") << QStringList{"--set", "WmText={}"} << QString();
  }
  void EatenMacrosAreWarnedAbout() {
    QFETCH(QStringList, args);
    QFETCH(QString, warning);
    ProcessResult result;
    RunInto(QStringLiteral("out"), args, &result);
    QVERIFY2(result.ExitCode == 0, result.Err.constData());
    const QString err = QString::fromUtf8(result.Err);
    // An empty expected warning means that no line on standard error may contain "Warning" at all.
    if (warning.isEmpty())
      QVERIFY2(!err.contains(QStringLiteral("Warning")), qPrintable(err));
    else
      QVERIFY2(err.contains(warning), qPrintable(err));
  }

  // The check knows exactly the macros the expansion replaces.
  void KnownMacrosAreExpanded() {
    WatermarkMacroValues values;
    // Every value is "v", so each known macro must expand to exactly "v"; a macro that expanded to
    // anything else, or stayed unexpanded, would fail.
    for (QString* value : {&values.DateNow, &values.TimeNow, &values.PathUpper, &values.PathLower,
                           &values.ExifDateTime, &values.ExifCopyright, &values.ExifAperture,
                           &values.ExifShutterSpeed, &values.ExifYear})
      *value = QStringLiteral("v");
    for (const QString& name : ExifMacroNames()) values.Taken.append({name, QStringLiteral("v")});
    // Each macro the check knows must both pass the check (empty result) and be replaced by the
    // expansion, keeping the two lists in step.
    for (const QString& macro : KnownDollarMacros()) {
      QCOMPARE(EatenMacro(macro), QString());
      QCOMPARE(ExpandWatermarkMacros(macro, values), QStringLiteral("v"));
    }
    // EatenMacro returns the offending text itself: an unknown macro, or an opening "{$" that is
    // never closed.
    QCOMPARE(EatenMacro(QStringLiteral("a {$ZZ} b")), QStringLiteral("{$ZZ}"));
    QCOMPARE(EatenMacro(QStringLiteral("a {$")), QStringLiteral("{$"));
  }

  // The rename template and the stamped copyright take the moment the photo was taken and its
  // camera; a photo without them gets empty values, and the check before the run names the
  // same files.
  void PhotoMacrosInNamesAndText() {
    // Removes the example photos, so that src/ holds only the two pictures the script writes.
    QDir(Src).removeRecursively();
    QDir().mkpath(Src);
    // Needs Python with PIL. a.jpg gets metadata with two different dates and a camera name; b.jpg
    // gets none.
    const ProcessResult made = RunPython(QStringLiteral(R"(
import sys
from PIL import Image
ex = Image.Exif()
ex[306] = '2019:01:02 03:04:05'
ex[272] = 'X100V'
ex[0x8769] = {36867: '2021:06:05 14:03:22'}
Image.new('RGB', (64, 48), 'red').save(sys.argv[1] + 'a.jpg', exif=ex)
Image.new('RGB', (64, 48), 'blue').save(sys.argv[1] + 'b.jpg')
)"),
                                         {Src});
    QVERIFY2(made.ExitCode == 0, made.Err.constData());
    const QStringList args = {"--rename", "{$YEAR}{$MONTH}{$DAY} {$CAMERA} {$TAKEN}_#",
                              "--copyright", "© {$EY} Jane Doe"};
    ProcessResult check;
    // The check and the real run use the same "out" folder. Because its keys must then equal
    // exactly the two names, the check must not have written anything there.
    RunInto(QStringLiteral("out"), QStringList{"--dry-run"} + args, &check);
    QVERIFY2(check.ExitCode == 0, check.Err.constData());
    ProcessResult run;
    const QString out = RunInto(QStringLiteral("out"), args, &run);
    QVERIFY2(run.ExitCode == 0, run.Err.constData());
    // The expected first name takes the 2021 date rather than the 2019 one. The photo without
    // metadata leaves every macro empty, so only "_2.jpg" remains.
    const QStringList names = {QStringLiteral("20210605 X100V 2021-06-05 14-03-22_1.jpg"),
                               QStringLiteral("_2.jpg")};
    QCOMPARE(FilesWithBytes(out).keys(), names);
    // The check must already name each output path the real run then writes.
    for (const QString& name : names)
      QVERIFY2(check.Out.contains((out + QLatin1Char('/') + name).toUtf8()), check.Out.constData());
    QCOMPARE(
        TagText(ExifToolTags(out + QLatin1Char('/') + names[0]), QStringLiteral("IFD0:Copyright")),
        QStringLiteral("© 2021 Jane Doe"));
    QCOMPARE(
        TagText(ExifToolTags(out + QLatin1Char('/') + names[1]), QStringLiteral("IFD0:Copyright")),
        QStringLiteral("© Jane Doe"));
  }

  // --print-command prints a command that writes what the job writes, byte for byte: for each
  // shipped named settings and for a job that differs from the defaults almost everywhere,
  // texts with quotes, blanks and "$" included.
  void PrintedCommandWritesWhatTheJobWrites_data() {
    QTest::addColumn<QString>("settingsFile");
    // One data row per shipped .set file found in the source tree's data/Data folder, plus an
    // empty row for which the test writes its own settings.
    for (const QFileInfo& shipped :
         QDir(SourceDir() + QStringLiteral("/data/Data")).entryInfoList({QStringLiteral("*.set")}))
      QTest::newRow(qPrintable(shipped.fileName())) << shipped.absoluteFilePath();
    QTest::newRow("almost every key") << QString();
  }
  void PrintedCommandWritesWhatTheJobWrites() {
    QFETCH(QString, settingsFile);
    if (settingsFile.isEmpty()) {
      settingsFile = Dir->path() + QStringLiteral("/job.set");
      // The text values hold a single and double quotes, "$HOME", a macro, a blank and values
      // starting with "-", so the printed command's quoting must keep each of them literal for the
      // shell.
      QVERIFY(WriteFile(settingsFile,
                        "[setup]\r\nResizeChecked=1\r\nRsMode=1\r\nRsType=4\r\nRsWidth=300\r\n"
                        "RsHeight=200\r\nFilter=5\r\nOutputFormat=7\r\nWebPQuality=11\r\n"
                        "WatermarkChecked=1\r\nWmText=It's \"$HOME\" {$EY} -x\r\nWmPosit=3\r\n"
                        "WmRelSize=6\r\nWmTrans=40\r\nRenameChecked=1\r\nRnMask=a b_##\r\n"
                        "StartNo=3\r\nMetaRemove=1\r\nMetaCopyright=-(c) {$YEAR}\r\n"
                        "ChangeDPI=1\r\nNewDPI=150\r\nExtra1Checked=1\r\nExtra1Width=90\r\n"
                        "Extra1Height=90\r\nExtra1Fit=2\r\nExtra1Folder=sq\r\nExtra1Format=2\r\n"
                        "Extra1Option=4\r\nExtra2Checked=1\r\nExtra2Folder=\r\nExtra2Format=1\r\n"
                        "Extra2Option=2\r\nPadColor=255\r\nKeepDateTime=0\r\n"));
    }
    ProcessResult printed;
    RunInto(QStringLiteral("unused"), {"--settings-file", settingsFile, "--print-command"},
            &printed);
    QVERIFY2(printed.ExitCode == 0, printed.Err.constData());
    // --print-command only prints: the command must start with the program name and --defaults and
    // name the source folder, and the "unused" folder must stay empty.
    QString command = QString::fromUtf8(printed.Out).trimmed();
    QVERIFY2(command.startsWith(QStringLiteral("quillomar-batch --defaults ")),
             qPrintable(command));
    // chopped(1) drops Src's trailing slash, since the printed command names the folder without
    // one.
    QVERIFY2(command.contains(QStringLiteral(" ") + Src.chopped(1)), qPrintable(command));
    QVERIFY(FilesWithBytes(Dir->path() + QStringLiteral("/unused")).isEmpty());

    ProcessResult direct;
    const QString a = RunInto(QStringLiteral("a"), {"--settings-file", settingsFile}, &direct);
    QVERIFY2(direct.ExitCode == 0, direct.Err.constData());
    const QString b = Dir->path() + QStringLiteral("/b");
    QDir().mkpath(b);
    // Puts the shell-quoted path of the program under test in place of the printed program name.
    command.replace(0, QStringLiteral("quillomar-batch").size(), BashWord(Program));
    // Running the command through bash -c makes the shell expand and unquote it exactly as a
    // user's terminal would; --appdir and --output are added after the printed words.
    const ProcessResult again = RunProgram(
        QStringLiteral("bash"),
        {"-c",
         command + QStringLiteral(" --appdir %1 --output %2").arg(BashWord(App), BashWord(b))},
        120000, Dir->path());
    QVERIFY2(again.ExitCode == 0, again.Err.constData());
    const QMap<QString, QByteArray> written = FilesWithBytes(a);
    QVERIFY(!written.isEmpty());
    QCOMPARE(FilesWithBytes(b).keys(), written.keys());
    QVERIFY2(FilesWithBytes(b) == written, qPrintable(command));
  }

  // --filter with a pattern still filters the folder scan, beside a resize filter's name.
  void FilterPatternStillScans() {
    // A .jpeg copy beside the two .jpg photos. Only it matches "*.jpeg", while "Bicubic" must be
    // taken as a resize filter's name.
    QVERIFY(QFile::copy(ExamplePhoto(QStringLiteral("Storm.jpg")), Src + QStringLiteral("x.jpeg")));
    ProcessResult result;
    const QString out =
        RunInto(QStringLiteral("out"), {"--filter", "Bicubic", "--filter", "*.jpeg"}, &result);
    QVERIFY2(result.ExitCode == 0, result.Err.constData());
    QCOMPARE(FilesWithBytes(out).keys(), QStringList{QStringLiteral("x.jpeg")});
  }
};

QTEST_GUILESS_MAIN(TestBatchShorthands)
#include "tst_BatchShorthands.moc"
