#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>

#include "common/TestSupport.h"
#include "processing/shares/OutputClashes.h"
#include "processing/shares/PathList.h"
#include "processing/shares/RunReport.h"
#include "settings/JobChoices.h"
#include "util/Errors.h"

namespace {

PathList Read(const QByteArray& bytes, const ListFormat& format, const Shard& shard = {}) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  return ReadPathList(buffer, format, shard);
}

// "index path|problem" of each line of the entries (a run of empty lines one by one), for
// comparing with a table row.
QStringList Described(const PathList& list) {
  QStringList lines;
  for (const ListEntry& entry : list.Entries)
    for (int k = 0; k < entry.Count; ++k) {
      const ListEntry line = entry.Line(k);
      lines << QStringLiteral("%1 %2")
                   .arg(line.Index)
                   .arg(line.Problem.isEmpty() ? line.Path : QStringLiteral("! ") + line.Problem);
    }
  return lines;
}

// A device that reads as a long run of one byte, as /dev/zero does, without holding it.
class EndlessDevice : public QIODevice {
 public:
  EndlessDevice(char byte, qint64 size) : Byte(byte), Left(size) { open(QIODevice::ReadOnly); }
  bool isSequential() const override { return true; }

 protected:
  qint64 readData(char* data, qint64 max) override {
    const qint64 n = qMin(max, Left);
    std::memset(data, Byte, static_cast<size_t>(n));
    Left -= n;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  char Byte;
  qint64 Left;
};

// The report line of /s/a.jpg, the list's first picture, written into output (five bytes).
PictureResult WrittenResult(const QString& output) {
  PictureResult written;
  written.Source = "/s/a.jpg";
  written.Output = output;
  written.What = PictureResult::Outcome::Written;
  written.Bytes = 5;
  written.Index = 0;
  return written;
}

}  // namespace

// Reading a list of paths and taking a share of it, and reading earlier reports.
class TestPathList : public QObject {
  Q_OBJECT

 private slots:
  void ParsesShards_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("k");  // -1: refused
    QTest::addColumn<int>("n");
    QTest::newRow("first of one") << "0/1" << 0 << 1;
    QTest::newRow("last of seven") << "6/7" << 6 << 7;
    QTest::newRow("K equal to N") << "3/3" << -1 << 0;
    QTest::newRow("K above N") << "4/3" << -1 << 0;
    QTest::newRow("N zero") << "0/0" << -1 << 0;
    QTest::newRow("negative K") << "-1/3" << -1 << 0;
    QTest::newRow("blank") << "1 /3" << -1 << 0;
    QTest::newRow("no slash") << "13" << -1 << 0;
    QTest::newRow("garbage") << "a/b" << -1 << 0;
    QTest::newRow("empty") << "" << -1 << 0;
    QTest::newRow("too long for an int") << "0/99999999999" << -1 << 0;
  }
  void ParsesShards() {
    QFETCH(QString, text);
    QFETCH(int, k);
    QFETCH(int, n);
    const std::optional<Shard> shard = ParseShard(text);
    QCOMPARE(shard.has_value(), k >= 0);
    if (shard) {
      QCOMPARE(shard->K, k);
      QCOMPARE(shard->N, n);
    }
  }

  // Both separators, a carriage return before the newline, relative paths, a last line without
  // its separator, lines that name no picture: each entry keeps its index in the whole list.
  void ReadsEntries_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<char>("separator");
    QTest::addColumn<QString>("shard");
    QTest::addColumn<int>("total");
    QTest::addColumn<QStringList>("entries");
    const QByteArray lines = "/p/a.jpg\nrel/b.jpg\r\n\n/p/../q/c.jpg";
    QTest::newRow("lines") << lines << '\n'
                           << "0/1" << 4
                           << QStringList{"0 /p/a.jpg", "1 /w/rel/b.jpg",
                                          "2 ! Line 3 of the list is empty.", "3 /q/c.jpg"};
    QTest::newRow("lines, share 1/2") << lines << '\n'
                                      << "1/2" << 4 << QStringList{"1 /w/rel/b.jpg", "3 /q/c.jpg"};
    QTest::newRow("trailing newline adds no entry")
        << QByteArray("/p/a.jpg\n/p/b.jpg\n") << '\n'
        << "0/1" << 2 << QStringList{"0 /p/a.jpg", "1 /p/b.jpg"};
    QTest::newRow("NUL-separated keeps newlines in names")
        << QByteArray("/p/a\nb.jpg\0/p/c.jpg\0", 20) << '\0' << "0/1" << 2
        << QStringList{"0 /p/a\nb.jpg", "1 /p/c.jpg"};
    QTest::newRow("NUL-separated, empty entry")
        << QByteArray("/p/a.jpg\0\0/p/c.jpg", 18) << '\0' << "0/1" << 3
        << QStringList{"0 /p/a.jpg", "1 ! Line 2 of the list is empty.", "2 /p/c.jpg"};
    QTest::newRow("empty lines, one after another, each with its number")
        << QByteArray("/p/a.jpg\n\n\r\n\n/p/b.jpg\n\n") << '\n'
        << "0/1" << 6
        << QStringList{"0 /p/a.jpg",
                       "1 ! Line 2 of the list is empty.",
                       "2 ! Line 3 of the list is empty.",
                       "3 ! Line 4 of the list is empty.",
                       "4 /p/b.jpg",
                       "5 ! Line 6 of the list is empty."};
    QTest::newRow("empty lines of a share")
        << QByteArray("\0\0\0\0\0/p/a.jpg\0\0", 15) << '\0' << "1/2" << 7
        << QStringList{"1 ! Line 2 of the list is empty.", "3 ! Line 4 of the list is empty.",
                       "5 /p/a.jpg"};
    QTest::newRow("NUL byte in a line")
        << QByteArray("/p/a.jpg\n/p/b\0c.jpg\n", 20) << '\n'
        << "0/1" << 2
        << QStringList{"0 /p/a.jpg",
                       QStringLiteral("1 ! Line 2 of the list holds a NUL byte, which no file "
                                      "name can hold: /p/b\uFFFDc.jpg")};
    const QByteArray longest = "/" + QByteArray(kLongestListLine - 1, 'a');
    QTest::newRow("the longest path, with a carriage return")
        << longest + "\r\n"
        << '\n'
        << "0/1" << 1 << QStringList{"0 " + QString(longest)};
    QTest::newRow("a line longer than any path")
        << longest + "a\n/p/c.jpg" << '\n'
        << "0/1" << 2
        << QStringList{
               "0 ! Line 1 of the list is 4097 bytes long; no path is longer than 4096 "
               "bytes.",
               "1 /p/c.jpg"};
    QTest::newRow("empty list") << QByteArray() << '\n' << "0/1" << 0 << QStringList{};
    QTest::newRow("more shares than entries") << QByteArray("/p/a.jpg\n") << '\n'
                                              << "3/7" << 1 << QStringList{};
  }
  void ReadsEntries() {
    QFETCH(QByteArray, bytes);
    QFETCH(char, separator);
    QFETCH(QString, shard);
    QFETCH(int, total);
    QFETCH(QStringList, entries);
    const PathList list = Read(bytes, {separator, {}, QStringLiteral("/w")}, *ParseShard(shard));
    QCOMPARE(list.Total, total);
    QCOMPARE(Described(list), entries);
  }

  // A list without a separator is one line however long it is (here 1.5 GB, as from a file
  // without a newline or from /dev/zero): it is read through and reported once, with a bounded
  // beginning of its text; a list of nothing but separators is one entry however many lines it
  // has; and a list of more lines than an int numbers is refused.
  void EndlessListsStayBounded() {
    const qint64 size = qint64(3) << 29;
    for (const char byte : {'a', '\0'}) {
      EndlessDevice device(byte, size);
      const PathList list = ReadPathList(device, {'\n', {}, "/w"}, {});
      QCOMPARE(list.Total, 1);
      QCOMPARE(list.Entries.size(), 1);
      QVERIFY(list.Entries[0].Path.size() < 200);
      QCOMPARE(list.Entries[0].Problem,
               QStringLiteral("Line 1 of the list is %1 bytes long; no path is longer than 4096 "
                              "bytes.")
                   .arg(size));
    }
    EndlessDevice separators('\0', size);
    PathList list = ReadPathList(separators, {'\0', {}, "/w"}, Shard{2, 3});
    QCOMPARE(list.Total, size);
    QCOMPARE(list.Entries.size(), 1);
    QCOMPARE(list.Entries[0].Count, size / 3);
    QCOMPARE(list.Entries[0].Line(5).Problem, QStringLiteral("Line 18 of the list is empty."));

    EndlessDevice endless('\0', qint64(1) << 32);
    try {
      ReadPathList(endless, {'\0', {}, "/w"}, {});
      QFAIL("a list of 2^32 lines was read");
    } catch (const QuillomarError& e) {
      QCOMPARE(e.Text(), QStringLiteral("The list has more than 2147483647 lines."));
    }
  }

  // A name that is not valid UTF-8 names no file of the system: it fails with its line.
  void RefusesNamesOutsideTheEncoding() {
    const PathList list = Read("/p/ok.jpg\n/p/bad\xff\xfe.jpg\n", {'\n', {}, "/w"});
    QCOMPARE(list.Entries.size(), 2);
    QVERIFY(list.Entries[0].Problem.isEmpty());
    QVERIFY2(list.Entries[1].Problem.startsWith("Line 2 of the list is not a valid name"),
             qPrintable(list.Entries[1].Problem));
  }

  // With a base folder, listed paths must lie below it (after "..": no way out by spelling).
  void KeepsPathsBelowTheBase() {
    const PathList list =
        Read("/b/x/a.jpg\n/b/../c/d.jpg\n/bb/e.jpg\n/b/f.jpg\n", {'\n', "/b/", "/w"});
    QStringList problems;
    for (const ListEntry& entry : list.Entries) problems << entry.Problem;
    QCOMPARE(problems, (QStringList{"", "/c/d.jpg is outside the base folder /b/",
                                    "/bb/e.jpg is outside the base folder /b/", ""}));
  }

  // Lines cut by the reading blocks are put together again, and a long list keeps its order.
  void ReadsAcrossBlocks() {
    QByteArray bytes;
    const int count = 120000;  // a few megabytes: several reading blocks
    for (int i = 0; i < count; ++i)
      bytes += "/photos/some/longer/folder/name/picture-" + QByteArray::number(i) + ".jpg\n";
    const PathList list = Read(bytes, {'\n', {}, "/w"}, Shard{5, 7});
    QCOMPARE(list.Total, count);
    QCOMPARE(list.Entries.size(), (count - 5 + 6) / 7);
    for (int i = 0; i < list.Entries.size(); ++i) {
      const int index = 5 + 7 * i;
      QCOMPARE(list.Entries[i].Index, index);
      QCOMPARE(list.Entries[i].Path,
               QStringLiteral("/photos/some/longer/folder/name/picture-%1.jpg").arg(index));
    }
  }

  // Which pictures of a share leave their output to an earlier entry of another share: the
  // names foreseen from the paths alone, the sub-folder mirrored below a source folder.
  void FindsOutputClashes_data() {
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("sourceFolder");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("clashes");  // "share entry>earlier entry" of share 1/2
    const int jpg = OutputFormat::Jpg, png = OutputFormat::Png;
    QTest::newRow("one name in two folders, not mirrored")
        << QStringList{"/s/x/a.jpg", "/s/y/a.jpg"} << "" << jpg << "1>0";
    QTest::newRow("one name in two folders, mirrored")
        << QStringList{"/s/x/a.jpg", "/s/y/a.jpg"} << "/s/" << jpg << "";
    QTest::newRow("the same path listed twice")
        << QStringList{"/s/a.jpg", "/s/a.jpg"} << "/s/" << jpg << "1>0";
    QTest::newRow("the earlier one in this share")
        << QStringList{"/s/b.jpg", "/s/a.jpg", "/s/c.jpg", "/s/a.jpg"} << "" << jpg << "";
    QTest::newRow("PNG and JPEG sources both become a.png")
        << QStringList{"/s/a.png", "/s/a.jpg"} << "" << png << "1>0";
    QTest::newRow("a.jpeg and a.jpg taken as one name, to be safe")
        << QStringList{"/s/a.jpeg", "/s/a.jpg"} << "" << jpg << "1>0";
    QTest::newRow("letter case makes other names")
        << QStringList{"/s/a.jpg", "/s/A.jpg"} << "" << jpg << "";
    QTest::newRow("first of three takes it")
        << QStringList{"/s/x/a.jpg", "/s/y/a.jpg", "/s/z/a.jpg", "/s/w/a.jpg"} << "" << jpg
        << "1>0 3>0";
  }
  void FindsOutputClashes() {
    QFETCH(QStringList, paths);
    QFETCH(QString, sourceFolder);
    QFETCH(int, format);
    QFETCH(QString, clashes);
    JobSettings settings;
    settings.SetInt(JobField::OutputFormat, format);
    settings.SetText(JobField::OutputFolder, "/out/");
    OutputClashes finder(settings, sourceFolder, Shard{1, 2});
    for (int i = 0; i < paths.size(); ++i) finder.See({i, paths[i], {}});
    QStringList found;
    for (auto it = finder.Clashes.cbegin(); it != finder.Clashes.cend(); ++it)
      found << QStringLiteral("%1>%2").arg(it.key()).arg(it.value());
    found.sort();
    QCOMPARE(found.join(' '), clashes);
  }

  // Names that carry the running number cannot meet; any part of the source name may make them.
  void KnowsWhenNamesCannotMeet() {
    JobSettings settings;
    QVERIFY(OutputClashes::Possible(settings));  // the source's own names
    settings.SetOn(JobField::RenameChecked, true);
    const QList<QPair<QString, bool>> masks = {{"pic_###", false},
                                               {"{DATE:YYYYMMDD}_#", false},
                                               {"pic", true},
                                               {"{filename}_###", true},
                                               {"pic_###.{ext}", true}};
    for (const auto& [mask, possible] : masks) {
      settings.SetText(JobField::RnMask, mask);
      QVERIFY2(OutputClashes::Possible(settings) == possible, qPrintable(mask));
    }
    settings.SetText(JobField::RnMask, "pic_###");
    settings.SetText(JobField::OutputFolder, "/out/");
    settings.SetInt(JobField::StartNo, 5);
    const OutputClashes finder(settings, {}, Shard{0, 3});
    // The number of index 7 from 5; the extension in the default upper case.
    QCOMPARE(finder.Foreseen({7, "/s/x/a.png", {}}), QStringLiteral("/out/pic_012.JPG"));
  }

  // Every entry of the whole list is seen once, in order, whatever the share.
  void ShowsEveryEntry() {
    QBuffer buffer;
    buffer.setData("/a\n/b\n/c\n");
    buffer.open(QIODevice::ReadOnly);
    QStringList seen;
    const PathList list = ReadPathList(buffer, {'\n', {}, "/"}, Shard{1, 2},
                                       [&](const ListEntry& e) { seen << e.Path; });
    QCOMPARE(seen, (QStringList{"/a", "/b", "/c"}));
    QCOMPARE(Described(list), QStringList{"1 /b"});
  }

  // Earlier reports: written lines count when their output is still as written; a damaged or
  // cut-short report is read up to the damage, with a warning.
  void ReadsEarlierReports() {
    QTemporaryDir dir;
    const QString out = dir.filePath("out.jpg");
    QVERIFY(WriteFile(out, "12345"));
    const qint64 modified = ModifiedTimeOf(out);
    const PictureResult written = WrittenResult(out);
    PictureResult failed = written;
    failed.Source = "/s/b.jpg";
    failed.What = PictureResult::Outcome::Failed;
    PictureResult later = written;
    later.Source = "/s/c.jpg";
    const QByteArray good = ReportLine(written, modified) + ReportLine(failed, -1);
    const QString whole = dir.filePath("whole.jsonl");
    const QString cut = dir.filePath("cut.jsonl");
    const QString damaged = dir.filePath("damaged.jsonl");
    QVERIFY(WriteFile(whole, good));
    QVERIFY(WriteFile(cut, good + ReportLine(later, modified).chopped(9)));
    QVERIFY(WriteFile(damaged, good + "not json\n" + ReportLine(later, modified)));

    EarlierRuns runs = ReadEarlierRuns({whole});
    QCOMPARE(runs.Written.keys(), QStringList{"/s/a.jpg"});
    QVERIFY(StillWritten(runs.Written.value("/s/a.jpg"), 1));
    QVERIFY(runs.Warnings.isEmpty());
    // A report that is not there, or that cannot be read, is no report of nothing written.
    for (const QString& unreadable : {dir.filePath("missing.jsonl"), dir.path()}) {
      try {
        ReadEarlierRuns({whole, unreadable});
        QFAIL(qPrintable(unreadable));
      } catch (const QuillomarError& e) {
        QVERIFY2(e.Text().startsWith("Cannot read the report " + unreadable + ": "),
                 qPrintable(e.Text()));
      }
    }

    for (const QString& report : {cut, damaged}) {
      runs = ReadEarlierRuns({report});
      QCOMPARE(runs.Written.keys(), QStringList{"/s/a.jpg"});
      QCOMPARE(runs.Warnings.size(), 1);
      QVERIFY2(runs.Warnings[0].contains("line 3"), qPrintable(runs.Warnings[0]));
    }
  }

  // A picture with several outputs counts as written only when every one of them was: one that
  // failed or was not reached has the picture made again, whatever order its lines come in.
  void PictureWithAnOutputMissingIsNotWritten() {
    QTemporaryDir dir;
    const QString out = dir.filePath("out.jpg");
    QVERIFY(WriteFile(out, "12345"));
    const qint64 modified = ModifiedTimeOf(out);
    const PictureResult written = WrittenResult(out);
    PictureResult failed = written;
    failed.What = PictureResult::Outcome::Failed;
    PictureResult skipped = written;
    skipped.What = PictureResult::Outcome::Skipped;
    PictureResult next = written;
    next.Source = "/s/b.jpg";
    next.Index = 1;
    const QByteArray w = ReportLine(written, modified);
    const QString report = dir.filePath("r.jsonl");
    QVERIFY(WriteFile(report, w + ReportLine(failed, -1) + ReportLine(next, modified)));
    QCOMPARE(ReadEarlierRuns({report}).Written.keys(), QStringList{"/s/b.jpg"});
    QVERIFY(WriteFile(report, ReportLine(failed, -1) + w + w));
    QVERIFY(ReadEarlierRuns({report}).Written.isEmpty());
    // Skipped (its file exists and was kept) is no reason to make the picture again.
    QVERIFY(WriteFile(report, w + ReportLine(skipped, -1) + w));
    QCOMPARE(ReadEarlierRuns({report}).Written.keys(), QStringList{"/s/a.jpg"});
    // A later report in which the picture is whole counts.
    const QString later = dir.filePath("later.jsonl");
    QVERIFY(WriteFile(report, w + ReportLine(failed, -1)));
    QVERIFY(WriteFile(later, w + w));
    QCOMPARE(ReadEarlierRuns({report, later}).Written.keys(), QStringList{"/s/a.jpg"});
    // A picture's lines cut short (a run killed between its outputs) are fewer than its
    // outputs: it is made again. An output kept as it was (skipped) is one of its lines.
    QVERIFY(WriteFile(report, w));
    const EarlierPicture one = ReadEarlierRuns({report}).Written.value("/s/a.jpg");
    QVERIFY(StillWritten(one, 1));
    QVERIFY(!StillWritten(one, 2));
    QVERIFY(WriteFile(report, w + ReportLine(skipped, -1)));
    QVERIFY(StillWritten(ReadEarlierRuns({report}).Written.value("/s/a.jpg"), 2));
  }

  // An output changed or removed since the report is written again.
  void NoticesChangedOutputs() {
    QTemporaryDir dir;
    const QString out = dir.filePath("out.jpg");
    QVERIFY(WriteFile(out, "12345"));
    const WrittenRecord record{out, 5, ModifiedTimeOf(out)};
    QVERIFY(StillWritten(record));
    QVERIFY(!StillWritten({out, 6, record.Modified}));
    QVERIFY(!StillWritten({out, 5, record.Modified - 1000}));
    QVERIFY(!StillWritten({out, 5, -1}));
    QVERIFY(!StillWritten({dir.filePath("gone.jpg"), 5, record.Modified}));
  }
};

QTEST_GUILESS_MAIN(TestPathList)
#include "tst_PathList.moc"
