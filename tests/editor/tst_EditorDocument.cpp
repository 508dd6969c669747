// The editor's picture operations, its undo snapshot, the selection rectangle and the clipboard's
// transparency block, without a window.
#include <QBuffer>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

#include "common/TestSupport.h"
#include "editor/EditorClipboard.h"
#include "editor/EditorDocument.h"
#include "editor/EditorSelection.h"
#include "imaging/PictureIO.h"
#include "util/Errors.h"

namespace {

// A W x H picture whose every pixel is different: red x, green y, blue x + y, and an alpha
// that varies too (alpha 0 keeps its colours).
QImage Numbered(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgba(x, y, (x + y) & 255, (x * 7 + y) & 255));
  return image;
}

QImage Filled(int w, int h, QRgb colour) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(colour);
  return image;
}

const QString kMismatch = QStringLiteral(
    "Alpha count does not match Bitmap pixel count, PasteBitmap32FromClipboard(const Dest: "
    "TBitmap32); (uImageEditor)");

}  // namespace

using Operation = std::function<void(EditorDocument&)>;
Q_DECLARE_METATYPE(Operation)

class TestEditorDocument : public QObject {
  Q_OBJECT

 private slots:
  void LoadsAPhotoOpaque() {
    EditorDocument doc;
    QVERIFY(doc.Load(SourceDir() + QStringLiteral("/examples/Garden.jpg")));
    QCOMPARE(doc.Picture.format(), QImage::Format_ARGB32);
    QCOMPARE(doc.Picture.size(), QSize(800, 500));
    QCOMPARE(doc.UndoSnapshot, doc.Picture);
    QVERIFY(!doc.Picture.hasAlphaChannel() || doc.Picture.pixel(3, 3) >> 24 == 255);
  }

  void UnreadableFilesLeaveAnEmptyPicture() {
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("note.jpg"));
    QVERIFY(WriteFile(text, "not a picture"));
    for (const QString& path : {text, dir.filePath(QStringLiteral("missing.png")), dir.path()}) {
      EditorDocument doc;
      doc.Picture = Filled(2, 2, 0xFF00FF00);
      QVERIFY(!doc.Load(path));
      QVERIFY(doc.Picture.isNull());
      QVERIFY(doc.UndoSnapshot.isNull());
    }
  }

  // A picture with transparency is laid on white: what the editor shows and saves is opaque.
  void TransparentPixelsAreLaidOnWhite() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.png"));
    Picture p = SolidPicture(4, 2, QColor(200, 0, 0));
    p.Alpha = QImage(4, 2, QImage::Format_Grayscale8);
    p.Alpha.fill(0);
    p.Alpha.scanLine(0)[0] = 255;  // one opaque pixel
    WritePicture(p, path);
    const QImage shown = LoadEditorPicture(path);
    QCOMPARE(shown.pixel(0, 0), qRgba(200, 0, 0, 255));
    QCOMPARE(shown.pixel(1, 0), qRgba(255, 255, 255, 255));
  }

  void CutCropsToTheSelection() {
    EditorDocument doc;
    doc.Picture = Numbered(300, 200);
    doc.UndoSnapshot = Filled(1, 1, 0xFF000000);
    QVERIFY(doc.Cut(QRect(20, 30, 100, 50)));
    QCOMPARE(doc.Picture.size(), QSize(100, 50));
    QCOMPARE(doc.Picture, Numbered(300, 200).copy(20, 30, 100, 50));
    QCOMPARE(doc.UndoSnapshot.size(), QSize(1, 1));  // no snapshot
    // A selection that reaches past the picture keeps the part inside it.
    QVERIFY(doc.Cut(QRect(90, 40, 50, 50)));
    QCOMPARE(doc.Picture.size(), QSize(10, 10));
    // One with no pixel of the picture changes nothing.
    QVERIFY(!doc.Cut(QRect(50, 50, 10, 10)));
    QVERIFY(!doc.Cut(QRect(2, 2, 0, 5)));
    QCOMPARE(doc.Picture.size(), QSize(10, 10));
  }

  void CopyGivesTheSelectionOrTheWholePicture() {
    EditorDocument doc;
    doc.Picture = Numbered(40, 30);
    const QImage before = doc.Picture;
    QCOMPARE(doc.Copy(std::nullopt), before);
    QCOMPARE(doc.Copy(QRect(5, 6, 10, 4)), before.copy(5, 6, 10, 4));
    QCOMPARE(doc.Copy(QRect(35, 25, 10, 10)), before.copy(35, 25, 5, 5));  // the part inside
    QCOMPARE(doc.Picture, before);
    QCOMPARE(doc.UndoSnapshot, before);
  }

  void PasteWithoutASelectionReplacesThePicture() {
    EditorDocument doc;
    doc.Picture = Numbered(40, 30);
    const QImage pasted = Numbered(7, 90);
    doc.Paste(pasted, std::nullopt);
    QCOMPARE(doc.Picture, pasted);
    QCOMPARE(doc.UndoSnapshot, Numbered(40, 30));
    // Without a picture on the clipboard nothing changes, with or without a selection.
    doc.Paste(std::nullopt, std::nullopt);
    QCOMPARE(doc.Picture, pasted);
    doc.Paste(std::nullopt, QRect(1, 2, 3, 4));
    QCOMPARE(doc.Picture, pasted);
    // An opaque picture of another format comes in as 32-bit with alpha 255.
    doc.Paste(Filled(3, 3, 0xFF123456).convertToFormat(QImage::Format_RGB888), std::nullopt);
    QCOMPARE(doc.Picture.format(), QImage::Format_ARGB32);
    QCOMPARE(doc.Picture.pixel(1, 1), 0xFF123456u);
  }

  // With a selection the pasted picture keeps its size, lands at the selection's top-left
  // corner with its colours and alpha as they are, and is cut off at the picture's edges.
  void PasteIntoASelection() {
    EditorDocument doc;
    doc.Picture = Filled(50, 40, 0xFF102030);
    const QImage piece = Numbered(30, 30);
    doc.Paste(piece, QRect(35, 20, 5, 5));
    QCOMPARE(doc.Picture.size(), QSize(50, 40));
    QCOMPARE(ChangedRect(Filled(50, 40, 0xFF102030), doc.Picture), QRect(35, 20, 15, 20));
    QCOMPARE(doc.Picture.copy(35, 20, 15, 20), piece.copy(0, 0, 15, 20));
    QCOMPARE(doc.Picture.pixel(35, 20), 0x00000000u);  // alpha 0 copied, not blended
    QCOMPARE(doc.Picture.pixel(36, 20), piece.pixel(1, 0));
  }

  void RotationTurnsClockwise() {
    EditorDocument doc;
    doc.Picture = Numbered(3, 2);
    const QImage start = doc.Picture;
    doc.Rotate();
    QCOMPARE(doc.Picture.size(), QSize(2, 3));
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) QCOMPARE(doc.Picture.pixel(2 - 1 - y, x), start.pixel(x, y));
    for (int i = 0; i < 3; ++i) doc.Rotate();
    QCOMPARE(doc.Picture, start);
  }

  void FlipsMirrorInPlace() {
    EditorDocument doc;
    doc.Picture = Numbered(4, 3);
    const QImage start = doc.Picture;
    doc.FlipVertical();
    QCOMPARE(doc.Picture.pixel(1, 0), start.pixel(1, 2));
    QCOMPARE(doc.Picture.pixel(1, 1), start.pixel(1, 1));
    doc.FlipVertical();
    doc.FlipHorizontal();
    QCOMPARE(doc.Picture.pixel(0, 2), start.pixel(3, 2));
    QCOMPARE(doc.Picture.size(), start.size());
  }

  // Opening, Copy, Paste and automatic contrast take a snapshot; crop, rotation and flips do
  // not, so Undo after them goes back to the last snapshot. Undo twice gives the same picture.
  void UndoGoesBackToTheLastSnapshot_data() {
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<bool>("takesSnapshot");
    QTest::newRow("copy") << Operation([](EditorDocument& d) { d.Copy(std::nullopt); }) << true;
    QTest::newRow("paste") << Operation([](EditorDocument& d) {
      d.Paste(Numbered(5, 5), QRect(0, 0, 1, 1));
    }) << true;
    QTest::newRow("auto contrast")
        << Operation([](EditorDocument& d) { d.AutoContrast(); }) << true;
    QTest::newRow("cut") << Operation([](EditorDocument& d) { d.Cut(QRect(1, 1, 5, 5)); }) << false;
    QTest::newRow("rotate") << Operation([](EditorDocument& d) { d.Rotate(); }) << false;
    QTest::newRow("flip vertical")
        << Operation([](EditorDocument& d) { d.FlipVertical(); }) << false;
    QTest::newRow("flip horizontal")
        << Operation([](EditorDocument& d) { d.FlipHorizontal(); }) << false;
  }
  void UndoGoesBackToTheLastSnapshot() {
    QFETCH(Operation, operation);
    QFETCH(bool, takesSnapshot);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.png"));
    WritePicture(SolidPicture(12, 8, QColor(10, 20, 30)), path);
    EditorDocument doc;
    QVERIFY(doc.Load(path));
    const QImage opened = doc.Picture;
    doc.Rotate();  // no snapshot: the snapshot is still the opened picture
    doc.Picture.setPixel(0, 0, 0xFF777777);
    const QImage before = doc.Picture;
    operation(doc);
    doc.Undo();
    QCOMPARE(doc.Picture, takesSnapshot ? before : opened);
    doc.Undo();
    QCOMPARE(doc.Picture, takesSnapshot ? before : opened);
  }

  // --- The selection

  void SpanningIsNormalisedAndClamped_data() {
    QTest::addColumn<QPoint>("anchor");
    QTest::addColumn<QPoint>("end");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("inside") << QPoint(10, 20) << QPoint(110, 70) << QRect(10, 20, 100, 50);
    QTest::newRow("backwards") << QPoint(110, 70) << QPoint(10, 20) << QRect(10, 20, 100, 50);
    QTest::newRow("past the right and bottom")
        << QPoint(150, 90) << QPoint(500, 400) << QRect(150, 90, 50, 10);
    QTest::newRow("past the top-left") << QPoint(30, 30) << QPoint(-40, -5) << QRect(0, 0, 30, 30);
    QTest::newRow("all outside") << QPoint(250, 10) << QPoint(300, 20) << QRect(200, 10, 0, 10);
  }
  void SpanningIsNormalisedAndClamped() {
    QFETCH(QPoint, anchor);
    QFETCH(QPoint, end);
    QFETCH(QRect, expected);
    QCOMPARE(SpannedSelection(anchor, end, QSize(200, 100)), expected);
  }

  void SelectionInWholePixelsRoundsEdgesUp() {
    QCOMPARE(SelectionInWholePixels(QRectF(10.2, 5.0, 20.0, 9.5)), QRect(11, 5, 20, 10));
    QCOMPARE(SelectionInWholePixels(QRectF(10.7, 5.5, 0.1, 0.2)), QRect(11, 6, 0, 0));
    QCOMPARE(SelectionInWholePixels(QRectF(3, 4, 5, 6)), QRect(3, 4, 5, 6));
  }

  void HandlesKeepTheBandInsideThePicture() {
    const QSize picture(100, 80);
    QCOMPARE(BandInsidePicture(QRectF(-5.3, 10.4, 50, 200), picture), QRectF(0, 10, 45, 70));
    QCOMPARE(BandInsidePicture(QRectF(60, 50, -20, -10), picture), QRectF(40, 40, 20, 10));
    // Moving keeps the size and stops at the edges.
    QCOMPARE(MovedBand(QRectF(10, 10, 30, 20), QPointF(200, -50), picture), QRectF(70, 0, 30, 20));
    QCOMPARE(MovedBand(QRectF(10, 10, 30, 20), QPointF(4.6, 5.2), picture), QRectF(15, 15, 30, 20));
  }

  // --- The clipboard

  void AlphaBlockLayout() {
    QImage picture = Filled(3, 2, 0xFF000000);
    picture.setPixel(1, 0, qRgba(1, 2, 3, 7));
    picture.setPixel(0, 1, qRgba(1, 2, 3, 0));
    const QByteArray block = AlphaBlock(picture);
    QCOMPARE(block, QByteArray("\x06\x00\x00\x00\xff\x07\xff\x00\xff\xff", 10));
  }

  // Other programs get the colours as a standard opaque picture; a paste back restores the
  // alpha exactly, also under fully transparent pixels.
  void ClipboardRoundTripIsExact() {
    const QImage picture = Numbered(70, 40);
    std::unique_ptr<QMimeData> data(ClipboardDataFor(picture));
    QVERIFY(data->hasImage());
    QVERIFY(data->hasFormat(kAlphaBlockMimeType));
    const QImage standard = qvariant_cast<QImage>(data->imageData());
    QVERIFY(!standard.hasAlphaChannel());
    QCOMPARE(standard.pixel(5, 3), picture.pixel(5, 3) | 0xFF000000u);
    QCOMPARE(standard.pixel(0, 0), 0xFF000000u);  // alpha 0 at (0, 0): colours kept
    const std::optional<QImage> back = PictureFromClipboard(data.get());
    QVERIFY(back);
    QCOMPARE(*back, picture);
  }

  void ClipboardWithoutTheBlockOrWithoutAPicture() {
    QMimeData plain;
    plain.setImageData(Filled(4, 4, 0xFF336699).convertToFormat(QImage::Format_RGB32));
    const std::optional<QImage> opaque = PictureFromClipboard(&plain);
    QVERIFY(opaque);
    QCOMPARE(opaque->pixel(2, 2), 0xFF336699u);
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    QVERIFY(!PictureFromClipboard(&text));
    QVERIFY(!PictureFromClipboard(nullptr));
  }

  // Another program's PNG on the clipboard (its "image/png" bytes, written here by Qt's own
  // PNG writer): pasted with its own alpha, a transparent ground and an 80 %-opaque shape, also
  // where the clipboard offers a standard picture made from it as well.
  void PngFromAnotherProgramKeepsItsAlpha() {
    QImage source(40, 30, QImage::Format_ARGB32);
    source.fill(qRgba(0, 0, 0, 0));
    for (int y = 5; y < 20; ++y)
      for (int x = 10; x < 30; ++x) source.setPixel(x, y, qRgba(200, 30, 40, 204));
    source.setPixel(0, 0, qRgba(9, 8, 7, 1));
    QByteArray png;
    QBuffer buffer(&png);
    QVERIFY(buffer.open(QIODevice::WriteOnly) && source.save(&buffer, "PNG"));

    QMimeData data;
    data.setData(kPngMimeType, png);
    std::optional<QImage> pasted = PictureFromClipboard(&data);
    QVERIFY(pasted);
    QCOMPARE(pasted->format(), QImage::Format_ARGB32);
    QCOMPARE(*pasted, source);
    data.setImageData(source.convertToFormat(QImage::Format_RGB32));
    pasted = PictureFromClipboard(&data);
    QVERIFY(pasted);
    QCOMPARE(*pasted, source);

    // Bytes that are no PNG: the standard picture, opaque; without one, nothing.
    data.setData(kPngMimeType, QByteArray("not a PNG"));
    pasted = PictureFromClipboard(&data);
    QVERIFY(pasted);
    QCOMPARE(pasted->pixel(15, 10), qRgb(200, 30, 40));
    QMimeData broken;
    broken.setData(kPngMimeType, QByteArray("not a PNG"));
    QVERIFY(!PictureFromClipboard(&broken));
  }

  // Modified compares the picture with the one last loaded or saved.
  void ModifiedUntilSaved() {
    EditorDocument doc;
    QVERIFY(doc.Load(SourceDir() + QStringLiteral("/examples/Garden.jpg")));
    QVERIFY(!doc.Modified());
    doc.Rotate();
    QVERIFY(doc.Modified());
    doc.Undo();  // back to the snapshot the load took
    QVERIFY(!doc.Modified());
    doc.FlipVertical();
    QVERIFY(doc.Modified());
    doc.FlipVertical();
    QVERIFY(!doc.Modified());
    doc.Copy(std::nullopt);  // a snapshot, no change
    QVERIFY(!doc.Modified());
    doc.Paste(Numbered(20, 10), QRect(0, 0, 20, 10));
    QVERIFY(doc.Modified());
    doc.MarkSaved();
    QVERIFY(!doc.Modified());
    doc.Undo();  // the picture before the paste, which was never saved
    QVERIFY(doc.Modified());
    EditorDocument empty;
    QVERIFY(!empty.Load(QStringLiteral("/nonexistent/picture.png")));
    QVERIFY(!empty.Modified());
  }

  void DamagedBlocksAreRefused_data() {
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QString>("message");
    QTest::newRow("count too small") << QByteArray("\x03\x00\x00\x00\x01\x02\x03", 7) << kMismatch;
    QTest::newRow("count too large") << QByteArray("\x05\x01\x00\x00", 4) << kMismatch;
    QTest::newRow("no count") << QByteArray("\x04", 1) << kMismatch;
    QTest::newRow("short bytes")
        << QByteArray("\x04\x00\x00\x00\x01\x02", 6)
        << QStringLiteral("The transparency on the clipboard is shorter than its picture.");
  }
  void DamagedBlocksAreRefused() {
    QFETCH(QByteArray, block);
    QFETCH(QString, message);
    QImage picture = Filled(2, 2, 0xFF010203);
    try {
      RestoreAlpha(picture, block);
      QFAIL("no error");
    } catch (const QuillomarError& e) {
      QCOMPARE(e.Text(), message);
    }
    QCOMPARE(picture, Filled(2, 2, 0xFF010203));
  }
};

QTEST_MAIN(TestEditorDocument)
#include "tst_EditorDocument.moc"
