// The JPEG data that goes out without a decode: the layout walk (what it reads of every kind of
// JPEG, the damage it finds, hostile files), the file made of the source's data with new
// metadata (image data byte for byte the source's), and the lossless turn (pixels exactly the
// decoded source turned, coefficients exactly the source's).
#include <QTemporaryDir>
#include <QtTest>
#include <csetjmp>
#include <cstdio>
#include <random>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "common/TestSupport.h"
#include "imaging/JpegLayout.h"
#include "imaging/JpegTransform.h"
#include "imaging/Orientation.h"
#include "imaging/PictureError.h"
#include "imaging/PictureIO.h"

namespace {

// The image data of a JPEG file: its bytes from the first SOF marker to the end of EOI.
QByteArray ImageData(const QByteArray& file) {
  const JpegLayout layout = ReadJpegLayout(View(file));
  if (!layout.Kept()) return {};
  return file.mid(qsizetype(layout.FrameStart), qsizetype(layout.End - layout.FrameStart));
}

// A 12-bit baseline JPEG of one 8 x 8 grey block, made by hand (libjpeg-turbo as built here
// codes 8 bits only): every coefficient 0, so one DC code and the end of block.
QByteArray TwelveBitJpeg() {
  QByteArray j("\xFF\xD8", 2);
  // DQT: 8-bit table 0, all ones.
  j += QByteArray("\xFF\xDB\x00\x43\x00", 5) + QByteArray(64, '\x01');
  // SOF0: 12 bits, 8 x 8, one component, 1x1, table 0.
  j += QByteArray("\xFF\xC0\x00\x0B\x0C\x00\x08\x00\x08\x01\x01\x11\x00", 13);
  // DHT: DC table 0 and AC table 0, one code of one bit each (category 0, end of block).
  const QByteArray counts = QByteArray("\x01", 1) + QByteArray(15, '\0');
  j += QByteArray("\xFF\xC4\x00\x14\x00", 5) + counts + QByteArray("\x00", 1);
  j += QByteArray("\xFF\xC4\x00\x14\x10", 5) + counts + QByteArray("\x00", 1);
  // SOS, then the two code bits 0 0 padded with ones.
  j += QByteArray("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
  j += QByteArray("\x3F\xFF\xD9", 3);
  return j;
}

// The DCT coefficients of every component of a JPEG file, block after block; empty when libjpeg
// cannot read it.
struct Coefficients {
  std::vector<std::vector<JCOEF>> Components;
  bool operator==(const Coefficients&) const = default;
};

struct JumpError {
  jpeg_error_mgr Pub;
  std::jmp_buf Jump;
};

void JumpOut(j_common_ptr info) { std::longjmp(reinterpret_cast<JumpError*>(info->err)->Jump, 1); }

Coefficients ReadCoefficients(const QByteArray& file) {
  Coefficients result;
  jpeg_decompress_struct info{};
  JumpError err;
  info.err = jpeg_std_error(&err.Pub);
  err.Pub.error_exit = JumpOut;
  err.Pub.output_message = [](j_common_ptr) {};
  if (setjmp(err.Jump)) {
    jpeg_destroy_decompress(&info);
    return {};
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(file.constData()),
               static_cast<unsigned long>(file.size()));
  jpeg_read_header(&info, TRUE);
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&info);
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info& comp = info.comp_info[c];
    std::vector<JCOEF> all;
    for (JDIMENSION row = 0; row < comp.height_in_blocks; ++row) {
      JBLOCKARRAY blocks = info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&info),
                                                        arrays[c], row, 1, FALSE);
      for (JDIMENSION col = 0; col < comp.width_in_blocks; ++col)
        all.insert(all.end(), blocks[0][col], blocks[0][col] + DCTSIZE2);
    }
    result.Components.push_back(std::move(all));
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return result;
}

int InverseOrientation(int orientation) {
  return orientation == 6 ? 8 : orientation == 8 ? 6 : orientation;
}

}  // namespace

class TestKeptJpegData : public QObject {
  Q_OBJECT
 private:
  QTemporaryDir Dir;

  // A JPEG of a kind made by tests/fixtures/make_jpeg_kinds.py; empty when that failed.
  QByteArray Kind(const QString& kind, int width, int height, const QStringList& options = {}) {
    if (kind == QStringLiteral("twelve-bit")) return TwelveBitJpeg();
    const QString path = Dir.filePath(
        kind +
        QStringLiteral("-%1x%2-%3.jpg").arg(width).arg(height).arg(options.join(QLatin1Char('-'))));
    const ProcessResult made = RunProgram(
        SystemPython(), QStringList{FixturePath(QStringLiteral("make_jpeg_kinds.py")), kind, path,
                                    QString::number(width), QString::number(height)} +
                            options);
    if (made.ExitCode != 0) qWarning() << made.Err;
    return ReadAll(path);
  }

 private slots:
  void initTestCase() { QVERIFY(Dir.isValid()); }

  // Every kind: the layout reads it as the decoding reader does, and the file made with new
  // metadata holds the source's image data byte for byte and decodes to the same pixels.
  void KeepsImageDataOfEveryKind_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<bool>("arithmetic");
    QTest::addColumn<bool>("restarts");
    QTest::addColumn<int>("components");
    for (const char* kind : {"baseline", "444", "422", "optimized"})
      QTest::newRow(kind) << kind << false << false << false << 3;
    QTest::newRow("grey") << "grey" << false << false << false << 1;
    QTest::newRow("progressive") << "progressive" << true << false << false << 3;
    QTest::newRow("arithmetic") << "arithmetic" << false << true << false << 3;
    QTest::newRow("restart markers") << "restart" << false << false << true << 3;
    QTest::newRow("cmyk") << "cmyk" << false << false << false << 4;
    QTest::newRow("12-bit") << "twelve-bit" << false << false << false << 1;
  }
  void KeepsImageDataOfEveryKind() {
    QFETCH(QString, kind);
    QFETCH(bool, progressive);
    QFETCH(bool, arithmetic);
    QFETCH(bool, restarts);
    QFETCH(int, components);
    const QByteArray source = Kind(kind, 61, 45);
    QVERIFY(!source.isEmpty());
    const JpegLayout layout = ReadJpegLayout(View(source));
    QVERIFY2(layout.Kept(), qPrintable(layout.Problem));
    QCOMPARE(layout.Progressive, progressive);
    QCOMPARE(layout.Arithmetic, arithmetic);
    QCOMPARE(layout.RestartMarkers, restarts);
    QCOMPARE(int(layout.Components.size()), components);
    QCOMPARE(layout.End, std::size_t(source.size()));

    // The facts and metadata as the decoding reader gives them (which cannot read 12 bits).
    const PictureParams params = JpegParamsOf(layout);
    QCOMPARE(params.SamplesPerPixel, components);
    const bool twelve = kind == QStringLiteral("twelve-bit");
    QCOMPARE(params.BitsPerSample, twelve ? 12 : 8);
    if (!twelve) {
      const Picture read = ReadPictureFromMemory(View(source));
      QCOMPARE(params.FileType, read.Params.FileType);
      QCOMPARE(params.FormatDescription, read.Params.FormatDescription);
      QCOMPARE(QSize(params.Width, params.Height), QSize(read.Params.Width, read.Params.Height));
      QCOMPARE(params.BitsPerSample, read.Params.BitsPerSample);
      QCOMPARE(params.SamplesPerPixel, read.Params.SamplesPerPixel);
      QCOMPARE(QSize(params.DpiX, params.DpiY), QSize(read.Params.DpiX, read.Params.DpiY));
      QCOMPARE(params.JpegQuality, read.Params.JpegQuality);
      QCOMPARE(params.Exif, read.Params.Exif);
      QCOMPARE(params.Comments, read.Params.Comments);
      QCOMPARE(params.Comments, QStringList{QStringLiteral("kept comment")});
      // The CMYK reader converts to sRGB and keeps no CMYK profile.
      if (components != 4) QCOMPARE(params.IccProfile, read.Params.IccProfile);
    } else {
      QVERIFY_THROWS_EXCEPTION(PictureError, ReadPictureFromMemory(View(source)));
    }

    PictureParams edited = params;
    edited.Exif.clear();
    edited.Comments = {QStringLiteral("a new comment")};
    edited.DpiX = edited.DpiY = 300;
    const QByteArray written = JpegWithMetadata(View(source), layout, edited, false);
    QCOMPARE(ImageData(written), ImageData(source));
    const JpegLayout again = ReadJpegLayout(View(written));
    QVERIFY2(again.Kept(), qPrintable(again.Problem));
    const PictureParams back = JpegParamsOf(again);
    QVERIFY(back.Exif.isEmpty());
    QCOMPARE(back.Comments, edited.Comments);
    // The resolution goes into the JFIF segment, which only a file that has one gets: one
    // added to another would change how its colours are read.
    QCOMPARE(back.DpiX, layout.Jfif ? 300 : kDefaultDpi);
    if (twelve) return;
    // An independent decoder sees the same picture.
    const QString before = Dir.filePath(kind + QStringLiteral("-before.jpg"));
    const QString after = Dir.filePath(kind + QStringLiteral("-after.jpg"));
    QVERIFY(WriteFile(before, source));
    QVERIFY(WriteFile(after, written));
    QString error;
    const QImage expected = DecodeWithPillow(before, &error);
    QVERIFY2(!expected.isNull(), qPrintable(error));
    QCOMPARE(MaxChannelDifference(DecodeWithPillow(after), expected), 0);
  }

  // What the walk finds wrong, without decoding: the decoding reader finds the same files
  // damaged or refuses them.
  void FindsDamagedStructure_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("words");
    QTest::newRow("cut in the scan") << "baseline"
                                     << "cut"
                                     << "ends early";
    QTest::newRow("cut in a progressive scan") << "progressive"
                                               << "cut"
                                               << "ends early";
    QTest::newRow("no end marker") << "baseline"
                                   << "no end"
                                   << "ends early";
    QTest::newRow("a start marker in the scan") << "baseline"
                                                << "soi"
                                                << "damaged";
    QTest::newRow("restart markers out of order") << "restart"
                                                  << "reorder"
                                                  << "damaged";
    QTest::newRow("a restart marker missing") << "restart"
                                              << "drop restart"
                                              << "damaged";
    QTest::newRow("a segment longer than the file") << "baseline"
                                                    << "long segment"
                                                    << "ends early";
    QTest::newRow("no frame") << "baseline"
                              << "no frame"
                              << "damaged";
    QTest::newRow("two frames") << "baseline"
                                << "two frames"
                                << "second frame";
    QTest::newRow("no scan") << "baseline"
                             << "no scan"
                             << "ends early";
  }
  void FindsDamagedStructure() {
    QFETCH(QString, kind);
    QFETCH(QString, damage);
    QFETCH(QString, words);
    QByteArray data = Kind(kind, 64, 48);
    QVERIFY(!data.isEmpty());
    const qsizetype frame = data.indexOf(QByteArray("\xFF\xC0", 2)) >= 0
                                ? data.indexOf(QByteArray("\xFF\xC0", 2))
                                : data.indexOf(QByteArray("\xFF\xC2", 2));
    const qsizetype frameEnd = frame + 2 + (uchar(data[frame + 2]) << 8 | uchar(data[frame + 3]));
    const qsizetype scan = data.indexOf(QByteArray("\xFF\xDA", 2));
    const qsizetype restart = data.indexOf(QByteArray("\xFF\xD0", 2));
    QVERIFY(frame > 0 && scan > frame);
    if (damage == QStringLiteral("cut")) {
      data.truncate(scan + (data.size() - scan) / 2);
    } else if (damage == QStringLiteral("no end")) {
      data.chop(2);
    } else if (damage == QStringLiteral("soi")) {
      const qsizetype at = scan + (data.size() - scan) / 2;
      data[at] = char(0xFF);
      data[at + 1] = char(0xD8);
    } else if (damage == QStringLiteral("reorder")) {
      QVERIFY(restart > scan);
      data[restart + 1] = char(0xD3);
    } else if (damage == QStringLiteral("drop restart")) {
      QVERIFY(restart > scan);
      data.remove(restart, 2);
    } else if (damage == QStringLiteral("long segment")) {
      const qsizetype tables = data.indexOf(QByteArray("\xFF\xDB", 2));
      data[tables + 2] = char(0xFF);
      data[tables + 3] = char(0xF0);
      data.truncate(tables + 200);
    } else if (damage == QStringLiteral("no frame")) {
      data.remove(frame, frameEnd - frame);
    } else if (damage == QStringLiteral("two frames")) {
      data.insert(frameEnd, data.mid(frame, frameEnd - frame));
    } else if (damage == QStringLiteral("no scan")) {
      data = data.left(scan) + QByteArray("\xFF\xD9", 2);
    }
    const JpegLayout layout = ReadJpegLayout(View(data));
    QVERIFY(!layout.Kept());
    QVERIFY(layout.Damaged);
    QVERIFY2(layout.Problem.contains(words), qPrintable(layout.Problem));
    // The decoding reader: damaged, or refused.
    try {
      const Picture read = ReadPictureFromMemory(View(data));
      QVERIFY2(!read.Params.Damage.isEmpty(), "the decoder found the file whole");
    } catch (const PictureError&) {
    }
  }

  // Kinds that are whole but whose data is not kept: the walk says why, and it is no damage.
  void LeavesOtherKinds_data() {
    QTest::addColumn<char>("frame");
    QTest::addColumn<bool>("noHeight");
    QTest::addColumn<QString>("words");
    QTest::newRow("lossless") << char(0xC3) << false << "losslessly";
    QTest::newRow("hierarchical") << char(0xC5) << false << "hierarchical";
    QTest::newRow("height after the scan") << char(0xC0) << true << "height";
  }
  void LeavesOtherKinds() {
    QFETCH(char, frame);
    QFETCH(bool, noHeight);
    QFETCH(QString, words);
    QByteArray data = Kind(QStringLiteral("baseline"), 32, 32);
    const qsizetype at = data.indexOf(QByteArray("\xFF\xC0", 2));
    QVERIFY(at > 0);
    data[at + 1] = frame;
    if (noHeight) data[at + 5] = data[at + 6] = '\0';
    const JpegLayout layout = ReadJpegLayout(View(data));
    QVERIFY(!layout.Kept());
    QVERIFY(!layout.Damaged);
    QVERIFY2(layout.Problem.contains(words), qPrintable(layout.Problem));
  }

  // Copies cut at every length and overwritten at random: the walk never reads outside the
  // data (AddressSanitizer in test.sh), and whatever it keeps is rebuilt into a file whose
  // layout it keeps again, with the same image data.
  void WalksHostileCopies() {
    for (const QString& kind :
         {QStringLiteral("baseline"), QStringLiteral("progressive"), QStringLiteral("restart")}) {
      const QByteArray valid = Kind(kind, 48, 32);
      QVERIFY(!valid.isEmpty());
      std::mt19937 random(46);
      for (int round = 0; round < valid.size() + 400; ++round) {
        QByteArray copy = valid;
        if (round < valid.size()) {
          copy.truncate(round);
        } else {
          for (int n = 0; n < 1 + int(random() % 4); ++n)
            copy[qsizetype(random() % std::uint32_t(copy.size()))] = char(random() % 256);
        }
        const JpegLayout layout = ReadJpegLayout(View(copy));
        if (!layout.Kept()) {
          QVERIFY(!layout.Problem.isEmpty());
          continue;
        }
        QVERIFY(layout.End <= std::size_t(copy.size()) && layout.FrameStart < layout.End);
        const QByteArray rebuilt =
            JpegWithMetadata(View(copy), layout, JpegParamsOf(layout), false);
        QVERIFY(ReadJpegLayout(View(rebuilt)).Kept());
        QCOMPARE(ImageData(rebuilt), ImageData(copy));
      }
    }
  }

  // The turn of every orientation gives exactly the pixels of the decoded source turned. Every
  // 8 x 8 block of these pictures is one flat grey, so that any decoder gives the same pixels
  // whichever way the blocks lie (with detail, decoding turned blocks rounds a little
  // differently: see TurnsWithoutLoss for the coefficients).
  void TurnsEveryOrientation_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("orientation");
    for (int o = 2; o <= 8; ++o) {
      QTest::addRow("4:2:0 %d", o) << "baseline" << o;
      QTest::addRow("4:4:4 %d", o) << "444" << o;
      QTest::addRow("grey %d", o) << "grey" << o;
      QTest::addRow("progressive %d", o) << "progressive" << o;
    }
  }
  void TurnsEveryOrientation() {
    QFETCH(QString, kind);
    QFETCH(int, orientation);
    const QByteArray source =
        Kind(kind, 64, 48,
             {QStringLiteral("picture=blocks"), QStringLiteral("orientation=%1").arg(orientation)});
    QVERIFY(!source.isEmpty());
    const JpegLayout layout = ReadJpegLayout(View(source));
    QVERIFY2(layout.Kept(), qPrintable(layout.Problem));
    QCOMPARE(JpegOrientation(layout), orientation);
    QVERIFY(TurnsPerfectly(layout, orientation));
    const TurnResult turned = TurnJpegUpright(View(source), layout, orientation);
    QCOMPARE(turned.Outcome, TurnOutcome::Turned);
    const JpegLayout upright = ReadJpegLayout(View(turned.Jpeg));
    QVERIFY(upright.Kept());
    QCOMPARE(upright.Progressive, layout.Progressive);
    QVERIFY(JpegParamsOf(upright).Exif.isEmpty());
    // The reader turns the source by its orientation; the turned file needs no turning.
    const Picture expected = ReadPictureFromMemory(View(source));
    const Picture actual = ReadPictureFromMemory(View(turned.Jpeg));
    QCOMPARE(actual.Image.size(), expected.Image.size());
    QCOMPARE(MaxChannelDifference(actual.Image, expected.Image), 0);
  }

  // Turned and turned back, a photo's coefficients are exactly the source's: nothing lost.
  void TurnsWithoutLoss_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("orientation");
    for (int o = 2; o <= 8; ++o)
      for (const char* kind : {"baseline", "422", "progressive", "restart", "arithmetic", "cmyk"})
        QTest::addRow("%s %d", kind, o) << kind << o;
  }
  void TurnsWithoutLoss() {
    QFETCH(QString, kind);
    QFETCH(int, orientation);
    const QByteArray source =
        Kind(kind, 64, 48, {QStringLiteral("orientation=%1").arg(orientation)});
    const JpegLayout layout = ReadJpegLayout(View(source));
    const TurnResult there = TurnJpegUpright(View(source), layout, orientation);
    QCOMPARE(there.Outcome, TurnOutcome::Turned);
    const JpegLayout turnedLayout = ReadJpegLayout(View(there.Jpeg));
    const TurnResult back =
        TurnJpegUpright(View(there.Jpeg), turnedLayout, InverseOrientation(orientation));
    QCOMPARE(back.Outcome, TurnOutcome::Turned);
    const Coefficients original = ReadCoefficients(source);
    QVERIFY(!original.Components.empty());
    QVERIFY(ReadCoefficients(back.Jpeg) == original);
  }

  // A picture that is not a whole number of MCUs is turned only by a transposition; the others
  // would move its partial edge blocks.
  void LeavesPartialBlocksAlone() {
    const QByteArray source = Kind(QStringLiteral("baseline"), 70, 45);
    const JpegLayout layout = ReadJpegLayout(View(source));
    for (int o = 2; o <= 8; ++o) {
      QCOMPARE(TurnsPerfectly(layout, o), o == 5);
      if (o != 5)
        QCOMPARE(TurnJpegUpright(View(source), layout, o).Outcome, TurnOutcome::NotWholeBlocks);
    }
    // 64 x 45: whole across, so the mirror left to right and the quarter turn anticlockwise.
    const JpegLayout across = ReadJpegLayout(View(Kind(QStringLiteral("baseline"), 64, 45)));
    for (int o = 2; o <= 8; ++o) QCOMPARE(TurnsPerfectly(across, o), o == 2 || o == 5 || o == 8);
  }

  // Scan data cut short and closed with an end marker has the structure of a whole file, so
  // the walk keeps it; the turn decodes the coefficients and refuses it.
  void DamageFailsTheTurn() {
    QByteArray data = Kind(QStringLiteral("baseline"), 64, 48);
    const qsizetype scan = data.indexOf(QByteArray("\xFF\xDA", 2));
    data = data.left(scan + (data.size() - scan) / 2) + QByteArray("\xFF\xD9", 2);
    const JpegLayout layout = ReadJpegLayout(View(data));
    QVERIFY(layout.Kept());
    const TurnResult turned = TurnJpegUpright(View(data), layout, 6);
    QCOMPARE(turned.Outcome, TurnOutcome::Failed);
    QVERIFY(!turned.Why.isEmpty());
    QVERIFY(turned.Jpeg.isEmpty());
  }

  // An orientation outside 1 to 8 is upright and said to be invalid.
  void InvalidOrientation() {
    // The layout points into the file's bytes: they are kept while it is read.
    const QByteArray turned =
        Kind(QStringLiteral("baseline"), 32, 32, {QStringLiteral("orientation=9")});
    const JpegLayout layout = ReadJpegLayout(View(turned));
    bool invalid = false;
    QCOMPARE(JpegOrientation(layout, &invalid), kUpright);
    QVERIFY(invalid);
    const QByteArray upright = Kind(QStringLiteral("baseline"), 32, 32);
    JpegOrientation(ReadJpegLayout(View(upright)), &invalid);
    QVERIFY(!invalid);
  }
};

QTEST_GUILESS_MAIN(TestKeptJpegData)
#include "tst_KeptJpegData.moc"
