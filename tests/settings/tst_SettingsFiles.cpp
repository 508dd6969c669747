/*
 * Tests the settings layer by its results: the job settings field table (size, uniqueness, order,
 * lookup), loading settings files into defaults with parsing and clamping, saving that keeps what
 * the program does not know, the Setup.ini values and first window size, and the choice of which
 * settings file a run reads before its command-line overrides. Tests write their own files into
 * the temporary folder through Fixture, load them with LoadSettingsFile or LoadSettings, and
 * compare field values read through Int, On, Text and ChoiceText. Several tests save and reload to
 * check that a round trip gives equal settings and, saved again, identical bytes. Failures are
 * checked as a thrown QuillomarError and its text.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "common/TestSupport.h"
#include "settings/IniFile.h"
#include "settings/JobSettings.h"
#include "settings/SettingsFiles.h"
#include "settings/SettingsSources.h"
#include "util/Errors.h"
#include "util/PathText.h"

// The job settings value, its field table and the two settings files.
class TestSettingsFiles : public QObject {
  Q_OBJECT

 private:
  // One temporary folder for the whole test object: files written by earlier slots and rows stay
  // in it, and rows reuse names such as v.set and text.set.
  QTemporaryDir Dir;

  // A settings file of the test's own, by name in the temporary folder.
  QString Fixture(const QString& name, const QByteArray& bytes) {
    const QString path = Dir.filePath(name);
    // qFatal ends the whole run because Fixture returns a value, and the QVERIFY family can only
    // be used in functions returning void.
    if (!WriteFile(path, bytes)) qFatal("cannot write fixture %s", qPrintable(path));
    return path;
  }

 private slots:
  void FieldTableHoldsEveryKeyOnceInFileOrder() {
    // The table has exactly 100 entries, so a new key must change this count and the expected
    // order below.
    QCOMPARE(JobFields().size(), std::size_t(100));
    QStringList keys;
    for (const FieldInfo& f : JobFields()) keys << QLatin1String(f.Key);
    // removeDuplicates returns how many entries it dropped, so 0 means no key appears twice.
    QCOMPARE(keys.removeDuplicates(), 0);
    QCOMPARE(keys.first(), QStringLiteral("InitDir"));
    // In file order RsHeight comes directly before RsWidth.
    QVERIFY(keys.indexOf(QStringLiteral("RsHeight")) + 1 ==
            keys.indexOf(QStringLiteral("RsWidth")));
    // The encoder options of WebP and AVIF after the older keys, then the watermark's relative
    // size and automatic colour, the colour transparency becomes, the metadata keys, and whether
    // replaced files are kept in the Trash; the seven keys of each of the four extra sizes.
    QStringList later = {"FontPitch",  "WebPQuality", "WebPLossless",  "AVIFQuality",
                         "AVIFSpeed",  "WmRelSize",   "WmAutoColor",   "FlattenColor",
                         "MetaRemove", "MetaAuthor",  "MetaCopyright", "TrashReplaced"};
    // Adds Extra1Checked through Extra1Folder, then the same seven for Extra2 to Extra4: 28 keys.
    for (int n = 1; n <= 4; ++n)
      for (const char* key : {"Checked", "Width", "Height", "Format", "Option", "Suffix", "Folder"})
        later << QStringLiteral("Extra%1").arg(n) + QLatin1String(key);
    // Then the shaping to the box, together: focus, pad colour, trim, sharpening, and the fit of
    // each extra size.
    later << "RsFocus"
          << "PadColor"
          << "TrimBorders"
          << "RsSharpen";
    // Extra1Fit to Extra4Fit follow RsSharpen.
    for (int n = 1; n <= 4; ++n) later << QStringLiteral("Extra%1Fit").arg(n);
    // Then the JPEG XL options and the colour output; last the size limits of each output and
    // the lowest quality their search may use.
    later += QStringList{"JXLQuality", "JXLLossless", "JXLEffort", "ColorOutput", "MaxFileKB"};
    // Extra1MaxKB to Extra4MaxKB follow MaxFileKB.
    for (int n = 1; n <= 4; ++n) later << QStringLiteral("Extra%1MaxKB").arg(n);
    later << "MinQuality";
    // The whole tail from FontPitch must match exactly: 12 + 28 + 4 + 4 + 5 + 4 + 1 = 58 keys, so
    // the first 42 keys of the 100 come before FontPitch.
    QCOMPARE(keys.mid(keys.indexOf(QStringLiteral("FontPitch"))), later);
    QCOMPARE(FieldOf(JobField::FlattenColor).DefaultValue, 16777215);  // white
    // Key lookup ignores letter case: "rswidth" finds RsWidth.
    QCOMPARE(FindField(QStringLiteral("rswidth"))->Id, JobField::RsWidth);
    QVERIFY(FindField(QStringLiteral("NoSuchKey")) == nullptr);
  }

  // A file without keys gives the documented defaults.
  void EmptyFileGivesDefaults() {
    // A file that does not exist loads without error and gives the defaults; the second argument
    // is the program folder, from which the default watermark image path is built.
    const JobSettings s =
        LoadSettingsFile(Dir.filePath(QStringLiteral("missing.set")), QStringLiteral("/opt/q/"));
    QVERIFY(s.On(JobField::ResizeChecked));
    QCOMPARE(s.Int(JobField::RsWidth), 640);
    QCOMPARE(s.Int(JobField::RsHeight), 480);
    QCOMPARE(s.ChoiceText(JobField::RsMode), QStringLiteral("Fill"));
    // ChoiceText gives the list text of the field's selected entry rather than its stored index.
    QCOMPARE(s.ChoiceText(JobField::RsType), QStringLiteral("Use width and height(keep aspect)"));
    QCOMPARE(s.ChoiceText(JobField::Filter), QStringLiteral("Nearest(recommend)"));
    QVERIFY(!s.On(JobField::WatermarkChecked));
    QCOMPARE(s.Text(JobField::WmText), QStringLiteral("Your Watermarking"));
    QCOMPARE(s.Text(JobField::FontName), QStringLiteral("Arial"));
    QCOMPARE(s.Int(JobField::FontSize), 28);
    QCOMPARE(s.Int(JobField::FontStyle), 1);
    QCOMPARE(s.Int(JobField::FontColor), 16777215);
    QCOMPARE(s.ChoiceText(JobField::WmPosit), QStringLiteral("Bottom and Right"));
    QCOMPARE(s.Int(JobField::WmRelSize), 0);
    QVERIFY(!s.On(JobField::WmAutoColor));
    QVERIFY(s.On(JobField::TrashReplaced));
    // No extra size: a file from before them runs as it did.
    for (const JobField extra : {JobField::Extra1Checked, JobField::Extra2Checked,
                                 JobField::Extra3Checked, JobField::Extra4Checked})
      QVERIFY(!s.On(extra));
    QCOMPARE(s.Text(JobField::Extra1Suffix), QStringLiteral("_thumb"));
    QCOMPARE(s.Int(JobField::WmTrans), 60);
    QVERIFY(!s.On(JobField::RenameChecked));
    QCOMPARE(s.Text(JobField::RnMask), QStringLiteral("newname_####"));
    QCOMPARE(s.ChoiceText(JobField::WebPQuality), QStringLiteral("75"));
    QVERIFY(!s.On(JobField::WebPLossless));
    QCOMPARE(s.ChoiceText(JobField::AVIFQuality), QStringLiteral("60"));
    QCOMPARE(s.ChoiceText(JobField::AVIFSpeed), QStringLiteral("8"));
    // JPEG XL as cjxl makes it by default: quality 90 (distance 1), effort 7.
    QCOMPARE(s.ChoiceText(JobField::JXLQuality), QStringLiteral("90"));
    QVERIFY(!s.On(JobField::JXLLossless));
    QCOMPARE(s.ChoiceText(JobField::JXLEffort), QStringLiteral("7"));
    // The colours as the source has them, as before the key.
    QCOMPARE(s.Int(JobField::ColorOutput), ColorOutput::KeepProfile);
    // No size limit, and the search's lowest quality 40.
    QCOMPARE(s.Int(JobField::MaxFileKB), 0);
    for (const JobField limit : {JobField::Extra1MaxKB, JobField::Extra2MaxKB,
                                 JobField::Extra3MaxKB, JobField::Extra4MaxKB})
      QCOMPARE(s.Int(limit), 0);
    QCOMPARE(s.Int(JobField::MinQuality), 40);
    QCOMPARE(s.ChoiceText(JobField::MetaRemove), QStringLiteral("Keep all"));
    QCOMPARE(s.Text(JobField::MetaAuthor), QString());
    QCOMPARE(s.Text(JobField::MetaCopyright), QString());
    QCOMPARE(s.Int(JobField::StartNo), 1);
    QCOMPARE(s.ChoiceText(JobField::OutputFormat), QStringLiteral("JPG (*.jpg)"));
    QCOMPARE(s.ChoiceText(JobField::JPEGQuality), QStringLiteral("80"));
    QCOMPARE(s.Int(JobField::PNGComp), 9);
    QCOMPARE(s.ChoiceText(JobField::ChangeCase), QStringLiteral("Do not change"));
    QVERIFY(s.On(JobField::KeepDateTime));
    // The default watermark image is the given program folder plus "Data/dontcopy.png".
    QCOMPARE(s.Text(JobField::WmImage), QStringLiteral("/opt/q/Data/dontcopy.png"));
    // The output folder and start folder come from the platform defaults, not from the program
    // folder passed in.
    QCOMPARE(s.Text(JobField::OutputFolder), DefaultOutputFolder());
    QCOMPARE(s.Text(JobField::InitDir), DefaultInitDir());
    QVERIFY(s.Text(JobField::InitDir).endsWith(PathSeparator()));
  }

  // Values as stored in a settings file, and what the field then holds.
  void StoredValues_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("expected");
    // JPEGQuality stores an index into its choice list: by the row names, index 18 is the entry
    // for quality 100, and 19, past the list, selects nothing (-1).
    QTest::newRow("quality 18 is 100") << "JPEGQuality"
                                       << "18" << 18;
    QTest::newRow("quality 19 selects nothing") << "JPEGQuality"
                                                << "19" << -1;
    QTest::newRow("choice -5 selects nothing") << "RsMode"
                                               << "-5" << -1;
    // Numbers are clamped into the field's range: RsWidth 0 becomes 2 and 20000 becomes 9999, the
    // same bounds SpinText shows.
    QTest::newRow("width 0 shows 2") << "RsWidth"
                                     << "0" << 2;
    QTest::newRow("width 20000 shows 9999") << "RsWidth"
                                            << "20000" << 9999;
    QTest::newRow("angle -500 shows -360") << "WmAngle"
                                           << "-500" << -360;
    // Hex is read with a 0x or 0X prefix; a bare "0x" has no digits and keeps the default 640.
    QTest::newRow("hex colour") << "WmBgColor"
                                << "0xFF" << 255;
    QTest::newRow("hex upper X") << "FontColor"
                                 << "0X10" << 16;
    QTest::newRow("bare 0x is not a number") << "RsWidth"
                                             << "0x" << 640;
    QTest::newRow("not a number keeps default") << "RsWidth"
                                                << "wide" << 640;
    // A fraction is not an integer, so the value is refused and the default stays.
    QTest::newRow("fraction keeps default") << "RsWidth"
                                            << "800.5" << 640;
    QTest::newRow("empty number keeps default") << "NewDPI"
                                                << "" << 72;
    // Switches keep their default on empty or non-numeric text and turn on for any non-zero
    // integer, stored as 1.
    QTest::newRow("empty switch keeps default") << "ResizeChecked"
                                                << "" << 1;
    QTest::newRow("switch any non-zero is on") << "WatermarkChecked"
                                               << "7" << 1;
    QTest::newRow("switch bad keeps default") << "KeepDateTime"
                                              << "yes" << 1;
    // A number too large to read keeps the default 1, while 100000, which can be read, is clamped
    // to the top 99999.
    QTest::newRow("overflow keeps default") << "StartNo"
                                            << "99999999999" << 1;
    QTest::newRow("start number at the top") << "StartNo"
                                             << "100000" << 99999;
    // WmRelSize is clamped to 0..50.
    QTest::newRow("relative size above 50") << "WmRelSize"
                                            << "80" << 50;
    QTest::newRow("relative size below 0") << "WmRelSize"
                                           << "-3" << 0;
    // WmPosit accepts 10 and 11 but not 12: 12 is past the list and selects nothing.
    QTest::newRow("automatic place") << "WmPosit"
                                     << "10" << 10;
    QTest::newRow("tiled") << "WmPosit"
                           << "11" << 11;
    QTest::newRow("past the positions") << "WmPosit"
                                        << "12" << -1;
  }
  void StoredValues() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(int, expected);
    // Each row writes a one-key [Setup] file with CR LF line ends and loads it with the temporary
    // folder as the program folder.
    const QString path =
        Fixture(QStringLiteral("v.set"), ("[Setup]\r\n" + key + "=" + value + "\r\n").toUtf8());
    const JobSettings s = LoadSettingsFile(path, Dir.path());
    QCOMPARE(s.Int(FindField(key)->Id), expected);
  }

  void ChoiceOutsideListIsSavedAsMinusOne() {
    JobSettings s = JobSettings::Defaults(Dir.path());
    // 19 is outside the JPEGQuality list; the saved text is -1, not 19, and loading it back keeps
    // -1.
    s.SetInt(JobField::JPEGQuality, 19);
    const QString path = Dir.filePath(QStringLiteral("minus.set"));
    SaveSettingsFile(path, s);
    QVERIFY(ReadAll(path).contains("JPEGQuality=-1\r\n"));
    QCOMPARE(LoadSettingsFile(path, Dir.path()).Int(JobField::JPEGQuality), -1);
  }

  void SpinText_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("expected");
    // SetSpinText reads typed text as a spin box would: empty or non-numeric text gives the
    // minimum 2, text is cut to four characters ("123456" to "1234"), and the number is then
    // clamped to 2..9999 ("1" gives 2).
    QTest::newRow("empty reads as minimum") << "" << 2;
    QTest::newRow("letters read as minimum") << "abc" << 2;
    QTest::newRow("in range") << "800" << 800;
    QTest::newRow("cut to four characters") << "123456" << 1234;
    QTest::newRow("clamped low") << "1" << 2;
  }
  void SpinText() {
    QFETCH(QString, typed);
    QFETCH(int, expected);
    JobSettings s = JobSettings::Defaults(Dir.path());
    s.SetSpinText(JobField::RsWidth, typed);
    QCOMPARE(s.Int(JobField::RsWidth), expected);
  }

  void StartNumberStopsAtItsMaximum() {
    JobSettings s = JobSettings::Defaults(Dir.path());
    s.SetInt(JobField::StartNo, 99998);
    // AdvanceStartNo adds one but stops at 99999: 99998 becomes 99999, then stays there.
    s.AdvanceStartNo();
    QCOMPARE(s.Int(JobField::StartNo), 99999);
    s.AdvanceStartNo();
    QCOMPARE(s.Int(JobField::StartNo), 99999);
  }

  // Lower-case section and keys, blanks around "=", a text with blanks, comments, hex.
  void LenientFileLoads() {
    // Lines before any section and lines without "=" are skipped; section and key names ignore
    // case; blanks around keys and values are trimmed ("  two words   " gives "two words"); a
    // value is split at its first "=" ("a=b"); LF-only and a bare CR line end are read too.
    const QString path = Fixture(QStringLiteral("lenient.set"),
                                 "junk before any section\r\n"
                                 "; a comment\r\n"
                                 "  [ setup ]  \r\n"
                                 "  rswidth   =   800  \r\n"
                                 "RSHEIGHT=600\n"
                                 "wmtext =   two words   \r\n"
                                 "RnMask=a=b\r\n"
                                 "no equals sign here\r\n"
                                 "OutputFormat=2\r");
    const JobSettings s = LoadSettingsFile(path, Dir.path());
    QCOMPARE(s.Int(JobField::RsWidth), 800);
    QCOMPARE(s.Int(JobField::RsHeight), 600);
    QCOMPARE(s.Text(JobField::WmText), QStringLiteral("two words"));
    QCOMPARE(s.Text(JobField::RnMask), QStringLiteral("a=b"));
    QCOMPARE(s.Int(JobField::OutputFormat), 2);
  }

  // A text value as the file's bytes hold it: UTF-8, or the Windows program's code page.
  void TextValues_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QByteArray("[Setup]\r\nWmText=\r\n") << QString();
    // These bytes are not valid UTF-8 and are read as Windows-1252: 0xA9 gives ©, 0xE9 gives é,
    // 0x80 gives €.
    QTest::newRow("Windows-1252") << QByteArray("[Setup]\r\nWmText=\xA9 Caf\xE9 \x80\r\n")
                                  << QString::fromUtf8("\u00A9 Caf\u00E9 \u20AC");
    // The UTF-8 byte-order mark is skipped, so "[Setup]" is still found as the first section.
    QTest::newRow("UTF-8 with a byte-order mark")
        << QByteArray("\xEF\xBB\xBF[Setup]\r\nWmText=Caf\xC3\xA9\r\n")
        << QString::fromUtf8("Caf\u00E9");
  }
  void TextValues() {
    QFETCH(QByteArray, file);
    const QString path = Fixture(QStringLiteral("text.set"), file);
    // QTEST compares with this row's "text" column.
    QTEST(LoadSettingsFile(path, Dir.path()).Text(JobField::WmText), "text");
  }

  // Unknown keys and sections survive a save; comments and blank lines do not; the known keys
  // are written in table order with CR LF line ends.
  void SaveKeepsUnknownKeysAndSections() {
    // The [Setup] section holds an unknown key and a known key in lower case; the [Other] section
    // uses blanks around "=".
    const QString path = Fixture(QStringLiteral("keep.set"),
                                 "; comment\r\n[Setup]\r\nMyOwnKey=42\r\nrswidth=800\r\n\r\n"
                                 "[Other]\r\nx = 1\r\n");
    JobSettings s = LoadSettingsFile(path, Dir.path());
    s.SetInt(JobField::RsWidth, 1024);
    SaveSettingsFile(path, s);
    const QString text = QString::fromUtf8(ReadAll(path));
    QVERIFY(!text.contains(QStringLiteral("comment")));
    // MyOwnKey and the existing rswidth line keep their place at the head of [Setup], the latter
    // spelled as the table spells it and holding the new value.
    QVERIFY(text.startsWith(QStringLiteral("[Setup]\r\nMyOwnKey=42\r\nRsWidth=1024\r\n")));
    // The unknown section is written back as read ("x = 1" with its blanks), after a blank line.
    QVERIFY(text.contains(QStringLiteral("\r\n\r\n[Other]\r\nx = 1\r\n\r\n")));
    QVERIFY(text.indexOf(QStringLiteral("RsHeight=")) < text.indexOf(QStringLiteral("StartNo=")));
    // Every LF must follow a CR: no line end is LF alone.
    QVERIFY(!text.contains(QRegularExpression(QStringLiteral("[^\r]\n"))));
    const QByteArray rewritten = ReadAll(path);
    // Reloading the saved file gives settings equal to those saved, and saving them again must
    // reproduce the same bytes, so repeated saves do not drift.
    QCOMPARE(LoadSettingsFile(path, Dir.path()), s);
    SaveSettingsFile(path, s);
    QCOMPARE(ReadAll(path), rewritten);
  }

  void RoundTripKeepsEveryField() {
    // Covers non-ASCII text, a negative colour, a negative angle, a switch turned on and a folder
    // with a blank in it, compared by JobSettings equality after the round trip.
    JobSettings s = JobSettings::Defaults(Dir.path());
    s.SetText(JobField::WmText, QString::fromUtf8("Ünïcode > text"));
    s.SetInt(JobField::FontColor, -16777201);
    s.SetInt(JobField::WmAngle, -45);
    s.SetOn(JobField::RenameChecked, true);
    s.SetText(JobField::OutputFolder, QStringLiteral("/tmp/out dir/"));
    const QString path = Dir.filePath(QStringLiteral("round.set"));
    SaveSettingsFile(path, s);
    QCOMPARE(LoadSettingsFile(path, Dir.path()), s);
  }

  // The shipped named settings are the defaults; the folders stay the platform's own.
  void ShippedDefaultSettingsAreTheDefaults() {
    // The shipped file is read from the source tree; it must load equal to the defaults for the
    // same program folder.
    const QString path = SourceDir() + QStringLiteral("/data/Data/Default(640x480).set");
    QVERIFY(QFileInfo(path).isFile());
    QCOMPARE(LoadSettingsFile(path, Dir.path()), JobSettings::Defaults(Dir.path()));
  }

  // The first window's size on screens of several sizes.
  void FirstStartSize_data() {
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSize>("size");
    // The rows agree with three quarters of each side, capped at 1280 x 960 and raised to at least
    // 720 x 590 but never above the screen: 1366 x 700 gives 1024 (1366 * 3 / 4 rounded down) by
    // 590 (525 raised to the least).
    QTest::newRow("1280 x 1024") << QSize(1280, 1024) << QSize(960, 768);
    QTest::newRow("large screen") << QSize(2560, 1400) << QSize(1280, 960);
    QTest::newRow("small screen: the least size") << QSize(800, 600) << QSize(720, 590);
    QTest::newRow("smaller than the least size") << QSize(700, 500) << QSize(700, 500);
    QTest::newRow("wide and low") << QSize(1366, 700) << QSize(1024, 590);
  }
  void FirstStartSize() {
    QFETCH(QSize, available);
    QFETCH(QSize, size);
    // The leading "::" reaches the free function, which the slot of the same name hides inside the
    // class.
    QCOMPARE(::FirstStartSize(available), size);
  }

  void SetupIni() {
    QTemporaryDir app;
    // With no Setup.ini in the folder, the defaults are returned and SizeStored is false.
    SetupValues v = ReadSetupIni(app.path());
    QCOMPARE(v.SelSettings, QStringLiteral("Default(640x480)"));
    QCOMPARE(v.WinWidth, 720);
    QCOMPARE(v.WinHeight, 590);
    QCOMPARE(v.WinState, 0);
    QVERIFY(!v.SizeStored);
    v.SelSettings = QStringLiteral("Web");
    v.WinState = 2;
    v.WinWidth = 100;
    // Setup.ini is written as one [Setup] section with four keys in this order, CR LF ends and a
    // closing blank line.
    WriteSetupIni(app.path(), v);
    QCOMPARE(QString::fromUtf8(ReadAll(app.filePath(QStringLiteral("Setup.ini")))),
             QStringLiteral("[Setup]\r\nSelSettings=Web\r\nWinWidth=100\r\nWinHeight=590\r\n"
                            "WinState=2\r\n\r\n"));
    // Reading with a trailing slash on the folder finds the same file; a stored window size now
    // sets SizeStored.
    const SetupValues back = ReadSetupIni(app.path() + QLatin1Char('/'));
    QVERIFY(back.SizeStored);
    QCOMPARE(back.SelSettings, QStringLiteral("Web"));
    QCOMPARE(back.WinState, 2);
  }

  // One settings file (by path, named, or the current one of Setup.ini), then the overrides.
  void SettingsSources_data() {
    QTest::addColumn<QString>("file");  // --settings-file, relative to the temporary folder
    QTest::addColumn<QString>("name");  // --settings
    QTest::addColumn<QStringList>("overrides");
    QTest::addColumn<int>("width");     // "RsWidth" then
    QTest::addColumn<QString>("path");  // where they were read, relative to the folder
    QTest::addColumn<QString>("error");
    QTest::newRow("the current named settings") << ""
                                                << "" << QStringList() << 111 << "app/Data/Mine.set"
                                                << "";
    QTest::newRow("named settings") << ""
                                    << "Other" << QStringList() << 222 << "app/Data/Other.set"
                                    << "";
    QTest::newRow("a file by path wins over a name") << "job.set"
                                                     << "Other" << QStringList() << 333 << "job.set"
                                                     << "";
    QTest::newRow("overrides in order, keys in any case")
        << ""
        << "" << QStringList{"rswidth=800", " RsWidth =900", "WmText= a=b "} << 900
        << "app/Data/Mine.set"
        << "";
    QTest::newRow("missing file by path") << "none.set"
                                          << "" << QStringList() << 0 << ""
                                          << "Settings file not found: DIR/none.set";
    QTest::newRow("missing named settings")
        << ""
        << "Nope" << QStringList() << 0 << ""
        << "Named settings not found: Nope (DIR/app/Data/Nope.set)";
    QTest::newRow("unknown key") << ""
                                 << "" << QStringList{"NoSuchKey=1"} << 0 << ""
                                 << "Unknown settings key: NoSuchKey";
    QTest::newRow("no equals sign") << ""
                                    << "" << QStringList{"RsWidth"} << 0 << ""
                                    << "Unknown settings key: RsWidth";
    QTest::newRow("bad value") << ""
                               << "" << QStringList{"RsWidth=wide"} << 0 << ""
                               << "Bad value for RsWidth: wide";
  }
  void SettingsSources() {
    QFETCH(QString, file);
    QFETCH(QString, name);
    QFETCH(QStringList, overrides);
    QFETCH(QString, path);
    QFETCH(QString, error);
    QDir(Dir.path()).mkpath(QStringLiteral("app/Data"));
    // Setup.ini names Mine as the current settings; each file holds its own RsWidth (111, 222,
    // 333), so the width shows which file was read.
    WriteSetupIni(Dir.filePath(QStringLiteral("app")), SetupValues{QStringLiteral("Mine")});
    Fixture(QStringLiteral("app/Data/Mine.set"), "[Setup]\r\nRsWidth=111\r\n");
    Fixture(QStringLiteral("app/Data/Other.set"), "[Setup]\r\nRsWidth=222\r\n");
    Fixture(QStringLiteral("job.set"), "[Setup]\r\nRsWidth=333\r\n");
    ::SettingsSources sources;
    sources.AppDir = Dir.filePath(QStringLiteral("app/"));
    // An empty column stands for no settings file given by path.
    sources.SettingsFile = file.isEmpty() ? QString() : Dir.filePath(file);
    sources.Name = name;
    sources.Overrides = overrides;
    try {
      const LoadedSettings loaded = LoadSettings(sources);
      // A row that expects an error fails here if loading did not throw.
      QVERIFY2(error.isEmpty(), qPrintable(error));
      QTEST(loaded.Settings.Int(JobField::RsWidth), "width");
      QCOMPARE(loaded.Path, Dir.filePath(path));
      // Only the overrides row has three entries; its WmText override " a=b " is trimmed and split
      // at its first "=".
      if (overrides.size() > 2)
        QCOMPARE(loaded.Settings.Text(JobField::WmText), QStringLiteral("a=b"));
    } catch (const QuillomarError& e) {
      // DIR in the expected text stands for the temporary folder's path, filled in before
      // comparing.
      QCOMPARE(e.Text(), error.replace(QStringLiteral("DIR"), Dir.path()));
    }
  }

  void UnwritableFileThrows() {
    // Saving into a folder that does not exist must throw QuillomarError.
    QVERIFY_THROWS_EXCEPTION(QuillomarError,
                             SaveSettingsFile(Dir.filePath(QStringLiteral("no/such/dir/x.set")),
                                              JobSettings::Defaults(Dir.path())));
  }
};

// The test uses no GUI, so it runs with a core application.
QTEST_GUILESS_MAIN(TestSettingsFiles)
#include "tst_SettingsFiles.moc"
