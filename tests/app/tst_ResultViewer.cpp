// The result viewer while a render takes long: closing it never holds the window up, paging
// drops the render it replaces, and the status bar says what is being rendered. A slow render
// is a real one held at a latch until the test lets it go.
#include <QElapsedTimer>
#include <QSemaphore>
#include <QStatusBar>
#include <QToolBar>
#include <atomic>

#include "AppTestSupport.h"
#include "imaging/PictureIO.h"
#include "processing/work/OutputFormats.h"
#include "util/NewestRequest.h"
#include "util/uFunction.h"
#include "viewing/ui/PictureView.h"
#include "viewing/ui/uView.h"

namespace {

// Renders of one picture held back until Open: each render of Slow waits there (at most
// PatienceMs, so that a viewer that wrongly waits for its render fails the test rather than
// hanging it), then renders for real. Destroying the latch lets every held render go.
struct Latch {
  QString Slow;
  QSemaphore Open;
  int PatienceMs = 20000;
  std::atomic<int> Held{0};
  std::atomic<int> Ended{0};
  ~Latch() { Open.release(100); }
};

struct ViewerFixture {
  std::unique_ptr<QTemporaryDir> Dir = MakeAppDir();
  std::unique_ptr<TfrmMain> Window = OpenWindow(AppDirOf(*Dir));
  std::shared_ptr<Latch> Held = std::make_shared<Latch>();

  ~ViewerFixture() {
    Held->Open.release(100);
    NewestRequest::WaitForAllWork(30000);
  }

  // A viewer over paths, the first row selected, rendering with the window's job; renders of
  // slow wait at the latch.
  std::unique_ptr<TfrmView> OpenViewer(const QStringList& paths, const QString& slow) {
    Held->Slow = slow;
    ViewerLinks links;
    links.Paths = paths;
    links.SelectedRow = 0;
    links.Job = [window = Window.get()] { return window->PreviewJobNow(); };
    links.Render = [latch = Held](const QString& path, const PreviewJob& job) {
      if (path == latch->Slow) {
        ++latch->Held;
        latch->Open.tryAcquire(1, latch->PatienceMs);
      }
      ReadyPreview ready = MakeReadyPreview(path, job);
      if (path == latch->Slow) ++latch->Ended;
      return ready;
    };
    auto viewer = std::make_unique<TfrmView>(std::move(links), Window.get());
    viewer->PicturePath = paths.first();
    return viewer;
  }
};

}  // namespace

class TestResultViewer : public QObject {
  Q_OBJECT

 private slots:
  // Closed while it renders, the viewer goes at once: the window's event loop answers a
  // zero-timer posted right after the close within 100 ms, while the render is still held.
  // The render then ends in the background and its result is dropped.
  void ClosingWhileRenderingAnswersAtOnce() {
    ViewerFixture f;
    const QString photo = Example("Storm.jpg");
    auto viewer = f.OpenViewer({photo}, photo);
    QSignalSpy rendered(viewer.get(), &TfrmView::Rendered);
    viewer->show();
    QVERIFY(viewer->Rendering());
    QTRY_COMPARE(f.Held->Held.load(), 1);

    QElapsedTimer clock;
    clock.start();
    qint64 answeredAfter = -1;
    viewer->ToolBtnExit->trigger();
    QTimer::singleShot(0, f.Window.get(), [&] { answeredAfter = clock.elapsed(); });
    viewer.reset();  // destroyed, as when the Preview command returns
    QTRY_VERIFY(answeredAfter >= 0);
    QVERIFY2(answeredAfter < 100, qPrintable(QStringLiteral("%1 ms").arg(answeredAfter)));
    QCOMPARE(f.Held->Ended.load(), 0);  // the render was still under way

    f.Held->Open.release();
    QVERIFY(NewestRequest::WaitForAllWork(30000));
    QCOMPARE(f.Held->Ended.load(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(rendered.count(), 0);
  }

  // Paging away from a slow render starts the next row's render at once; it is shown while
  // the old one still runs, and the old one's result is dropped when it ends. Meanwhile the
  // status bar's busy line names the picture being rendered, in place of the panels.
  void PagingDropsTheOldRender() {
    ViewerFixture f;
    const QString slow = Example("Storm.jpg");
    const QString quick = Example("Garden.jpg");
    auto viewer = f.OpenViewer({slow, quick}, slow);
    QSignalSpy rendered(viewer.get(), &TfrmView::Rendered);
    viewer->show();
    QVERIFY(viewer->Rendering());
    QTRY_COMPARE(f.Held->Held.load(), 1);
    const QString type = FileTypeName(OutputFileType(OutputFormat::Jpg));
    QCOMPARE(viewer->SBarView->currentMessage(),
             QStringLiteral("Rendering Storm.jpg (1 of 2) as %1...").arg(type));
    QCOMPARE(viewer->RenderingLine(), viewer->SBarView->currentMessage());
    QVERIFY(viewer->Panels[0]->isHidden());
    QVERIFY(viewer->TimerRendering->isActive());
    // The clock's tick rewrites the line (the seconds appear from the first whole one).
    viewer->TimerRenderingTimer();
    QVERIFY(viewer->SBarView->currentMessage().startsWith(
        QStringLiteral("Rendering Storm.jpg (1 of 2) as %1...").arg(type)));

    viewer->ToolBtnNext->trigger();
    QCOMPARE(viewer->PicturePath, quick);
    // Shown while the slow render is still held.
    QTRY_COMPARE(rendered.count(), 1);
    QCOMPARE(f.Held->Ended.load(), 0);
    QVERIFY(!viewer->Rendering());
    QVERIFY(viewer->SBarView->currentMessage().isEmpty());
    QVERIFY(!viewer->TimerRendering->isActive());
    QVERIFY(!viewer->Panels[0]->isHidden());
    const Picture garden = ReadPicture(viewer->TempOutputPath);
    QCOMPARE(viewer->ImageEnView->Image().size(), QSize(640, 400));
    QCOMPARE(viewer->Panels[0]->text(), QStringLiteral("Dimensions(px): 640 x 400"));
    QVERIFY(viewer->DestinationPath.endsWith(QStringLiteral("Garden.jpg")));
    QVERIFY(!garden.IsNull());
    const QString gardenSize =
        QStringLiteral("File size: ") + FileSizeText(QFileInfo(viewer->TempOutputPath).size());
    QCOMPARE(viewer->Panels[3]->text(), gardenSize);

    // The slow render ends and is dropped: nothing else is shown.
    f.Held->Open.release();
    QVERIFY(NewestRequest::WaitForAllWork(30000));
    QCOMPARE(f.Held->Ended.load(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(rendered.count(), 1);
    QCOMPARE(viewer->ImageEnView->Image().size(), QSize(640, 400));
    QVERIFY(viewer->DestinationPath.endsWith(QStringLiteral("Garden.jpg")));
    // The dropped render wrote the temporary file last (Storm's result); the panel still gives
    // the size of the result on show.
    QVERIFY(ReadPicture(viewer->TempOutputPath).Image.size() != QSize(640, 400));
    QCOMPARE(viewer->Panels[3]->text(), gardenSize);
  }

  // Stepping on through slow renders: the busy line follows the newest step, and only the row
  // the viewer ends on is shown.
  void TheBusyLineFollowsTheNewestStep() {
    ViewerFixture f;
    const QStringList photos = {Example("Storm.jpg"), Example("Storm.jpg"), Example("Garden.jpg")};
    auto viewer = f.OpenViewer(photos, photos[0]);
    QSignalSpy rendered(viewer.get(), &TfrmView::Rendered);
    viewer->show();
    QTRY_COMPARE(f.Held->Held.load(), 1);
    viewer->ToolBtnNext->trigger();  // the same slow picture again, beside the first
    QTRY_COMPARE(f.Held->Held.load(), 2);
    QVERIFY(viewer->SBarView->currentMessage().startsWith(
        QStringLiteral("Rendering Storm.jpg (2 of 3) as ")));
    viewer->ToolBtnNext->trigger();  // two in work already: this one waits for room
    QVERIFY(viewer->SBarView->currentMessage().startsWith(
        QStringLiteral("Rendering Garden.jpg (3 of 3) as ")));
    QVERIFY(viewer->Rendering());
    f.Held->Open.release(2);
    QTRY_COMPARE(rendered.count(), 1);
    QVERIFY(!viewer->Rendering());
    QCOMPARE(viewer->PicturePath, photos[2]);
    QCOMPARE(viewer->Panels[0]->text(), QStringLiteral("Dimensions(px): 640 x 400"));
    QVERIFY(NewestRequest::WaitForAllWork(30000));
    QCoreApplication::processEvents();
    QCOMPARE(rendered.count(), 1);
  }
};

QTEST_MAIN(TestResultViewer)
#include "tst_ResultViewer.moc"
