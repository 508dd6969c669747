// The main window's previews and the result viewer, driven as a user would: the tabs, the
// option controls, typing with the refresh delay (its timer's slot driven, never waited for),
// the display commands, the viewer's buttons and keys.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "AppTestSupport.h"
#include "app/window/pages/OptionControls.h"
#include "app/window/pages/OutputPage.h"
#include "app/window/pages/RenamePage.h"
#include "app/window/pages/ResizePage.h"
#include "imaging/PictureFileType.h"
#include "imaging/PictureIO.h"
#include "pictures/ui/PictureListView.h"
#include "processing/work/OutputFormats.h"
#include "settings/JobChoices.h"
#include "util/PathText.h"
#include "util/uFunction.h"
#include "util/ui/SpinEdit.h"
#include "viewing/Preview.h"
#include "viewing/ui/PictureView.h"
#include "viewing/ui/uView.h"

namespace {

struct Fixture {
  std::unique_ptr<QTemporaryDir> Dir = MakeAppDir();
  std::unique_ptr<TfrmMain> Window = OpenWindow(AppDirOf(*Dir));
  QString AppDir() const { return AppDirOf(*Dir); }
  TPreviewPane& Previews() const { return *PreviewsOf(*Window); }

  bool Add(const QStringList& paths) {
    return AddAndWait(*Window, [&] { Window->DropFiles(paths); }) && WaitForPreviews(*Window);
  }
  // The destination tab, as a click on it, and its preview shown.
  bool ShowDestination() {
    PreviewsOf(*Window)->tbPic->setCurrentIndex(TPreviewPane::kDestinationPage);
    return WaitForPreviews(*Window);
  }
  QComboBox* List(JobField field) const {
    return qobject_cast<QComboBox*>(ControlOf(*Window, field));
  }
  // What the temporary file of the format holds, read back.
  Picture TempPicture(int format) const { return ReadPicture(TempPicturePath(AppDir(), format)); }
  // Lists a copy of Storm.jpg in folder and a file "fake.jpg" beside it that is no picture.
  bool AddStormAndAFake(const QTemporaryDir& folder) {
    const QString storm = folder.filePath("Storm.jpg"), fake = folder.filePath("fake.jpg");
    return QFile::copy(Example("Storm.jpg"), storm) && WriteFile(fake, "no picture at all") &&
           Add({storm, fake});
  }
};

void TypeInto(QSpinBox* spin, const QString& text) {
  spin->setFocus();
  spin->selectAll();
  QTest::keyClicks(spin, text);
}

// A small picture file of w x h in folder.
QString SmallPicture(const QString& folder, int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  const QString path = folder + QStringLiteral("/small.png");
  image.save(path);
  return path;
}

}  // namespace

class TestPreviews : public QObject {
  Q_OBJECT

 private slots:
  // Both views start with the placeholders and their captions, and go back to them when the
  // list becomes empty.
  void PlaceholdersWithAnEmptyList() {
    Fixture f;
    const QImage source = ReadPicture(f.AppDir() + "Data/source.bmp").Image;
    const QImage destination = ReadPicture(f.AppDir() + "Data/destination.bmp").Image;
    QCOMPARE(f.Previews().SrcEnView->Image(), source);
    QCOMPARE(f.Previews().DesEnView->Image(), destination);
    QCOMPARE(f.Previews().plSourceHint->text(), QStringLiteral("Original picture"));
    QCOMPARE(f.Previews().plDestHint->text(), QStringLiteral("Destination picture"));

    QVERIFY(f.Add({Example("Storm.jpg")}));
    QVERIFY(f.ShowDestination());
    QVERIFY(f.Previews().DesEnView->Image() != destination);
    AnswerNextMessageBox(QMessageBox::Yes);
    ActionOf(*f.Window, "ActRemoveAll")->trigger();
    QVERIFY(WaitForPreviews(*f.Window));
    QCOMPARE(f.Previews().SrcEnView->Image(), source);
    QCOMPARE(f.Previews().DesEnView->Image(), destination);
    QCOMPARE(f.Previews().plDestHint->text(), QStringLiteral("Destination picture"));
  }

  // The "Destination" tab always refreshes at once: the picture as the job writes it, read
  // back from the temporary file, described under it.
  void DestinationTabRefreshesAtOnce() {
    Fixture f;
    QVERIFY(f.Add({Example("Storm.jpg")}));
    QSignalSpy shown(f.Window.get(), &TfrmMain::DestinationPreviewShown);
    QVERIFY(f.ShowDestination());
    QCOMPARE(shown.count(), 1);
    QCOMPARE(f.Previews().plView->currentIndex(), int(TPreviewPane::kDestinationPage));
    const Picture temp = f.TempPicture(OutputFormat::Jpg);
    QCOMPARE(temp.Image.size(), QSize(640, 426));
    QCOMPARE(f.Previews().DesEnView->Image(), temp.Image);
    QCOMPARE(
        f.Previews().plDestHint->text(),
        QStringLiteral("Dimensions(px): 640 x 426; Type: JPEG; Color: %1; File size: %2; "
                       "DPI: %3; metadata: kept")
            .arg(ColorCountText(24), FileSizeText(QFileInfo(TempPicturePath(f.AppDir(), 0)).size()))
            .arg(temp.Params.DpiX));
    // A narrow window cuts the line; its tooltip holds it whole.
    QCOMPARE(f.Previews().plDestHint->toolTip(), f.Previews().plDestHint->text());
    // Back to the source tab: the source view.
    PreviewsOf(*f.Window)->tbPic->setCurrentIndex(TPreviewPane::kSourcePage);
    QCOMPARE(f.Previews().plView->currentIndex(), int(TPreviewPane::kSourcePage));
    QCOMPARE(shown.count(), 1);
  }

  // Typing 800 into the width field: one refresh, on the third tick after the last key; each
  // key starts the count again.
  void TypingRefreshesOnTheThirdTick() {
    Fixture f;
    QVERIFY(f.Add({Example("Storm.jpg")}));
    QVERIFY(f.ShowDestination());
    // The width alone decides the size.
    ResizePageOf(*f.Window)->cbAspectRatio()->setChecked(false);
    ResizePageOf(*f.Window)->cbRsType()->setCurrentIndex(ResizeType::WidthKeepAspect);
    QVERIFY(WaitForPreviews(*f.Window));
    QSignalSpy shown(f.Window.get(), &TfrmMain::DestinationPreviewShown);
    TypeInto(ResizePageOf(*f.Window)->seRsWidth(), "8");
    QVERIFY(PreviewTimerOf(*f.Window)->isActive());
    QCOMPARE(PreviewTimerOf(*f.Window)->interval(), 400);
    f.Window->TimerMainTimer();
    f.Window->TimerMainTimer();
    QTest::keyClicks(ResizePageOf(*f.Window)->seRsWidth(), "00");  // the count starts again
    f.Window->TimerMainTimer();
    f.Window->TimerMainTimer();
    QCOMPARE(shown.count(), 0);
    f.Window->TimerMainTimer();  // the third tick
    QCOMPARE(shown.count(), 1);
    QVERIFY(!PreviewTimerOf(*f.Window)->isActive());
    f.Window->TimerMainTimer();  // a tick that was on its way does nothing more
    QCOMPARE(shown.count(), 1);
    QVERIFY(WaitForPreviews(*f.Window));
    QCOMPARE(f.Previews().DesEnView->Image().width(), 800);
  }

  // Typing while the source page is shown: the ticks wait; the tab change refreshes, once.
  void TypingOnTheSourcePageWaitsForTheTab() {
    Fixture f;
    QVERIFY(f.Add({Example("Storm.jpg")}));
    ResizePageOf(*f.Window)->cbAspectRatio()->setChecked(false);
    ResizePageOf(*f.Window)->cbRsType()->setCurrentIndex(ResizeType::WidthKeepAspect);
    PreviewTimerOf(*f.Window)->stop();
    QSignalSpy shown(f.Window.get(), &TfrmMain::DestinationPreviewShown);
    TypeInto(ResizePageOf(*f.Window)->seRsWidth(), "320");
    for (int i = 0; i < 5; ++i) f.Window->TimerMainTimer();
    QCOMPARE(shown.count(), 0);
    QVERIFY(PreviewTimerOf(*f.Window)->isActive());
    QVERIFY(f.ShowDestination());
    QCOMPARE(shown.count(), 1);
    QVERIFY(!PreviewTimerOf(*f.Window)->isActive());
    f.Window->TimerMainTimer();
    QCOMPARE(shown.count(), 1);
    QCOMPARE(f.Previews().DesEnView->Image().width(), 320);
  }

  // JPEG quality "10": the view shows the temporary file's blocks, and its caption that file's
  // size.
  void LowJpegQualityShowsItsArtefacts() {
    Fixture f;
    QVERIFY(f.Add({Example("Garden.jpg")}));
    QVERIFY(f.ShowDestination());
    f.List(JobField::JPEGQuality)->setCurrentIndex(18);  // "100"
    QVERIFY(WaitForPreviews(*f.Window));
    const QImage best = f.Previews().DesEnView->Image();
    const qint64 bestSize = QFileInfo(TempPicturePath(f.AppDir(), 0)).size();
    f.List(JobField::JPEGQuality)->setCurrentIndex(0);  // "10"
    QCOMPARE(f.List(JobField::JPEGQuality)->currentText(), QStringLiteral("10"));
    QVERIFY(WaitForPreviews(*f.Window));
    const qint64 size = QFileInfo(TempPicturePath(f.AppDir(), 0)).size();
    QVERIFY(size * 4 < bestSize);
    QCOMPARE(f.Previews().DesEnView->Image(), f.TempPicture(OutputFormat::Jpg).Image);
    QVERIFY(MeanChannelDifference(f.Previews().DesEnView->Image(), best) > 2.0);
    QVERIFY(f.Previews().plDestHint->text().contains("File size: " + FileSizeText(size) + ";"));
  }

  // Changes in quick succession: only the newest is built to the end, and what is finally
  // shown is what the steps give for the options as they are at the end.
  void TheLastChangeIsWhatIsShown() {
    Fixture f;
    QVERIFY(f.Add({Example("LadyBird.jpg")}));
    QVERIFY(f.ShowDestination());
    QComboBox* format = OutputPageOf(*f.Window)->cbOutputFormat();
    for (int i : {OutputFormat::Png, OutputFormat::Gif, OutputFormat::Bmp, OutputFormat::Tga})
      format->setCurrentIndex(i);
    f.List(JobField::TGAColor)->setCurrentIndex(PaletteColor::Colors256);
    QVERIFY(WaitForPreviews(*f.Window));
    const PreviewResult expected = BuildPreview(
        Example("LadyBird.jpg"), {f.Window->Settings(), f.AppDir(), f.Window->SourceFolderPath()});
    QCOMPARE(f.Previews().DesEnView->Image(), expected.Shown.Image);
    QCOMPARE(f.Previews().DesEnView->Shown().Params.FileType, int(PictureFileType::Tga));
    QCOMPARE(f.Previews().plDestHint->text(), PreviewInfoLine(expected));
  }

  // Rename on: previews in the window and in the viewer use the start number as it is.
  void RepeatedPreviewsKeepTheStartNumber() {
    Fixture f;
    QVERIFY(f.Add({Example("Storm.jpg")}));
    RenamePageOf(*f.Window)->cbRename()->setChecked(true);
    RenamePageOf(*f.Window)->seStartNo()->setValue(7);
    QVERIFY(f.ShowDestination());
    ActionOf(*f.Window, "ActUpdateDesEnView")->trigger();
    QVERIFY(WaitForPreviews(*f.Window));
    for (int i = 0; i < 2; ++i) {
      const auto viewer = f.Window->CreateViewer();
      QSignalSpy rendered(viewer.get(), &TfrmView::Rendered);
      viewer->show();
      QVERIFY(rendered.count() > 0 || rendered.wait(20000));
      QVERIFY2(viewer->DestinationPath.endsWith("/newname_0007.jpg"),
               qPrintable(viewer->DestinationPath));
      QCOMPARE(viewer->Panels[4]->text(), viewer->DestinationPath);
    }
    QCOMPARE(RenamePageOf(*f.Window)->seStartNo()->value(), 7);
    QCOMPARE(f.Window->Settings().Int(JobField::StartNo), 7);
  }

  // "Shrink" makes a small picture fill the view, "Stretch" shows it at its size, "Fit" fills;
  // a view without a picture keeps its properties.
  void ShrinkAndStretchOnASmallPicture() {
    Fixture f;
    QTemporaryDir pictures;
    QVERIFY(f.Add({SmallPicture(pictures.path(), 40, 30)}));
    TPictureView* view = f.Previews().SrcEnView;
    const QSizeF atSize = QSizeF(40, 30) / view->devicePixelRatioF();
    QCOMPARE(view->PictureRect().size(), atSize);  // shrinking at first: as it is
    ActionOf(*f.Window, "ActShrink")->trigger();
    QVERIFY(view->AutoStretch() && !view->AutoShrink() && !view->AutoFit());
    const QRectF filled = view->PictureRect();
    QVERIFY(qFuzzyCompare(filled.width(), view->width()) ||
            qFuzzyCompare(filled.height(), view->height()));
    ActionOf(*f.Window, "ActStretch")->trigger();
    QVERIFY(view->AutoShrink() && !view->AutoStretch() && !view->AutoFit());
    QCOMPARE(view->PictureRect().size(), atSize);
    ActionOf(*f.Window, "ActFit")->trigger();
    QVERIFY(view->AutoFit() && !view->AutoShrink() && !view->AutoStretch());
    QCOMPARE(view->PictureRect(), filled);
    // The destination view too.
    QVERIFY(f.Previews().DesEnView->AutoFit());

    // The menu holds the commands under their short captions, shows their keys, and ticks the
    // display mode of the view: "Fit" now, "Stretch" after the command that shrinks.
    QMenu* menu = Named<QMenu>(*f.Window, "pMenuView");
    QStringList captions;
    for (QAction* a : menu->actions()) captions << a->text();
    QCOMPARE(captions, (QStringList{"Edit Picture", "Preview", "", "Fit", "Shrink", "Stretch"}));
    QCOMPARE(menu->actions()[0]->shortcut(), QKeySequence(Qt::Key_F10));
    QCOMPARE(menu->actions()[1]->shortcut(), QKeySequence(Qt::Key_F8));
    const auto ticked = [menu] {
      emit menu->aboutToShow();
      QStringList on;
      for (QAction* a : menu->actions())
        if (a->isChecked()) on << a->text();
      return on;
    };
    QCOMPARE(ticked(), QStringList({"Fit"}));
    ActionOf(*f.Window, "ActStretch")->trigger();
    QCOMPARE(ticked(), QStringList({"Stretch"}));
  }

  // A picture larger than a view needs is shown from a copy of a view's size in both views,
  // laid out and described as the picture itself; the window lets go, once idle, of the source
  // it kept for the next preview and of a large picture a view holds whole (the run's last).
  void LargePicturesAreShownFromCopies() {
    Fixture f;
    QTemporaryDir pictures;
    Picture big;
    big.Image = MakeTestPicture(4400, 2800);
    const QString path = pictures.filePath(QStringLiteral("big.png"));
    WritePicture(big, path);
    QVERIFY(f.Add({path}));
    TPictureView* source = f.Previews().SrcEnView;
    QCOMPARE(source->WholeSize(), QSize(4400, 2800));
    QCOMPARE(source->Image().size(), QSize(2200, 1400));
    QVERIFY(f.Previews().plSourceHint->text().startsWith("Dimensions(px): 4400 x 2800;"));
    const QRectF fitted = source->PictureRect();
    QVERIFY(qFuzzyCompare(fitted.width(), source->width()) ||
            qFuzzyCompare(fitted.height(), source->height()));

    JobSettings settings = f.Window->Settings();
    settings.SetOn(JobField::ResizeChecked, false);
    f.Window->AssignSettings(settings);
    QVERIFY(f.ShowDestination());
    TPictureView* destination = f.Previews().DesEnView;
    QCOMPARE(destination->WholeSize(), QSize(4400, 2800));
    QCOMPARE(destination->Image().size(), QSize(2200, 1400));
    QVERIFY(f.Previews().plDestHint->text().startsWith("Dimensions(px): 4400 x 2800;"));
    QVERIFY(f.Previews().IdleTimer->isActive());

    // Idle (the timer's slot driven): the kept source goes, and a whole picture in a view is
    // brought down to a copy.
    QVERIFY(KeptSourceBytes() > 0);
    destination->SetPicture(big);
    f.Previews().LetGoWhenIdle();
    QVERIFY(WaitForPreviews(*f.Window));
    QCOMPARE(KeptSourceBytes(), 0);
    QCOMPARE(destination->WholeSize(), QSize(4400, 2800));
    QCOMPARE(destination->Image().size(), QSize(2200, 1400));
  }

  // A row that cannot be read shows, in both tabs, no picture (not the previous one) and the
  // reason in the caption, without a message box.
  void UnreadablePictureSaysWhy() {
    Fixture f;
    QTemporaryDir pictures;
    QVERIFY(f.AddStormAndAFake(pictures));
    QVERIFY(f.ShowDestination());
    QVERIFY(f.Previews().DesEnView->HasPicture());
    PictureListOf(*f.Window)->selectRow(1);
    QVERIFY(WaitForPreviews(*f.Window));
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(!f.Previews().DesEnView->HasPicture());
    const QString caption = f.Previews().plDestHint->text();
    QVERIFY2(caption.startsWith("fake.jpg cannot be read: ") && caption.size() > 26,
             qPrintable(caption));
    PreviewsOf(*f.Window)->tbPic->setCurrentIndex(TPreviewPane::kSourcePage);
    QVERIFY(WaitForPreviews(*f.Window));
    QVERIFY(!f.Previews().SrcEnView->HasPicture());
    QCOMPARE(f.Previews().plSourceHint->text(), caption);
    // A readable row shows its picture again.
    PictureListOf(*f.Window)->selectRow(0);
    QVERIFY(WaitForPreviews(*f.Window));
    QVERIFY(f.Previews().SrcEnView->HasPicture());
    QVERIFY(f.Previews().plSourceHint->text().startsWith("Dimensions(px): "));
  }

  // Double-clicking either preview opens the editor.
  void DoubleClickEditsThePicture() {
    Fixture f;
    QVERIFY(f.Add({Example("Storm.jpg")}));
    QSignalSpy edit(ActionOf(*f.Window, "ActEditPicture"), &QAction::triggered);
    for (TPictureView* view : {f.Previews().SrcEnView, f.Previews().DesEnView}) {
      QTimer::singleShot(0, [] {
        if (QWidget* editor = QApplication::activeModalWidget()) editor->close();
      });
      emit view->DoubleClicked();
    }
    QCOMPARE(edit.count(), 2);
  }

  // A single click on a view's picture, without a drag, is reported once the double-click
  // time has passed (the timer's slot driven here); a double-click is no click.
  void ClickOnAPicture() {
    TPictureView view;
    view.resize(200, 100);
    view.SetPicture(MakeTestPicture(100, 50));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy clicked(&view, &TPictureView::Clicked);
    const QRectF rect = view.PictureRect();
    const QPoint at =
        (rect.topLeft() + QPointF(rect.width() * 0.25, rect.height() * 0.5)).toPoint();
    QTest::mouseClick(&view, Qt::LeftButton, {}, at);
    QCOMPARE(clicked.count(), 0);
    view.EmitPendingClick();
    QCOMPARE(clicked.count(), 1);
    const QPointF share = clicked.first().first().toPointF();
    QVERIFY(std::abs(share.x() - 0.25) < 0.02 && std::abs(share.y() - 0.5) < 0.03);
    // Outside the picture: no click.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(2, 2));
    view.EmitPendingClick();
    QCOMPARE(clicked.count(), 1);
    // The first click of a double-click is dropped with it.
    QSignalSpy doubled(&view, &TPictureView::DoubleClicked);
    QTest::mouseClick(&view, Qt::LeftButton, {}, at);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), view.mapToGlobal(QPointF(at)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &dbl);
    view.EmitPendingClick();
    QCOMPARE(doubled.count(), 1);
    QCOMPARE(clicked.count(), 1);
    // The mark goes with the picture.
    view.SetMark(QPointF(0.5, 0.5));
    QVERIFY(view.Mark());
    view.SetPicture(MakeTestPicture(10, 10));
    QVERIFY(!view.Mark());
  }

  // A click on the Original preview sets the focal point of the highlighted picture: the view
  // marks it, the destination preview and the run crop around it, "Clear Focal Point" in the
  // list's menu forgets it, and a row removed from the list takes it away.
  void FocalPointFromAClick() {
    Fixture f;
    QTemporaryDir out;
    ChangeOptions(*f.Window, [&](JobSettings& s) {
      s.SetOn(JobField::AspectRatio, false);  // a square box
      s.SetInt(JobField::RsType, ResizeType::FillAndCrop);
      s.SetInt(JobField::RsFocus, ResizeFocus::Automatic);
      s.SetInt(JobField::RsWidth, 100);
      s.SetInt(JobField::RsHeight, 100);
      s.SetInt(JobField::OutputFormat, OutputFormat::Png);
      s.SetText(JobField::OutputFolder, out.path());
    });
    QVERIFY(f.Add({Example("Storm.jpg"), Example("Garden.jpg")}));
    const QString storm = Example("Storm.jpg");
    QCOMPARE(f.Window->CurrentPicturePath(), storm);
    TPictureView* source = f.Previews().SrcEnView;
    QVERIFY(source->HasPicture());
    // The list menu's item, as the user reaches it.
    QAction* clear = nullptr;
    for (QAction* item : Named<QMenu>(*f.Window, "pMenuList")->actions())
      if (item->text() == QStringLiteral("Clear Focal Point")) clear = item;
    QVERIFY(clear);
    QVERIFY(!clear->isEnabled());

    // Near the left edge, where the automatic focus would not crop (it keeps the right).
    const QRectF rect = source->PictureRect();
    QTest::mouseClick(
        source, Qt::LeftButton, {},
        (rect.topLeft() + QPointF(rect.width() * 0.02, rect.height() * 0.5)).toPoint());
    source->EmitPendingClick();
    QCOMPARE(f.Window->FocalPoints().size(), 1);
    const QPointF point = f.Window->FocalPoints().value(storm);
    QVERIFY(point.x() < 0.05 && std::abs(point.y() - 0.5) < 0.05);
    QCOMPARE(source->Mark(), std::optional<QPointF>(point));
    QVERIFY(clear->isEnabled());

    QVERIFY(f.ShowDestination());
    QVERIFY2(f.Previews().plDestHint->text().endsWith("; cropped around the focal point"),
             qPrintable(f.Previews().plDestHint->text()));
    const QImage around = f.Previews().DesEnView->Image();
    QCOMPARE(around.size(), QSize(100, 100));

    // The run crops as the preview showed.
    OptionPagesOf(*f.Window)->setCurrentIndex(TfrmMain::kOutputPage);
    OnNextModal<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
    ActionOf(*f.Window, "ActStart")->trigger();
    QCOMPARE(f.Window->LastRunOutcome().Written, 2);
    QCOMPARE(ReadPicture(out.filePath("Storm.png")).Image.convertToFormat(around.format()), around);

    // Another row shows no mark; coming back shows it again.
    PictureListOf(*f.Window)->selectRow(1);
    emit PictureListOf(*f.Window)->RowSelected(1);
    f.Previews().tbPic->setCurrentIndex(TPreviewPane::kSourcePage);
    QVERIFY(WaitForPreviews(*f.Window));
    QVERIFY(!source->Mark());
    PictureListOf(*f.Window)->selectRow(0);
    emit PictureListOf(*f.Window)->RowSelected(0);
    QVERIFY(WaitForPreviews(*f.Window));
    QCOMPARE(source->Mark(), std::optional<QPointF>(point));

    // Cleared from the list's menu: the automatic focus again, and no mark.
    clear->trigger();
    QVERIFY(f.Window->FocalPoints().isEmpty());
    QVERIFY(!source->Mark());
    QVERIFY(!clear->isEnabled());
    QVERIFY(f.ShowDestination());
    QVERIFY(f.Previews().plDestHint->text().endsWith("; cropped around the automatic focus"));
    QVERIFY(f.Previews().DesEnView->Image() != around);

    // A removed row takes its point along.
    f.Previews().tbPic->setCurrentIndex(TPreviewPane::kSourcePage);
    QVERIFY(WaitForPreviews(*f.Window));
    QTest::mouseClick(source, Qt::LeftButton, {}, source->PictureRect().center().toPoint());
    source->EmitPendingClick();
    QCOMPARE(f.Window->FocalPoints().size(), 1);
    ActionOf(*f.Window, "ActRemoveSel")->trigger();
    QVERIFY(f.Window->FocalPoints().isEmpty());
    QVERIFY(!clear->isEnabled());
  }

  // --- The result viewer

  // Opening with the first, a middle or the last row selected; a list of one row.
  void ViewerStepButtons_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("previous");
    QTest::addColumn<bool>("next");
    QTest::newRow("one row") << 1 << 0 << false << false;
    QTest::newRow("first of three") << 3 << 0 << false << true;
    QTest::newRow("middle of three") << 3 << 1 << true << true;
    QTest::newRow("last of three") << 3 << 2 << true << false;
  }
  void ViewerStepButtons() {
    QFETCH(int, rows);
    QFETCH(int, selected);
    QFETCH(bool, previous);
    QFETCH(bool, next);
    Fixture f;
    const QStringList photos{Example("Storm.jpg"), Example("Garden.jpg"), Example("LadyBird.jpg")};
    QVERIFY(f.Add(photos.mid(0, rows)));
    PictureListOf(*f.Window)->selectRow(selected);
    const auto viewer = f.Window->CreateViewer();
    QCOMPARE(viewer->windowTitle(), QStringLiteral("View Result"));
    QCOMPARE(viewer->RowCount, rows);
    QCOMPARE(viewer->Position, selected);
    QCOMPARE(viewer->PicturePath, photos[selected]);
    QSignalSpy rendered(viewer.get(), &TfrmView::Rendered);
    viewer->show();
    QVERIFY(rendered.count() > 0 || rendered.wait(20000));
    QCOMPARE(viewer->ToolBtnPre->isEnabled(), previous);
    QCOMPARE(viewer->ToolBtnNext->isEnabled(), next);
    // The keys step like the buttons, also past a disabled one: the same row again.
    const int before = rendered.count();
    QTest::keyClick(viewer.get(), next ? Qt::Key_Down : Qt::Key_Right);
    QTRY_COMPARE(rendered.count(), before + 1);
    QCOMPARE(viewer->Position, next ? selected + 1 : selected);
    QCOMPARE(viewer->PicturePath, photos[viewer->Position]);
    QTest::keyClick(viewer.get(), Qt::Key_Up);
    QTRY_COMPARE(rendered.count(), before + 2);
    QCOMPARE(viewer->Position, next ? selected : std::max(0, selected - 1));
  }

  // Left at the first row keeps it and renders it again; the status bar describes the
  // encoded result and the path the run would write.
  void ViewerLeftAtTheFirstRow() {
    Fixture f;
    QVERIFY(f.Add({Example("Storm.jpg"), Example("Garden.jpg")}));
    const auto viewer = f.Window->CreateViewer();
    QSignalSpy rendered(viewer.get(), &TfrmView::Rendered);
    viewer->show();
    QVERIFY(rendered.count() > 0 || rendered.wait(20000));
    QTest::keyClick(viewer.get(), Qt::Key_Left);
    QTRY_COMPARE(rendered.count(), 2);
    QCOMPARE(viewer->Position, 0);
    QCOMPARE(viewer->Panels[0]->text(), QStringLiteral("Dimensions(px): 640 x 426"));
    QCOMPARE(viewer->Panels[1]->text(), QStringLiteral("Type: JPEG"));
    QCOMPARE(viewer->Panels[2]->text(), QStringLiteral("Color: ") + ColorCountText(24));
    QCOMPARE(viewer->TempOutputPath, TempPicturePath(f.AppDir(), OutputFormat::Jpg));
    QCOMPARE(viewer->Panels[3]->text(), QStringLiteral("File size: ") +
                                            FileSizeText(QFileInfo(viewer->TempOutputPath).size()));
    QCOMPARE(viewer->Panels[4]->text(),
             WithTrailingBackslash(f.Window->Settings().Text(JobField::OutputFolder)) +
                 QStringLiteral("Storm.jpg"));
    QCOMPARE(viewer->ImageEnView->Image(), f.TempPicture(OutputFormat::Jpg).Image);
    QCOMPARE(viewer->Zoom, 100);
  }

  // The zoom from 100: forty "Zoom In" clicks reach 500 and no further, nine "Zoom Out" clicks
  // reach 10 and no further; after 150, "Original size view" gives 100 and "Zoom In" then 110.
  void ViewerZoomSteps() {
    Fixture f;
    QVERIFY(f.Add({Example("Storm.jpg")}));
    const auto viewer = f.Window->CreateViewer();
    QCOMPARE(viewer->ToolBtnZoomIn->toolTip(), QStringLiteral("Zoom In"));
    QCOMPARE(viewer->ToolBtnZoomOut->toolTip(), QStringLiteral("Zoom Out"));
    QCOMPARE(viewer->ToolBtnZoom->toolTip(), QStringLiteral("Original size view"));
    for (int i = 0; i < 40; ++i) viewer->ToolBtnZoomIn->trigger();
    QCOMPARE(viewer->Zoom, 500);
    viewer->ToolBtnZoomIn->trigger();
    QCOMPARE(viewer->Zoom, 500);
    QCOMPARE(viewer->ImageEnView->Zoom(), 500.0);
    viewer->ToolBtnZoom->trigger();
    for (int i = 0; i < 9; ++i) viewer->ToolBtnZoomOut->trigger();
    QCOMPARE(viewer->Zoom, 10);
    viewer->ToolBtnZoomOut->trigger();
    QCOMPARE(viewer->Zoom, 10);
    QCOMPARE(viewer->ImageEnView->Zoom(), 10.0);
    viewer->ToolBtnZoom->trigger();
    for (int i = 0; i < 5; ++i) viewer->ToolBtnZoomIn->trigger();
    QCOMPARE(viewer->Zoom, 150);
    viewer->ToolBtnZoom->trigger();
    QCOMPARE(viewer->ImageEnView->Zoom(), 100.0);
    viewer->ToolBtnZoomIn->trigger();
    QCOMPARE(viewer->Zoom, 110);
    QCOMPARE(viewer->ImageEnView->Zoom(), 110.0);
  }

  // The output format chosen in the main window reaches its destination preview and the
  // viewer: the format's temporary file, the type, the file size and the destination's
  // extension.
  void OutputFormatReachesThePreviews_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("temp");
    QTest::addColumn<int>("type");
    QTest::newRow("BMP") << int(OutputFormat::Bmp) << "Temp.bmp" << PictureFileType::Bmp;
    QTest::newRow("WebP") << int(OutputFormat::WebP) << "Temp.webp" << PictureFileType::WebP;
    QTest::newRow("AVIF") << int(OutputFormat::Avif) << "Temp.avif" << PictureFileType::Avif;
    QTest::newRow("JPEG XL") << int(OutputFormat::Jxl) << "Temp.jxl" << PictureFileType::JpegXl;
  }
  void OutputFormatReachesThePreviews() {
    QFETCH(int, format);
    QFETCH(QString, temp);
    QFETCH(int, type);
    Fixture f;
    QVERIFY(f.Add({Example("Storm.jpg")}));
    QVERIFY(f.ShowDestination());
    OutputPageOf(*f.Window)->cbOutputFormat()->setCurrentIndex(format);
    QVERIFY(WaitForPreviews(*f.Window));
    const QString tempPath = f.AppDir() + temp;
    QCOMPARE(f.Previews().DesEnView->Shown().Params.FileType, type);
    QCOMPARE(f.Previews().DesEnView->Image(), ReadPicture(tempPath).Image);
    QVERIFY(f.Previews().plDestHint->text().contains(
        "; Type: " + FileTypeName(type) + ";" + QString(" Color: %1;").arg(ColorCountText(24)) +
        " File size: " + FileSizeText(QFileInfo(tempPath).size()) + ";"));

    const auto viewer = f.Window->CreateViewer();
    QSignalSpy rendered(viewer.get(), &TfrmView::Rendered);
    viewer->show();
    QVERIFY(rendered.count() > 0 || rendered.wait(20000));
    QCOMPARE(viewer->TempOutputPath, tempPath);
    QCOMPARE(viewer->Panels[1]->text(), "Type: " + FileTypeName(type));
    QCOMPARE(viewer->Panels[3]->text(),
             QStringLiteral("File size: ") + FileSizeText(QFileInfo(tempPath).size()));
    QVERIFY(viewer->Panels[4]->text().endsWith("Storm" + OutputExtension(format)));
  }

  // A row that cannot be read: the viewer shows no picture and says why in its status bar,
  // without a message box; paging to a readable row shows its picture and facts again.
  void ViewerSaysWhyARowCannotBeRead() {
    Fixture f;
    QTemporaryDir pictures;
    QVERIFY(f.AddStormAndAFake(pictures));
    PictureListOf(*f.Window)->selectRow(1);
    QStringList boxes;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&boxes] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        boxes << box->text();
        box->close();
      }
    });
    poll.start(5);
    const auto viewer = f.Window->CreateViewer();
    QSignalSpy rendered(viewer.get(), &TfrmView::Rendered);
    viewer->show();
    QVERIFY(rendered.count() > 0 || rendered.wait(20000));
    QCOMPARE(boxes, QStringList());
    QVERIFY(!viewer->ImageEnView->HasPicture());
    const QString said = viewer->SBarView->currentMessage();
    QVERIFY2(said.startsWith("fake.jpg cannot be read: ") && said.size() > 26, qPrintable(said));
    QVERIFY(viewer->DestinationPath.isEmpty());
    QTest::keyClick(viewer.get(), Qt::Key_Left);
    QTRY_COMPARE(rendered.count(), 2);
    QVERIFY(viewer->ImageEnView->HasPicture());
    QVERIFY(viewer->SBarView->currentMessage().isEmpty());
    QCOMPARE(viewer->Panels[0]->text(), QStringLiteral("Dimensions(px): 640 x 426"));
    // And back to the unreadable row: not the previous picture under its name.
    QTest::keyClick(viewer.get(), Qt::Key_Right);
    QTRY_COMPARE(rendered.count(), 3);
    QVERIFY(!viewer->ImageEnView->HasPicture());
    QVERIFY(viewer->SBarView->currentMessage().startsWith("fake.jpg cannot be read: "));
    // A picture that has gone since it was listed says so too.
    QVERIFY(QFile::remove(pictures.filePath("Storm.jpg")));
    QTest::keyClick(viewer.get(), Qt::Key_Left);
    QTRY_COMPARE(rendered.count(), 4);
    QVERIFY(!viewer->ImageEnView->HasPicture());
    QCOMPARE(viewer->SBarView->currentMessage(),
             QStringLiteral("Storm.jpg cannot be read: the file is not there"));
    QCOMPARE(boxes, QStringList());
  }

  // Preview opens the viewer modally on the current picture; its Close button closes it.
  void PreviewCommandOpensTheViewer() {
    Fixture f;
    QVERIFY(f.Add({Example("Storm.jpg"), Example("Garden.jpg")}));
    PictureListOf(*f.Window)->selectRow(1);
    QString shown;
    QTimer::singleShot(0, [&] {
      auto* viewer = qobject_cast<TfrmView*>(QApplication::activeModalWidget());
      if (!viewer) return;
      shown = viewer->PicturePath;
      viewer->ToolBtnExit->trigger();
    });
    ActionOf(*f.Window, "ActPreview")->trigger();
    QCOMPARE(shown, Example("Garden.jpg"));
    QVERIFY(!QApplication::activeModalWidget());
  }
};

QTEST_MAIN(TestPreviews)
#include "tst_Previews.moc"
