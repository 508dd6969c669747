#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <thread>
#include <vector>

#include "common/ExifTool.h"
#include "common/TestSupport.h"
#include "imaging/Metadata.h"
#include "imaging/PictureIO.h"

// The metadata blocks read and edited through the library: damaged and oversized blocks, the
// IPTC fields copied into XMP, TIFF's XMP and IPTC tags, and several threads at once. Written
// files are read back with exiftool.

namespace {

// The camera's EXIF block of examples/Storm.jpg (Canon, with a maker note and a thumbnail).
QByteArray StormExif() {
  return ReadPicture(ExamplePhoto(QStringLiteral("Storm.jpg"))).Params.Exif;
}

// The offset of the entry for tag in the first directory of a little-endian block; -1 if none.
qsizetype EntryAt(const QByteArray& exif, quint16 tag) {
  const auto* d = reinterpret_cast<const uchar*>(exif.constData());
  const quint32 ifd = qFromLittleEndian<quint32>(d + 4);
  const int count = qFromLittleEndian<quint16>(d + ifd);
  for (int i = 0; i < count; ++i) {
    const qsizetype at = qsizetype(ifd) + 2 + 12 * i;
    if (qFromLittleEndian<quint16>(d + at) == tag) return at;
  }
  return -1;
}

void SetLong(QByteArray& bytes, qsizetype at, quint32 value) {
  qToLittleEndian<quint32>(value, bytes.data() + at);
}

// An EXIF block whose Model entry points far outside it.
QByteArray ExifWithEntryOutside() {
  QByteArray exif = StormExif();
  SetLong(exif, EntryAt(exif, 0x0110) + 8, 0x7FFFFF00);
  return exif;
}

// An EXIF block whose EXIF directory pointer leads back to the first directory.
QByteArray ExifWithDirectoryLoop() {
  QByteArray exif = StormExif();
  SetLong(exif, EntryAt(exif, 0x8769) + 8, qFromLittleEndian<quint32>(exif.constData() + 4));
  return exif;
}

// A little-endian TIFF structure: Make "NIKON CORPORATION", and an EXIF directory holding a
// Nikon maker note (its own TIFF header) whose one directory points, as its sub-directory, at
// itself.
QByteArray ExifWithMakerNoteLoop() {
  QByteArray b("II*\0\x08\0\0\0", 8);
  auto u16 = [&](quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
  auto u32 = [&](quint32 v) {
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
  };
  const QByteArray make("NIKON CORPORATION\0", 18);
  // First directory at 8: Make, ExifTag.
  const quint32 ifd0 = 8, makeAt = ifd0 + 2 + 2 * 12 + 4, exifAt = makeAt + 18;
  u16(2);
  u16(0x010F), u16(2), u32(18), u32(makeAt);
  u16(0x8769), u16(4), u32(1), u32(exifAt);
  u32(0);
  b.append(make);
  // EXIF directory: MakerNote.
  QByteArray note("Nikon\0\x02\x10\0\0", 10);
  note.append("II*\0\x08\0\0\0", 8);
  // The maker note's directory at its header's offset 8: tag 0x0011 (a sub-directory) at 8.
  auto n16 = [&](quint16 v) { note.append(char(v & 0xFF)).append(char(v >> 8)); };
  auto n32 = [&](quint32 v) {
    for (int i = 0; i < 4; ++i) note.append(char((v >> (8 * i)) & 0xFF));
  };
  n16(1);
  n16(0x0011), n16(4), n32(1), n32(8);
  n32(8);  // and the next directory is itself again
  const quint32 noteAt = exifAt + 2 + 12 + 4;
  u16(1);
  u16(0x927C), u16(7), u32(quint32(note.size())), u32(noteAt);
  u32(0);
  b.append(note);
  return b;
}

QByteArray XmpPacket(const QByteArray& body) {
  return "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>"
         "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
         "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
         "rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' "
         "xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/' "
         "xmlns:exif='http://ns.adobe.com/exif/1.0/'>" +
         body + "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
}

// A packet with a location and 10 MB of document ancestors, as bloated packets carry them.
QByteArray HugeXmp() {
  QByteArray ancestors;
  const QByteArray item = "<rdf:li>xmp.did:0123456789abcdef0123456789abcdef</rdf:li>";
  while (ancestors.size() < (10 << 20)) ancestors += item;
  return XmpPacket(
      "<photoshop:City>Quillhaven</photoshop:City><photoshop:DocumentAncestors>"
      "<rdf:Bag>" +
      ancestors + "</rdf:Bag></photoshop:DocumentAncestors>");
}

// Not valid RDF (a property twice), as some programs wrote it; other readers take it.
QByteArray DuplicatePropertyXmp() {
  return XmpPacket(
      "<exif:GPSLatitude>48,51.5N</exif:GPSLatitude>"
      "<exif:GPSLatitude>48,51.5N</exif:GPSLatitude>");
}

// IPTC records: a dataset of record 2.
QByteArray IptcRecord(int dataset, const QByteArray& value) {
  QByteArray r("\x1C\x02", 2);
  r.append(char(dataset)).append(char(value.size() >> 8)).append(char(value.size() & 0xFF));
  return r + value;
}

}  // namespace

class TestMetadata : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir Dir;
  int Written = 0;

  // A small picture with params' metadata, written in the format of extension and read back by
  // exiftool.
  QJsonObject WrittenTags(const PictureParams& params, const QString& extension) {
    Picture picture = SolidPicture(16, 16, Qt::darkCyan);
    picture.Params = params;
    const QString path = Dir.filePath(QStringLiteral("w%1.%2").arg(++Written).arg(extension));
    WritePicture(picture, path);
    return ExifToolTags(path);
  }

 private slots:
  void initTestCase() {
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
      QSKIP("exiftool is not installed");
    QVERIFY(Dir.isValid());
    QVERIFY(StormExif().startsWith("II*"));
  }

  // Damaged and oversized blocks never stop the picture: what can be read is kept, the rest
  // left out and said; nothing is printed.
  void BadBlocks_data() {
    QTest::addColumn<QByteArray>("exif");
    QTest::addColumn<QByteArray>("xmp");
    QTest::addColumn<QByteArray>("iptc");
    QTest::addColumn<bool>("removePrivate");
    QTest::addColumn<bool>("forJpeg");
    QTest::addColumn<QString>("said");      // what the answer holds; empty: it is empty
    QTest::addColumn<QString>("exifFate");  // "same", "anew", "gone"
    QTest::addColumn<QString>("xmpFate");
    const QByteArray none;
    QTest::newRow("EXIF entry outside the block")
        << ExifWithEntryOutside() << none << none << false << false
        << QStringLiteral("damaged EXIF entries") << "anew"
        << "same";
    QTest::newRow("EXIF directory read twice")
        << ExifWithDirectoryLoop() << none << none << false << false
        << QStringLiteral("damaged EXIF entries") << "anew"
        << "same";
    QTest::newRow("maker note that leads into itself")
        << ExifWithMakerNoteLoop() << none << none << true << false
        << QStringLiteral("damaged EXIF entries") << "anew"
        << "same";
    QTest::newRow("EXIF without a TIFF header")
        << QByteArray(300, 'x') << none << none << false << false
        << QStringLiteral("the EXIF block (unreadable)") << "gone"
        << "same";
    QTest::newRow("EXIF of 5 MB") << StormExif() + QByteArray(5 << 20, '\0') << none << none
                                  << false << false
                                  << QStringLiteral(
                                         "the EXIF block (5.0 MB, more than the 4.0 MB read)")
                                  << "gone"
                                  << "same";
    QTest::newRow("XMP of 10 MB, kept as it is")
        << none << HugeXmp() << none << false << false << QString() << "same"
        << "same";
    QTest::newRow("XMP of 10 MB, private data to remove")
        << none << HugeXmp() << none << true << false
        << QStringLiteral("the XMP packet (10.0 MB, more than the 1.0 MB read)") << "same"
        << "gone";
    QTest::newRow("XMP of 10 MB into a JPEG file")
        << none << HugeXmp() << none << false << true
        << QStringLiteral("the XMP packet (10.0 MB, more than a JPEG file holds)") << "same"
        << "gone";
    QTest::newRow("XMP not valid, kept as it is")
        << none << DuplicatePropertyXmp() << none << false << false << QString() << "same"
        << "same";
    QTest::newRow("XMP not valid, private data to remove")
        << none << DuplicatePropertyXmp() << none << true << false
        << QStringLiteral("the XMP packet (not valid XMP)") << "same"
        << "gone";
    QTest::newRow("IPTC without records")
        << none << none << QByteArray("no records here, only words") << false << false
        << QStringLiteral("the IPTC block (unreadable)") << "same"
        << "same";
  }

  void BadBlocks() {
    QFETCH(QByteArray, exif);
    QFETCH(QByteArray, xmp);
    QFETCH(QByteArray, iptc);
    QFETCH(bool, removePrivate);
    QFETCH(bool, forJpeg);
    QFETCH(QString, said);
    QFETCH(QString, exifFate);
    QFETCH(QString, xmpFate);
    PictureParams params;
    params.Exif = exif;
    params.Xmp = xmp;
    params.Iptc = iptc;
    MetadataEdit edit;
    edit.RemovePrivate = removePrivate;
    edit.ForJpeg = forJpeg;
    QString answer;
    QCOMPARE(StderrOf([&] { answer = EditMetadata(params, edit); }), QByteArray());
    if (said.isEmpty())
      QCOMPARE(answer, QString());
    else
      QVERIFY2(answer.contains(said), qPrintable(answer));
    auto fate = [](const QByteArray& before, const QByteArray& after) {
      return after.isEmpty() && !before.isEmpty() ? QStringLiteral("gone")
             : after == before                    ? QStringLiteral("same")
                                                  : QStringLiteral("anew");
    };
    QCOMPARE(fate(exif, params.Exif), exifFate);
    QCOMPARE(fate(xmp, params.Xmp), xmpFate);
    if (!iptc.isEmpty()) QVERIFY(params.Iptc.isEmpty());
    // What is kept of a damaged EXIF block reads cleanly: the entries before the damage are
    // there, and exiftool has nothing to complain about.
    if (exifFate == QStringLiteral("anew") && exif.startsWith("II*") && !removePrivate) {
      const QJsonObject tags = WrittenTags(params, QStringLiteral("jpg"));
      QCOMPARE(TagText(tags, QStringLiteral("IFD0:Make")), QStringLiteral("Canon"));
      QVERIFY2(!tags.contains(QStringLiteral("ExifTool:Warning")),
               qPrintable(TagText(tags, QStringLiteral("ExifTool:Warning"))));
    }
  }

  // IPTC keywords, caption and credit reach XMP: keywords join the packet's own, the packet's
  // own texts stay. Without a packet, one is made.
  void IptcFieldsReachXmp() {
    const QByteArray iptc = IptcRecord(25, "sea") + IptcRecord(25, "storm") +
                            IptcRecord(120, "From IPTC") + IptcRecord(110, "Quill Agency");
    PictureParams params;
    params.Iptc = iptc;
    params.Xmp = XmpPacket(
        "<dc:subject><rdf:Bag><rdf:li>storm</rdf:li><rdf:li>harbour</rdf:li></rdf:Bag>"
        "</dc:subject><dc:description><rdf:Alt><rdf:li xml:lang='x-default'>Own words</rdf:li>"
        "</rdf:Alt></dc:description>");
    QCOMPARE(EditMetadata(params, {}), QString());
    QCOMPARE(params.Iptc, iptc);
    QJsonObject tags = WrittenTags(params, QStringLiteral("png"));
    QCOMPARE(TagText(tags, QStringLiteral("XMP-dc:Subject")),
             QStringLiteral("storm, harbour, sea"));
    QCOMPARE(TagText(tags, QStringLiteral("XMP-dc:Description")), QStringLiteral("Own words"));
    QCOMPARE(TagText(tags, QStringLiteral("XMP-photoshop:Credit")), QStringLiteral("Quill Agency"));

    PictureParams onlyIptc;
    onlyIptc.Iptc = iptc;
    QCOMPARE(EditMetadata(onlyIptc, {}), QString());
    tags = WrittenTags(onlyIptc, QStringLiteral("webp"));
    QCOMPARE(TagText(tags, QStringLiteral("XMP-dc:Subject")), QStringLiteral("sea, storm"));
    QCOMPARE(TagText(tags, QStringLiteral("XMP-dc:Description")), QStringLiteral("From IPTC"));
  }

  // A block of Latin-1 records gets a stamp in Latin-1; one of plain ASCII gets it in UTF-8 and
  // says so. IPTC's limits (32 bytes for the By-line) cut it at a character's end.
  void IptcStampsInTheBlocksCharacterSet() {
    PictureParams params;
    params.Iptc = IptcRecord(25, "caf\xE9");  // Latin-1, and no character set named
    MetadataEdit edit;
    edit.Author = QStringLiteral("J\u00F6rg W\u00E4chter, a name far longer than 32 bytes");
    edit.Copyright = QStringLiteral("\u00A9 2024 J\u00F6rg");
    QCOMPARE(EditMetadata(params, edit), QString());
    QJsonObject tags = WrittenTags(params, QStringLiteral("jpg"));
    QCOMPARE(TagText(tags, QStringLiteral("IPTC:By-line")),
             QStringLiteral("J\u00F6rg W\u00E4chter, a name far longer "));
    QCOMPARE(TagText(tags, QStringLiteral("IPTC:CopyrightNotice")), edit.Copyright);
    QCOMPARE(TagText(tags, QStringLiteral("IPTC:Keywords")), QStringLiteral("caf\u00E9"));

    PictureParams ascii;
    ascii.Iptc = IptcRecord(25, "sea");
    QCOMPARE(EditMetadata(ascii, edit), QString());
    tags = WrittenTags(ascii, QStringLiteral("jpg"));
    QCOMPARE(TagText(tags, QStringLiteral("IPTC:CodedCharacterSet")), QStringLiteral("\x1B%G"));
    QCOMPARE(TagText(tags, QStringLiteral("IPTC:CopyrightNotice")), edit.Copyright);
    QVERIFY(TagText(tags, QStringLiteral("IPTC:By-line")).startsWith(QStringLiteral("J\u00F6rg")));
  }

  // TIFF keeps XMP (tag 700) and IPTC (tag 33723) and reads them back; its EXIF, maker note
  // included, is written by the library with offsets that fit.
  void TiffHoldsEveryBlock() {
    PictureParams params;
    params.Exif = StormExif();
    // A packet the XMP toolkit refuses (a property twice) goes through as it is.
    params.Xmp = XmpPacket(
        "<dc:subject><rdf:Bag><rdf:li>tiff-keyword</rdf:li></rdf:Bag></dc:subject>"
        "<dc:format>image/tiff</dc:format><dc:format>image/tiff</dc:format>");
    params.Iptc = IptcRecord(25, "tiff-keyword");
    Picture picture = SolidPicture(24, 16, Qt::darkRed);
    picture.Params = params;
    const QString path = Dir.filePath(QStringLiteral("blocks.tif"));
    WritePicture(picture, path);
    const Picture back = ReadPicture(path);
    QCOMPARE(back.Params.Xmp, params.Xmp);
    QVERIFY(back.Params.Iptc.startsWith(params.Iptc));
    QCOMPARE(back.Image, picture.Image);
    const QJsonObject tags = ExifToolTags(path);
    QCOMPARE(TagText(tags, QStringLiteral("XMP-dc:Subject")), QStringLiteral("tiff-keyword"));
    QCOMPARE(TagText(tags, QStringLiteral("IPTC:Keywords")), QStringLiteral("tiff-keyword"));
    QCOMPARE(TagText(tags, QStringLiteral("IFD0:Model")), QStringLiteral("Canon EOS 400D DIGITAL"));
    QCOMPARE(TagText(tags, QStringLiteral("ExifIFD:FNumber")), QStringLiteral("3.5"));
    QVERIFY(!TagsInGroups(tags, {QStringLiteral("Canon:")}).isEmpty());
    QVERIFY2(!tags.contains(QStringLiteral("ExifTool:Warning")),
             qPrintable(TagText(tags, QStringLiteral("ExifTool:Warning"))));
    // Read back, the blocks read cleanly (the IPTC padding to whole 32-bit units included), and
    // the file's EXIF is the camera's again.
    PictureParams again = back.Params;
    QCOMPARE(EditMetadata(again, {}), QString());
    QCOMPARE(TagText(WrittenTags(back.Params, QStringLiteral("jpg")), QStringLiteral("IFD0:Model")),
             QStringLiteral("Canon EOS 400D DIGITAL"));

    // With a packet past 16 MB, which the library would parse along with the EXIF, the EXIF is
    // left out and the packet kept.
    picture.Params.Xmp = XmpPacket("<dc:title>" + QByteArray(17 << 20, 'x') + "</dc:title>");
    WritePicture(picture, path);
    const Picture huge = ReadPicture(path);
    QCOMPARE(huge.Params.Xmp.size(), picture.Params.Xmp.size());
    QVERIFY(huge.Params.Exif.isEmpty());
  }

  // The worker threads of a run edit metadata at once: every thread gets the one answer.
  void SeveralThreadsAtOnce() {
    PictureParams source;
    source.Exif = StormExif();
    source.Xmp = XmpPacket("<photoshop:City>Quillhaven</photoshop:City>");
    source.Iptc = IptcRecord(25, "sea") + IptcRecord(90, "Quillhaven");
    MetadataEdit edit;
    edit.RemovePrivate = true;
    edit.Author = QStringLiteral("Jane Doe");
    PictureParams expected = source;
    EditMetadata(expected, edit);
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < 25; ++i) {
          PictureParams params = source;
          EditMetadata(params, edit);
          if (params.Exif != expected.Exif || params.Xmp != expected.Xmp ||
              params.Iptc != expected.Iptc)
            ++mismatches[std::size_t(t)];
        }
      });
    for (std::thread& thread : threads) thread.join();
    QCOMPARE(mismatches, std::vector<int>(4, 0));
    QVERIFY(!expected.Xmp.contains("Quillhaven"));
    QVERIFY(!expected.Iptc.contains("Quillhaven"));
  }

  // Photoshop's resources: IPTC found among others and put back; lengths that pass the end of
  // the data give nothing.
  void PhotoshopResources() {
    const QByteArray iptc = IptcRecord(25, "sea");
    const QByteArray resources = PhotoshopResourcesWithIptc(iptc);
    QVERIFY(resources.startsWith("8BIM\x04\x04"));
    const QByteArray other("8BIM\x04\x0C\0\0\0\0\0\x02xy", 14);  // a thumbnail resource first
    const QByteArray both = other + resources;
    QCOMPARE(IptcFromPhotoshopResources(reinterpret_cast<const std::uint8_t*>(both.constData()),
                                        std::size_t(both.size())),
             iptc);
    QByteArray cut = resources;
    cut.chop(2);
    QCOMPARE(IptcFromPhotoshopResources(reinterpret_cast<const std::uint8_t*>(cut.constData()),
                                        std::size_t(cut.size())),
             QByteArray());
  }
};

QTEST_GUILESS_MAIN(TestMetadata)
#include "tst_Metadata.moc"
