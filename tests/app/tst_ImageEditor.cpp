// The picture editor window and its adjust dialog, driven as a user would: the tool bar, the
// mouse on the view, the clipboard, the value boxes, the save dialog.
#include <QAbstractButton>
#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolBar>
#include <QWheelEvent>

#include "AppTestSupport.h"
#include "editor/EditorClipboard.h"
#include "editor/EditorSelection.h"
#include "editor/ui/EditorView.h"
#include "editor/ui/uContrast.h"
#include "editor/ui/uImageEditor.h"
#include "imaging/PictureIO.h"
#include "util/ui/WindowLook.h"
#include "viewing/ui/PictureView.h"

namespace {

// A picture whose every pixel differs, with an alpha channel that varies (0 included).
QImage WithAlpha(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.setPixel(x, y, qRgba((x * 3) & 255, (y * 5) & 255, (x + y) & 255, (x * y) & 255));
  return image;
}

QImage Opaque(const QImage& image) {
  return image.convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_ARGB32);
}

// Sends a mouse event to the view's viewport at a picture point.
void SendMouse(TEditorView* view, QEvent::Type type, QPointF picturePoint, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
  const QPointF at = view->FromPicture(picturePoint);
  QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &event);
}

// A drag with the left button from one picture point to another, through the middle.
void Drag(TEditorView* view, QPointF from, QPointF to) {
  SendMouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  SendMouse(view, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
  SendMouse(view, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  SendMouse(view, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// Runs f with the next modal dialog of type T once it shows.
template <typename T, typename F>
void WhenShown(F f) {
  QTimer::singleShot(0, [f] {
    if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
      f(dialog);
      // A check that failed inside f leaves the dialog open: close it, so the test goes on.
      if (dialog->isVisible()) dialog->reject();
      return;
    }
    WhenShown<T>(f);
  });
}

// The text of the next message box, which is closed.
void CaptureNextMessage(QString* text) {
  WhenShown<QMessageBox>([text](QMessageBox* box) {
    *text = box->text();
    box->accept();
  });
}

const char kInspect[] = R"(
import json, struct, sys
from PIL import Image
im = Image.open(sys.argv[1])
im.load()
data = open(sys.argv[1], 'rb').read()
facts = {'format': im.format, 'mode': im.mode,
         'colours': len(im.convert('RGB').getcolors(maxcolors=1 << 24))}
if im.format == 'BMP':
    facts['bits'] = struct.unpack('<H', data[28:30])[0]
print(json.dumps(facts))
)";

QJsonObject Inspect(const QString& path) {
  return QJsonDocument::fromJson(RunPython(QString::fromLatin1(kInspect), {path}).Out).object();
}

// The alpha channel of a file as Pillow reads it, one byte a pixel, rows from the top; empty
// for a file without one.
QByteArray ReadAlpha(const QString& path) {
  return RunPython(QStringLiteral("import sys\n"
                                  "from PIL import Image\n"
                                  "im = Image.open(sys.argv[1])\n"
                                  "if 'A' in im.getbands():\n"
                                  "    sys.stdout.buffer.write(im.getchannel('A').tobytes())\n"),
                   {path})
      .Out;
}

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray AlphaOf(const QImage& argb) {
  QByteArray alpha;
  for (int y = 0; y < argb.height(); ++y)
    for (int x = 0; x < argb.width(); ++x) alpha.append(char(qAlpha(argb.pixel(x, y))));
  return alpha;
}

// A PNG as another program puts it on the clipboard (written by Qt's own PNG writer): a
// transparent ground with an 80 %-opaque red shape.
QImage ShapeWithAlpha() {
  QImage image(40, 30, QImage::Format_ARGB32);
  image.fill(qRgba(0, 0, 0, 0));
  for (int y = 5; y < 20; ++y)
    for (int x = 10; x < 30; ++x) image.setPixel(x, y, qRgba(200, 30, 40, 204));
  return image;
}

QMimeData* PngOnTheClipboard(const QImage& image) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  auto* data = new QMimeData;
  data->setData(QStringLiteral("image/png"), png);
  return data;
}

}  // namespace

class TestImageEditor : public QObject {
  Q_OBJECT

  QTemporaryDir Dir;
  QString PhotoPath;  // 160 x 100, many colours
  QImage Photo;

  std::unique_ptr<TfrmImageEditor> Open(const QString& path) {
    auto editor = std::make_unique<TfrmImageEditor>();
    editor->FileName = path;
    editor->show();
    if (!QTest::qWaitForWindowExposed(editor.get())) qWarning("editor not shown");
    return editor;
  }

  std::unique_ptr<TfrmImageEditor> OpenPhoto() { return Open(PhotoPath); }

  // A selection spanned with the Select tool.
  static void Select(TfrmImageEditor& e, QPoint from, QPoint to) {
    e.btnSelect->trigger();
    Drag(e.ImgViewEdit, from, to);
  }

 private slots:
  void initTestCase() {
    LoadWindowLook();
    PhotoPath = Dir.filePath(QStringLiteral("photo.png"));
    Picture p;
    p.Image = MakeTestPicture(160, 100);
    WritePicture(p, PhotoPath);
    Photo = p.Image.convertToFormat(QImage::Format_ARGB32);
  }

  void init() { QGuiApplication::clipboard()->clear(); }

  void OpensOnThePicture() {
    auto e = OpenPhoto();
    QCOMPARE(e->windowTitle(), QStringLiteral("Picture Editor"));
    // Its own size where the screen has room, else the screen's free area (the offscreen
    // screen here is 600 pixels high): the whole window, status bar included, on the screen.
    const QRect free = e->screen()->availableGeometry();
    QCOMPARE(e->frameGeometry().size(), QSize(749, 609).boundedTo(free.size()));
    QVERIFY2(free.contains(e->frameGeometry()), qPrintable(QStringLiteral("%1 x %2 at %3, %4")
                                                               .arg(e->frameGeometry().width())
                                                               .arg(e->frameGeometry().height())
                                                               .arg(e->frameGeometry().x())
                                                               .arg(e->frameGeometry().y())));
    QCOMPARE(e->Doc.Picture, Photo);
    QCOMPARE(e->Doc.UndoSnapshot, Photo);
    QCOMPARE(e->ImgViewEdit->ShownPicture().size(), QSize(160, 100));
    QVERIFY(e->btnArrow->isChecked());
    QVERIFY(!e->HasSelection());
    QCOMPARE(e->ZoomStep, 10);
    QCOMPARE(e->ImgViewEdit->Scale(), 1.0);
    QVERIFY(e->StatusBar1->currentMessage().isEmpty());

    // The tool bar in its order, with its tooltips; separators as empty entries.
    QStringList bar;
    for (QAction* a : e->ToolBar1->actions())
      bar << (a->isSeparator() ? QString() : a->objectName() + QLatin1Char('=') + a->toolTip());
    const QStringList expected = {"btnSave=Save",
                                  "",
                                  "btnArrow=Arrow",
                                  "btnSelect=Select",
                                  "btnUndo=Undo",
                                  "",
                                  "btnCut=Cut",
                                  "btnCopy=Copy",
                                  "btnPaste=Paste",
                                  "",
                                  QString::fromUtf8("btnRotate=Rotate 90°"),
                                  "btnFlipvertical=Flip Vertical",
                                  "btnFiphorizontal=Fip Horizontal",
                                  "",
                                  "btnAutoContrast=Auto Contrast",
                                  "btnContrast=Adjust Contrast",
                                  "",
                                  "btnZoomOut=Zoom Out",
                                  "btnZoomIn=Zoom In",
                                  "btnZoom=Show actual size",
                                  "btnExit=Exit"};
    QCOMPARE(bar, expected);
  }

  void AFileThatCannotBeLoadedLeavesTheViewEmpty() {
    const QString broken = Dir.filePath(QStringLiteral("broken.jpg"));
    QVERIFY(WriteFile(broken, "no picture here"));
    for (const QString& path : {broken, Dir.filePath(QStringLiteral("gone.png"))}) {
      auto e = Open(path);
      QVERIFY(e->Doc.Picture.isNull());
      QVERIFY(e->ImgViewEdit->ShownPicture().isNull());
      QVERIFY(!QApplication::activeModalWidget());  // no message
    }
  }

  void SpanningASelection() {
    auto e = OpenPhoto();
    // With the Arrow tool a drag selects nothing.
    Drag(e->ImgViewEdit, QPoint(10, 10), QPoint(50, 50));
    QVERIFY(!e->HasSelection());
    // With Select it spans the band, clamped at the picture's edges.
    Select(*e, QPoint(120, 70), QPoint(400, 300));
    QVERIFY(e->HasSelection());
    QCOMPARE(e->ImgViewEdit->BandRect(), QRectF(120, 70, 40, 30));
    Drag(e->ImgViewEdit, QPoint(30, 40), QPoint(-50, -60));  // a new one, backwards
    QCOMPARE(e->ImgViewEdit->BandRect(), QRectF(0, 0, 30, 40));
    // A click without a drag leaves the band; a drag that spans no area removes it.
    SendMouse(e->ImgViewEdit, QEvent::MouseButtonPress, QPoint(100, 80), Qt::LeftButton,
              Qt::LeftButton);
    SendMouse(e->ImgViewEdit, QEvent::MouseButtonRelease, QPoint(100, 80), Qt::LeftButton,
              Qt::NoButton);
    QVERIFY(e->HasSelection());
    Drag(e->ImgViewEdit, QPoint(200, 20), QPoint(260, 50));  // entirely right of the picture
    QVERIFY(!e->HasSelection());
    // Escape drops the selection and leaves the editor open; Arrow removes the band too.
    Select(*e, QPoint(10, 10), QPoint(20, 20));
    QTest::keyClick(e.get(), Qt::Key_Escape);
    QVERIFY(!e->HasSelection());
    QVERIFY(e->isVisible());
    Select(*e, QPoint(10, 10), QPoint(20, 20));
    e->btnArrow->trigger();
    QVERIFY(!e->HasSelection());
    Select(*e, QPoint(10, 10), QPoint(20, 20));
    e->btnArrow->trigger();
    Select(*e, QPoint(10, 10), QPoint(20, 20));
    e->btnArrow->setChecked(true);  // the Arrow tool down: a press removes the band
    SendMouse(e->ImgViewEdit, QEvent::MouseButtonPress, QPoint(5, 5), Qt::RightButton,
              Qt::RightButton);
    QVERIFY(!e->HasSelection());
  }

  // The band's handles move and resize it inside the picture and end the spanning.
  void HandlesMoveAndResizeTheBand() {
    auto e = OpenPhoto();
    Select(*e, QPoint(20, 20), QPoint(60, 50));
    QVERIFY(e->Drawing);
    Drag(e->ImgViewEdit, QPoint(40, 35), QPoint(240, 35));  // inside: moves, stops at the edge
    QCOMPARE(e->ImgViewEdit->BandRect(), QRectF(120, 20, 40, 30));
    QVERIFY(!e->Drawing);
    Drag(e->ImgViewEdit, QPoint(120, 20), QPoint(100, -30));  // the top-left handle
    QCOMPARE(e->ImgViewEdit->BandRect(), QRectF(100, 0, 60, 50));
  }

  void CutCropsToTheSelection() {
    auto e = OpenPhoto();
    e->btnCut->trigger();  // no selection: nothing happens
    QCOMPARE(e->Doc.Picture, Photo);
    Select(*e, QPoint(30, 20), QPoint(130, 70));
    e->btnCut->trigger();
    QCOMPARE(e->Doc.Picture.size(), QSize(100, 50));
    QCOMPARE(e->Doc.Picture, Photo.copy(30, 20, 100, 50));
    QCOMPARE(e->ImgViewEdit->ShownPicture().size(), QSize(100, 50));
    QVERIFY(!e->HasSelection());
    e->btnUndo->trigger();  // Cut takes no snapshot: back to the opened picture
    QCOMPARE(e->Doc.Picture, Photo);
  }

  // Copy without a selection puts the whole picture on the clipboard; pasted back after the
  // editor was closed and opened again, the alpha channel comes back exactly.
  void ClipboardRoundTripAcrossEditors() {
    const QImage pattern = WithAlpha(70, 45);
    {
      auto e = OpenPhoto();
      QGuiApplication::clipboard()->setMimeData(ClipboardDataFor(pattern));
      e->btnPaste->trigger();
      QCOMPARE(e->Doc.Picture, pattern);
      QGuiApplication::clipboard()->clear();
      e->btnCopy->trigger();
      const MessageWatch discard(QMessageBox::Discard);
      e->btnExit->trigger();
      QVERIFY(!e->isVisible());
    }
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data && data->hasImage() && data->hasFormat(kAlphaBlockMimeType));
    // What other programs get: the colours, opaque.
    QCOMPARE(qvariant_cast<QImage>(data->imageData()).convertToFormat(QImage::Format_ARGB32),
             Opaque(pattern));

    auto e = OpenPhoto();
    e->btnPaste->trigger();
    QCOMPARE(e->Doc.Picture, pattern);
    QCOMPARE(e->Doc.UndoSnapshot, Photo);
    e->btnUndo->trigger();
    QCOMPARE(e->Doc.Picture, Photo);
  }

  void CopyAndPasteASelection() {
    auto e = OpenPhoto();
    Select(*e, QPoint(10, 10), QPoint(40, 30));
    e->btnCopy->trigger();
    const std::optional<QImage> copied =
        PictureFromClipboard(QGuiApplication::clipboard()->mimeData());
    QVERIFY(copied);
    QCOMPARE(*copied, Photo.copy(10, 10, 30, 20));
    // Pasted at a selection near the corner: its own size, cut off at the edges.
    QGuiApplication::clipboard()->setMimeData(ClipboardDataFor(WithAlpha(50, 50)));
    Drag(e->ImgViewEdit, QPoint(140, 90), QPoint(145, 95));
    e->btnPaste->trigger();
    QCOMPARE(e->Doc.Picture.size(), Photo.size());
    QCOMPARE(e->Doc.Picture.copy(140, 90, 20, 10), WithAlpha(50, 50).copy(0, 0, 20, 10));
    QCOMPARE(ChangedRect(Photo, e->Doc.Picture), QRect(140, 90, 20, 10));
    QCOMPARE(e->ImgViewEdit->BandRect(), QRectF(140, 90, 5, 5));  // the band keeps its size
  }

  void PasteWithAnEmptyClipboardChangesNothing() {
    auto e = OpenPhoto();
    QGuiApplication::clipboard()->setText(QStringLiteral("words, no picture"));
    e->btnPaste->trigger();
    QCOMPARE(e->Doc.Picture, Photo);
    Select(*e, QPoint(10, 10), QPoint(40, 30));
    QGuiApplication::clipboard()->clear();
    e->btnPaste->trigger();
    QCOMPARE(e->Doc.Picture, Photo);
  }

  // A transparency block that does not fit the picture stops the paste with a message; the
  // picture stays and the editor stays open.
  void AMismatchedTransparencyBlockIsReported() {
    auto e = OpenPhoto();
    auto* data = new QMimeData;
    data->setImageData(QImage(4, 4, QImage::Format_RGB32));
    data->setData(kAlphaBlockMimeType, AlphaBlock(QImage(5, 5, QImage::Format_ARGB32)));
    QGuiApplication::clipboard()->setMimeData(data);
    QString message;
    CaptureNextMessage(&message);
    e->btnPaste->trigger();
    QCOMPARE(message, QStringLiteral("Alpha count does not match Bitmap pixel count, "
                                     "PasteBitmap32FromClipboard(const Dest: TBitmap32); "
                                     "(uImageEditor)"));
    QCOMPARE(e->Doc.Picture, Photo);
    QVERIFY(e->isVisible());
  }

  void RotationsFlipsAndUndo() {
    auto e = OpenPhoto();
    for (int i = 0; i < 4; ++i) {
      e->btnRotate->trigger();
      QCOMPARE(e->ImgViewEdit->ShownPicture().size(), i % 2 ? QSize(160, 100) : QSize(100, 160));
    }
    QCOMPARE(e->Doc.Picture, Photo);
    e->btnRotate->trigger();
    e->btnUndo->trigger();  // the last snapshot is the opened picture
    QCOMPARE(e->Doc.Picture, Photo);
    e->btnFlipvertical->trigger();
    QCOMPARE(e->Doc.Picture.pixel(3, 0), Photo.pixel(3, 99));
    e->btnFiphorizontal->trigger();
    QCOMPARE(e->Doc.Picture.pixel(0, 0), Photo.pixel(159, 99));
    e->btnUndo->trigger();
    QCOMPARE(e->Doc.Picture, Photo);
  }

  void AutoContrastCanBeUndone() {
    auto e = OpenPhoto();
    e->btnRotate->trigger();
    const QImage turned = e->Doc.Picture;
    e->btnAutoContrast->trigger();
    QVERIFY(e->Doc.Picture != turned);  // the test picture's blue does not reach 0..255
    e->btnUndo->trigger();
    QCOMPARE(e->Doc.Picture, turned);
  }

  // "Zoom In" enlarges up to 2.0, "Zoom Out" reduces down to 0.2, "Show actual size" is 1.0.
  void ZoomSteps() {
    auto e = OpenPhoto();
    for (int i = 0; i < 10; ++i) e->btnZoomIn->trigger();
    QCOMPARE(e->ZoomStep, 20);
    QCOMPARE(e->ImgViewEdit->Scale(), 2.0);
    e->btnZoomIn->trigger();
    QCOMPARE(e->ImgViewEdit->Scale(), 2.0);
    // The band scales with the picture.
    Select(*e, QPoint(10, 10), QPoint(30, 20));
    QCOMPARE(e->ImgViewEdit->BandRect(), QRectF(10, 10, 20, 10));
    e->btnZoom->trigger();
    QCOMPARE(e->ImgViewEdit->Scale(), 1.0);
    for (int i = 0; i < 8; ++i) e->btnZoomOut->trigger();
    QCOMPARE(e->ZoomStep, 2);
    QCOMPARE(e->ImgViewEdit->Scale(), 0.2);
    e->btnZoomOut->trigger();
    QCOMPARE(e->ImgViewEdit->Scale(), 0.2);
    QCOMPARE(e->ImgViewEdit->BandRect(), QRectF(10, 10, 20, 10));
  }

  // Saved through the dialog as PNG, with a name typed without extension: the file is the
  // editor's picture, with its alpha.
  void SaveThroughTheDialog() {
    auto e = OpenPhoto();
    QGuiApplication::clipboard()->setMimeData(ClipboardDataFor(WithAlpha(30, 20)));
    Select(*e, QPoint(5, 5), QPoint(6, 6));
    e->btnPaste->trigger();  // some transparent pixels, which the PNG keeps
    const QString folder = Dir.filePath(QStringLiteral("saved"));
    QDir().mkpath(folder);
    WhenShown<QFileDialog>([folder](QFileDialog* d) {
      QCOMPARE(d->windowTitle(), QStringLiteral("Save Picture"));
      QCOMPARE(d->nameFilters().size(), 4);
      QCOMPARE(d->defaultSuffix(), QStringLiteral("jpg"));
      auto* types = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
      QVERIFY(types);
      QCOMPARE(types->itemText(0), QStringLiteral("JPEG Bitmap (JPG)"));
      QTest::keyClick(types, Qt::Key_Down);
      QCOMPARE(types->currentIndex(), 1);
      QCOMPARE(d->defaultSuffix(), QStringLiteral("png"));
      d->setDirectory(folder);
      auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      name->setText(QStringLiteral("edited"));
      QMetaObject::invokeMethod(d, "accept");
    });
    e->btnSave->trigger();
    const QString saved = folder + QStringLiteral("/edited.png");
    QVERIFY(QFileInfo::exists(saved));
    QCOMPARE(Inspect(saved)[QStringLiteral("mode")].toString(), QStringLiteral("RGBA"));
    QCOMPARE(MaxChannelDifference(DecodeWithPillow(saved), Opaque(e->Doc.Picture)), 0);
    QCOMPARE(ReadAlpha(saved), AlphaOf(e->Doc.Picture));
    QVERIFY(e->StatusBar1->currentMessage().contains(QStringLiteral("edited.png")));

    // Cancelled, nothing is written.
    WhenShown<QFileDialog>([](QFileDialog* d) { d->reject(); });
    e->btnSave->trigger();
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("edited.png")});
  }

  // A PNG with transparency that another program put on the clipboard pastes with its alpha:
  // the view shows it over the checkerboard, and the PNG saved from it keeps it.
  void PastesAnotherProgramsPngWithItsAlpha() {
    auto e = OpenPhoto();
    const QImage shape = ShapeWithAlpha();
    QGuiApplication::clipboard()->setMimeData(PngOnTheClipboard(shape));
    e->btnPaste->trigger();
    QCOMPARE(e->Doc.Picture, shape);
    // Transparent: the board's white and grey squares (8 pixels a side); 80 % red over grey.
    const QImage shown = e->ImgViewEdit->ShownPicture();
    QCOMPARE(shown.pixel(2, 2), qRgb(255, 255, 255));
    QCOMPARE(shown.pixel(9, 2), qRgb(204, 204, 204));
    const QRgb blended = shown.pixel(12, 6);  // 0.8 x (200, 30, 40) + 0.2 x 204
    QVERIFY2(std::abs(qRed(blended) - 201) <= 1 && std::abs(qGreen(blended) - 65) <= 1 &&
                 std::abs(qBlue(blended) - 73) <= 1,
             qPrintable(QString::number(blended, 16)));

    const QString saved = Dir.filePath(QStringLiteral("pasted.png"));
    QVERIFY(e->SavePictureAs(saved, 2));
    QCOMPARE(Inspect(saved)[QStringLiteral("mode")].toString(), QStringLiteral("RGBA"));
    QCOMPARE(ReadAlpha(saved), AlphaOf(shape));
    QCOMPARE(MaxChannelDifference(DecodeWithPillow(saved), Opaque(shape)), 0);
  }

  // Closing with changes that are not saved asks first: Cancel keeps the editor open with its
  // changes, Save goes through the save dialog (and keeps the editor open when that is
  // cancelled), Discard closes it and leaves the file as it was.
  void ClosingWithUnsavedChangesAsks() {
    const QByteArray original = FileBytes(PhotoPath);
    auto e = OpenPhoto();
    e->btnRotate->trigger();
    {
      const MessageWatch cancel(QMessageBox::Cancel);
      e->btnExit->trigger();
      QCOMPARE(cancel.Seen.size(), 1);
      QCOMPARE(cancel.Seen[0].Text, QStringLiteral("The picture has changes that are not saved."));
      QCOMPARE(cancel.Seen[0].Informative, QStringLiteral("Save them before the editor closes?"));
      QCOMPARE(cancel.Seen[0].Buttons,
               QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
      QCOMPARE(cancel.Seen[0].Default, QMessageBox::Save);
    }
    QVERIFY(e->isVisible());
    QCOMPARE(e->Doc.Picture.size(), QSize(100, 160));

    // The window's own close asks too; Save, and the save dialog cancelled: still open.
    {
      const MessageWatch save(QMessageBox::Save);
      OnNextModal<QFileDialog>([](QFileDialog* d) { d->reject(); });
      QVERIFY(!e->close());
      QCOMPARE(save.Seen.size(), 1);
    }
    QVERIFY(e->isVisible());

    // Save, and a name given: written, then closed.
    // Another folder and a typed name, as a person would: a file selected in the dialog's own
    // folder could be replaced by the dialog's first selection once it has listed the folder.
    const QString folder = Dir.filePath(QStringLiteral("closed"));
    QDir().mkpath(folder);
    const QString saved = folder + QStringLiteral("/turned.png");
    {
      const MessageWatch save(QMessageBox::Save);
      OnNextModal<QFileDialog>([folder](QFileDialog* d) {
        d->setDirectory(folder);
        d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
            ->setText(QStringLiteral("turned.png"));
        QMetaObject::invokeMethod(d, "accept");
        if (d->isVisible()) d->reject();
      });
      QVERIFY(e->close());
      QCOMPARE(save.Seen.size(), 1);
    }
    QVERIFY(!e->isVisible());
    QCOMPARE(ReadPicture(saved).Image.size(), QSize(100, 160));

    // Discard: closed, the picture's file as it was.
    e = OpenPhoto();
    e->btnFlipvertical->trigger();
    {
      const MessageWatch discard(QMessageBox::Discard);
      e->btnExit->trigger();
      QCOMPARE(discard.Seen.size(), 1);
    }
    QVERIFY(!e->isVisible());
    QCOMPARE(FileBytes(PhotoPath), original);
  }

  // Nothing to lose, nothing asked: no change, a change undone, or a change saved.
  void ClosingWithoutUnsavedChangesAsksNothing_data() {
    QTest::addColumn<QString>("steps");
    QTest::newRow("no change") << "";
    QTest::newRow("undone") << "contrast undo";
    QTest::newRow("flipped back") << "flip flip";
    QTest::newRow("saved") << "rotate save";
  }
  void ClosingWithoutUnsavedChangesAsksNothing() {
    QFETCH(QString, steps);
    auto e = OpenPhoto();
    for (const QString& step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      if (step == QLatin1String("contrast")) e->btnAutoContrast->trigger();
      if (step == QLatin1String("undo")) e->btnUndo->trigger();
      if (step == QLatin1String("flip")) e->btnFiphorizontal->trigger();
      if (step == QLatin1String("rotate")) e->btnRotate->trigger();
      if (step == QLatin1String("save"))
        QVERIFY(e->SavePictureAs(Dir.filePath(QStringLiteral("kept.bmp")), 3));
    }
    const MessageWatch watch;
    e->btnExit->trigger();
    QCOMPARE(watch.Texts(), QStringList());
    QVERIFY(!e->isVisible());
  }

  void SaveAsGifAndBmp() {
    auto e = OpenPhoto();
    const QString gif = Dir.filePath(QStringLiteral("out.gif"));
    const QString bmp = Dir.filePath(QStringLiteral("out.bmp"));
    QVERIFY(e->SavePictureAs(gif, 4));
    QVERIFY(e->SavePictureAs(bmp, 3));
    QVERIFY(!e->SavePictureAs(Dir.filePath(QStringLiteral("none.png")), 5));
    QVERIFY(!QFileInfo::exists(Dir.filePath(QStringLiteral("none.png"))));
    const QJsonObject g = Inspect(gif);
    QCOMPARE(g[QStringLiteral("format")].toString(), QStringLiteral("GIF"));
    QVERIFY(g[QStringLiteral("colours")].toInt() <= 256);
    const QJsonObject b = Inspect(bmp);
    QCOMPARE(b[QStringLiteral("format")].toString(), QStringLiteral("BMP"));
    QCOMPARE(b[QStringLiteral("bits")].toInt(), 24);
    QCOMPARE(MaxChannelDifference(DecodeWithPillow(bmp), Photo), 0);
  }

  // --- The adjust dialog

  void AdjustDialogOpensNeutral() {
    TfrmContrast dialog;
    QSignalSpy results(&dialog, &TfrmContrast::ResultChanged);
    dialog.SetSource(WithAlpha(20, 10));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Adjust Contrast"));
    QCOMPARE(dialog.size(), QSize(291, 147));
    QCOMPARE(results.count(), 1);  // the first update, which makes the picture opaque
    QCOMPARE(dialog.Result(), Opaque(WithAlpha(20, 10)));
    QVERIFY((dialog.Stored() == TonePositions{0, 0, 100}));
    QCOMPARE(dialog.Edit1()->text(), QStringLiteral("0"));
    QCOMPARE(dialog.Edit2()->text(), QStringLiteral("0"));
    QCOMPARE(dialog.Edit3()->text(), QLocale().toString(1));
    QCOMPARE(dialog.TrackBar3()->value(), 100);
    // Moving a bar writes its box and updates the result.
    dialog.TrackBar2()->setValue(20);
    QCOMPARE(dialog.Edit2()->text(), QStringLiteral("20"));
    QCOMPARE(results.count(), 2);
    QCOMPARE(dialog.Result(), AdjustedPicture(WithAlpha(20, 10), {0, 20, 100}));
  }

  void ValueBoxesTakeEnter_data() {
    QTest::addColumn<QString>("contrast");
    QTest::addColumn<QString>("brightness");
    QTest::addColumn<QString>("gamma");
    QTest::addColumn<int>("box");  // where Enter is pressed: 1, 2 or 3
    QTest::addColumn<QList<int>>("bars");
    QTest::addColumn<QString>("gammaShown");
    QTest::newRow("letters in contrast") << "abc"
                                         << "0"
                                         << "1" << 1 << QList<int>{0, 0, 100} << "1";
    QTest::newRow("gamma 2.5") << "0"
                               << "0"
                               << "2.5" << 3 << QList<int>{0, 0, 250} << "2.5";
    QTest::newRow("gamma 7") << "0"
                             << "0"
                             << "7" << 3 << QList<int>{0, 0, 500} << "5";
    QTest::newRow("30 and 40, Enter in brightness") << "30"
                                                    << "40"
                                                    << "1" << 2 << QList<int>{30, 40, 100} << "1";
    QTest::newRow("30 and 40, Enter in contrast") << "30"
                                                  << "40"
                                                  << "1" << 1 << QList<int>{30, 40, 100} << "1";
  }
  void ValueBoxesTakeEnter() {
    QFETCH(QString, contrast);
    QFETCH(QString, brightness);
    QFETCH(QString, gamma);
    QFETCH(int, box);
    QFETCH(QList<int>, bars);
    QFETCH(QString, gammaShown);
    QLocale::setDefault(QLocale::c());
    TfrmContrast dialog;
    dialog.SetSource(WithAlpha(8, 8));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.TrackBar1()->setValue(55);  // letters must bring this back to 0
    QLineEdit* boxes[] = {dialog.Edit1(), dialog.Edit2(), dialog.Edit3()};
    boxes[0]->setText(contrast);
    boxes[1]->setText(brightness);
    boxes[2]->setText(gamma);
    QTest::keyClick(boxes[box - 1], Qt::Key_Return);
    QCOMPARE(dialog.TrackBar1()->value(), bars[0]);
    QCOMPARE(dialog.TrackBar2()->value(), bars[1]);
    QCOMPARE(dialog.TrackBar3()->value(), bars[2]);
    QCOMPARE(dialog.Edit1()->text(), QString::number(bars[0]));
    QCOMPARE(dialog.Edit3()->text(), gammaShown);
    QVERIFY((dialog.Stored() == TonePositions{bars[0], bars[1], bars[2]}));
    QCOMPARE(dialog.Result(), AdjustedPicture(WithAlpha(8, 8), dialog.Stored()));
    QVERIFY(dialog.isVisible());  // Enter belongs to the boxes, not to Ok
    QLocale::setDefault(QLocale::system());
  }

  // The editor shows the live result; Ok keeps it, Cancel puts the picture back.
  void AdjustFromTheEditor_data() {
    QTest::addColumn<bool>("ok");
    QTest::newRow("Ok") << true;
    QTest::newRow("Cancel") << false;
  }
  void AdjustFromTheEditor() {
    QFETCH(bool, ok);
    auto e = OpenPhoto();
    e->btnRotate->trigger();
    const QImage before = e->Doc.Picture;
    QImage live;
    QPoint offCentre;
    WhenShown<TfrmContrast>([&](TfrmContrast* d) {
      QCOMPARE(e->ContrastDialog, d);
      offCentre = d->geometry().center() - d->screen()->availableGeometry().center();
      d->TrackBar1()->setValue(60);
      live = e->Doc.Picture;
      (ok ? d->btnOk() : d->btnCancel())->click();
    });
    e->btnContrast->trigger();
    // Centred on the screen (within the window frame's few pixels).
    QVERIFY2(std::abs(offCentre.x()) <= 4 && std::abs(offCentre.y()) <= 4,
             qPrintable(QStringLiteral("%1, %2").arg(offCentre.x()).arg(offCentre.y())));
    const QImage expected = AdjustedPicture(before, {60, 0, 100});
    QCOMPARE(live, expected);
    QCOMPARE(e->Doc.Picture, ok ? expected : before);
    QCOMPARE(e->ImgViewEdit->ShownPicture(), e->Doc.Picture.convertToFormat(QImage::Format_RGB32));
    QVERIFY(!e->ContrastDialog);
    e->btnUndo->trigger();  // the snapshot taken when the dialog opened
    QCOMPARE(e->Doc.Picture, before);
  }

  // --- Scrolling

  // Every size scrolls one way: the handles start at the top-left, where the picture's
  // top-left corner is shown; the far end of a bar shows the picture's far edge at the view's
  // edge; the wheel turned down moves the handle down and the picture up.
  void ScrollBarsMoveThePictureOneWay_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("a little larger than the view") << QSize(800, 600);
    QTest::newRow("portrait 900 wide") << QSize(900, 1200);
    QTest::newRow("photo") << QSize(4000, 3000);
  }
  void ScrollBarsMoveThePictureOneWay() {
    QFETCH(QSize, size);
    const QString path =
        Dir.filePath(QStringLiteral("scroll-%1x%2.png").arg(size.width()).arg(size.height()));
    WritePicture(SolidPicture(size.width(), size.height(), Qt::darkCyan), path);
    auto e = Open(path);
    TEditorView* view = e->ImgViewEdit;
    QScrollBar* h = view->horizontalScrollBar();
    QScrollBar* v = view->verticalScrollBar();
    QTRY_VERIFY(h->maximum() > 0 && v->maximum() > 0);
    QCOMPARE(h->value(), 0);
    QCOMPARE(v->value(), 0);
    QCOMPARE(view->FromPicture(QPointF(0, 0)), QPointF(0, 0));
    // The handle is what looks like one: darker than the groove beside it, at the start.
    for (QScrollBar* bar : {h, v}) {
      QStyleOptionSlider option;
      option.initFrom(bar);
      option.orientation = bar->orientation();
      option.minimum = bar->minimum();
      option.maximum = bar->maximum();
      option.sliderPosition = option.sliderValue = bar->value();
      option.pageStep = bar->pageStep();
      option.singleStep = bar->singleStep();
      option.subControls = QStyle::SC_All;
      const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                        QStyle::SC_ScrollBarSlider, bar);
      const QRect groove = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                        QStyle::SC_ScrollBarGroove, bar);
      const QImage look = bar->grab().toImage();
      const QPoint rest =
          bar->orientation() == Qt::Horizontal
              ? QPoint((handle.right() + groove.right()) / 2, groove.center().y())
              : QPoint(groove.center().x(), (handle.bottom() + groove.bottom()) / 2);
      QVERIFY(handle.left() - groove.left() <= 1 && handle.top() - groove.top() <= 1);
      QVERIFY(rest.x() > handle.right() || rest.y() > handle.bottom());
      const int handleGrey = qGray(look.pixel(handle.center()));
      const int grooveGrey = qGray(look.pixel(rest));
      QVERIFY2(handleGrey + 40 < grooveGrey,
               qPrintable(QStringLiteral("handle %1, groove %2").arg(handleGrey).arg(grooveGrey)));
    }
    const QSize area = view->viewport()->size();
    QCOMPARE(h->maximum(), size.width() - area.width());
    QCOMPARE(v->maximum(), size.height() - area.height());
    h->setValue(h->maximum());
    v->setValue(v->maximum());
    QCOMPARE(view->FromPicture(QPointF(size.width(), size.height())),
             QPointF(area.width(), area.height()));
    for (int value : {0, h->maximum() / 2}) {
      h->setValue(value);
      QCOMPARE(view->FromPicture(QPointF(0, 0)).x(), -double(value));
    }
    v->setValue(0);
    QWheelEvent down(QPointF(area.width() / 2, area.height() / 2),
                     view->viewport()->mapToGlobal(QPoint(0, 0)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &down);
    QVERIFY(v->value() > 0);
    QCOMPARE(view->FromPicture(QPointF(0, 0)).y(), -double(v->value()));
  }

  // --- Opening from the main window

  void EditPictureOpensTheCurrentPicture() {
    auto appDir = MakeAppDir();
    auto w = OpenWindow(AppDirOf(*appDir));
    QVERIFY(AddAndWait(*w, [&] { w->DropFiles({PhotoPath}); }));
    QCOMPARE(w->CurrentPicturePath(), PhotoPath);
    QString opened;
    WhenShown<TfrmImageEditor>([&](TfrmImageEditor* e) {
      opened = e->FileName;
      QCOMPARE(e->Doc.Picture, Photo);
      e->btnExit->trigger();
    });
    ActionOf(*w, "ActEditPicture")->trigger();
    QCOMPARE(opened, PhotoPath);

    // A current picture that no longer exists opens nothing.
    const QString vanished = Dir.filePath(QStringLiteral("vanished.png"));
    QVERIFY(QFile::copy(PhotoPath, vanished));
    QVERIFY(AddAndWait(*w, [&] { w->DropFiles({vanished}); }));
    PictureListOf(*w)->selectRow(1);
    QCOMPARE(w->CurrentPicturePath(), vanished);
    QVERIFY(QFile::remove(vanished));
    ActionOf(*w, "ActEditPicture")->trigger();
    QVERIFY(!QApplication::activeModalWidget());
  }

  // Saved over a listed picture, the edit shows in the main window once the editor closes: the
  // row's facts and both previews follow the file as saved.
  void SavingOverAListedPictureRefreshesTheWindow() {
    auto appDir = MakeAppDir();
    auto w = OpenWindow(AppDirOf(*appDir));
    const QString listed = Dir.filePath(QStringLiteral("listed.png"));
    QFile::remove(listed);
    QVERIFY(QFile::copy(PhotoPath, listed));
    QVERIFY(AddAndWait(*w, [&] { w->DropFiles({Example("Storm.jpg"), listed}); }));
    PictureListOf(*w)->selectRow(1);
    QVERIFY(WaitForPreviews(*w));
    TPreviewPane* previews = PreviewsOf(*w);
    QCOMPARE(previews->SrcEnView->Image().size(), QSize(160, 100));
    WhenShown<TfrmImageEditor>([&](TfrmImageEditor* e) {
      e->btnRotate->trigger();
      QVERIFY(e->SavePictureAs(listed, 2));  // PNG, over the listed file
      e->btnExit->trigger();
    });
    ActionOf(*w, "ActEditPicture")->trigger();
    QVERIFY(WaitForPreviews(*w));
    QCOMPARE(previews->SrcEnView->Image().size(), QSize(100, 160));
    QVERIFY(previews->plSourceHint->text().startsWith("Dimensions(px): 100 x 160;"));
    const PictureEntry& row = ListModelOf(*w).Entry(1);
    QCOMPARE(row.Text(PictureEntry::Dimensions), QStringLiteral("100 x 160"));
    QCOMPARE(row.Text(PictureEntry::FileSize),
             MakePictureEntry(listed, ReadHeaderFacts(listed)).Text(PictureEntry::FileSize));
    previews->tbPic->setCurrentIndex(TPreviewPane::kDestinationPage);
    QVERIFY(WaitForPreviews(*w));
    const QSize destination = previews->DesEnView->Image().size();
    QVERIFY(destination.height() > destination.width());
  }
};

QTEST_MAIN(TestImageEditor)
#include "tst_ImageEditor.moc"
