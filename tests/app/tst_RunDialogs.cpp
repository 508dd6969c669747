#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTableWidget>
#include <QToolBar>

#include "AppTestSupport.h"
#include "imaging/PictureIO.h"
#include "processing/records/ProcessLog.h"
#include "processing/ui/uLogView.h"
#include "processing/ui/uProcessing.h"
#include "processing/ui/uReplace.h"
#include "util/ui/FitPictureBox.h"
#include "util/ui/GradientProgressBar.h"
#include "util/ui/PathStrip.h"

// The run's three windows on their own: the progress dialog, the replace question and the log
// viewer.
class TestRunDialogs : public QObject {
  Q_OBJECT

 private:
  // Waits until a picture box shows the picture or message of its newest request.
  static bool WaitShown(TFitPictureBox* box) {
    QSignalSpy shown(box, &TFitPictureBox::Shown);
    return !box->Busy() || shown.wait(10000);
  }

  // A question about out/name, whose picture in hand is the example photo of that name.
  static ReplaceQuestion QuestionFor(const QString& existing, const QString& source,
                                     const Picture* working) {
    ReplaceQuestion q;
    q.ExistingPath = existing;
    q.SourcePath = source;
    q.Working = working;
    q.NewName = QFileInfo(existing).fileName();
    return q;
  }

  // Runs f once the dialog is shown modally, then returns its answer. A dialog that f left
  // open (a failed check) is closed, so that a failure never hangs the test.
  template <typename F>
  static ReplaceAnswer AskAndAnswer(TfrmReplace& dialog, const ReplaceQuestion& q, F&& f) {
    QTimer::singleShot(0, [&dialog, f] {
      if (dialog.isVisible()) f(dialog);
      if (dialog.isVisible()) dialog.reject();
    });
    return dialog.Ask(q);
  }

  // Answers the next message box with button, keeping its text in *text.
  static void AnswerAndKeepText(QMessageBox::StandardButton button, QString* text) {
    QTimer::singleShot(0, [button, text] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        *text = box->text();
        box->button(button)->click();
      }
    });
  }

  static void WriteLog(const QString& path, int records) {
    QByteArray text;
    for (int i = 0; i < records; ++i)
      text += QStringLiteral("[1/2/2026 10:00:%1]Pro>>cess>/out/p%1.jpg\r\n")
                  .arg(i, 2, 10, QLatin1Char('0'))
                  .toUtf8();
    QVERIFY(WriteFile(path, text));
  }

 private slots:
  // Heights 103 and 300 with the details box closed and open, the button's two captions, and
  // the details box's state kept while the dialog is hidden and shown again.
  void ProgressDetailsButton() {
    TfrmProcess dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Processing"));
    QVERIFY(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!dialog.isModal());
    dialog.show();
    QVERIFY(!dialog.gbDetails()->isVisible());
    // The heights are the outer ones, title bar and frame included.
    QCOMPARE(dialog.frameGeometry().height(), 103);
    QCOMPARE(dialog.btnDetails()->text(), QStringLiteral(">> &Details"));
    QVERIFY(dialog.btnDetails()->isDefault());
    QTest::mouseClick(dialog.btnDetails(), Qt::LeftButton);
    QVERIFY(dialog.gbDetails()->isVisible());
    QCOMPARE(dialog.frameGeometry().height(), 300);
    QCOMPARE(dialog.btnDetails()->text(), QStringLiteral("&Details <<"));
    dialog.hide();
    dialog.show();
    QCOMPARE(dialog.frameGeometry().height(), 300);
    QCOMPARE(dialog.btnDetails()->text(), QStringLiteral("&Details <<"));
    QTest::mouseClick(dialog.btnDetails(), Qt::LeftButton);
    QCOMPARE(dialog.frameGeometry().height(), 103);
  }

  // Hide only hides; Abort asks the run to stop, then hides. The bar shows its percentage.
  void ProgressHideAndAbort() {
    TfrmProcess dialog;
    QSignalSpy abort(&dialog, &TfrmProcess::AbortRequested);
    dialog.show();
    dialog.SetPercent(42);
    QCOMPARE(dialog.ProgBar()->CaptionText(), QStringLiteral("Progress...[42%]"));
    QTest::mouseClick(dialog.btnOK(), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(abort.count(), 0);
    dialog.show();
    QTest::mouseClick(dialog.btnAbort(), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(abort.count(), 1);
  }

  void ProgressDetailsLines() {
    TfrmProcess dialog;
    dialog.AddDetailsLine(QStringLiteral("Reading /a.jpg ..."));
    dialog.AddDetailsLine(QStringLiteral("File written sucessfully ..."));
    QCOMPARE(dialog.DetailsLineCount(), 2);
    QCOMPARE(dialog.mDetails()->toPlainText(),
             QStringLiteral("Reading /a.jpg ...\nFile written sucessfully ..."));
    dialog.ClearDetails();
    QCOMPARE(dialog.DetailsLineCount(), 0);
    QVERIFY(dialog.mDetails()->toPlainText().isEmpty());
  }

  // Both pictures fitted with their proportions, the two paths, the new name; showing the
  // dialog answers Skip until a button says otherwise.
  void ReplaceShowsBothPictures() {
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("LadyBird.jpg"));
    // The existing file: a tall picture, so that the two boxes fit different shapes.
    WritePicture(SolidPicture(100, 300, Qt::red), existing);
    const Picture working = ReadPicture(Example(QStringLiteral("LadyBird.jpg")));  // 800 x 500
    TfrmReplace dialog;
    const ReplaceAnswer answer = AskAndAnswer(
        dialog, QuestionFor(existing, Example("LadyBird.jpg"), &working), [](TfrmReplace& d) {
          QCOMPARE(d.windowTitle(), QStringLiteral("Confirm replace"));
          QCOMPARE(d.ReplaceChoice, ReplaceChoice::Skip);
          QVERIFY(WaitShown(d.ImgOri()));
          QVERIFY(WaitShown(d.ImgDes()));
          const QSize box = d.ImgOri()->size() * d.ImgOri()->devicePixelRatioF();
          // Each fills its box in one direction and keeps its proportions.
          QCOMPARE(d.ImgOri()->Fitted().height(), box.height());
          QCOMPARE(d.ImgOri()->Fitted().width(), box.height() / 3);
          QCOMPARE(d.ImgDes()->Fitted().width(), box.width());
          QCOMPARE(d.ImgDes()->Fitted().height(), box.width() * 500 / 800);
          QVERIFY(!d.plSourceWarning()->isVisible());
          QCOMPARE(d.focusWidget(), d.btnReplace());
          d.close();  // the title bar's close box
        });
    QCOMPARE(dialog.plReplaceName()->Path(), existing);
    QCOMPARE(dialog.plWithName()->Path(), Example("LadyBird.jpg"));
    QCOMPARE(answer.Choice, ReplaceChoice::Skip);
    QCOMPARE(answer.NewName, QStringLiteral("LadyBird.jpg"));
    QVERIFY(dialog.ImgOri()->Fitted().isNull());  // let go of after the answer
  }

  void ReplaceButtons_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("choice");
    QTest::newRow("replace") << "btnReplace" << int(ReplaceChoice::Replace);
    QTest::newRow("replace all") << "btnReplaceAll" << int(ReplaceChoice::ReplaceAll);
    QTest::newRow("skip") << "btnSkip" << int(ReplaceChoice::Skip);
    QTest::newRow("skip all") << "btnSkipAll" << int(ReplaceChoice::SkipAll);
    QTest::newRow("cancel") << "btnCancel" << int(ReplaceChoice::Cancel);
    QTest::newRow("rename") << "btnRename" << int(ReplaceChoice::Rename);
  }

  void ReplaceButtons() {
    QFETCH(QString, button);
    QFETCH(int, choice);
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("a.jpg"));
    WritePicture(SolidPicture(8, 8, Qt::blue), existing);
    TfrmReplace dialog;
    const ReplaceAnswer answer = AskAndAnswer(
        dialog, QuestionFor(existing, Example("Storm.jpg"), nullptr), [button](TfrmReplace& d) {
          d.edtNewName()->setText(QStringLiteral(" b.png "));
          QTest::mouseClick(d.findChild<QPushButton*>(button), Qt::LeftButton);
        });
    QCOMPARE(int(answer.Choice), choice);
    QCOMPARE(answer.NewName, QStringLiteral(" b.png "));  // as typed; the run trims it
  }

  // A typed name that names an existing file is written over only when the user says so; a
  // blank name cannot be chosen; Enter in the name field renames.
  void ReplaceRenameChecks() {
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("a.jpg"));
    WritePicture(SolidPicture(8, 8, Qt::blue), existing);
    WritePicture(SolidPicture(8, 8, Qt::green), dir.filePath(QStringLiteral("taken.jpg")));
    TfrmReplace dialog;
    QString asked;
    const ReplaceAnswer answer = AskAndAnswer(
        dialog, QuestionFor(existing, Example("Storm.jpg"), nullptr), [&asked](TfrmReplace& d) {
          d.edtNewName()->setText(QStringLiteral("   "));
          QVERIFY(!d.btnRename()->isEnabled());
          d.edtNewName()->setText(QStringLiteral("taken.jpg"));
          QVERIFY(d.btnRename()->isEnabled());
          // Asked, answered No: the question stays.
          AnswerAndKeepText(QMessageBox::No, &asked);
          QTest::mouseClick(d.btnRename(), Qt::LeftButton);
          QVERIFY(d.isVisible());
          QCOMPARE(d.ReplaceChoice, ReplaceChoice::Skip);
          // Enter in the field: asked again, answered Yes.
          AnswerNextMessageBox(QMessageBox::Yes);
          QTest::keyClick(d.edtNewName(), Qt::Key_Return);
        });
    QCOMPARE(answer.Choice, ReplaceChoice::Rename);
    QCOMPARE(answer.NewName, QStringLiteral("taken.jpg"));
    QVERIFY2(asked.contains(dir.filePath(QStringLiteral("taken.jpg"))), qPrintable(asked));
  }

  // The existing file belongs to the run (a source picture, or a file the run wrote): the
  // warning says which, and Skip has the keyboard.
  void ReplaceWarnsAboutFilesOfTheRun() {
    QTemporaryDir dir;
    const QString own = dir.filePath(QStringLiteral("own.jpg"));
    const QString other = dir.filePath(QStringLiteral("other.jpg"));
    WritePicture(SolidPicture(8, 8, Qt::blue), own);
    WritePicture(SolidPicture(8, 8, Qt::blue), other);
    TfrmReplace dialog;
    const struct {
      QString Existing;
      ExistingFile Kind;
      QString Says;
    } cases[] = {
        {own, ExistingFile::SourcePicture, QStringLiteral("source picture itself")},
        {other, ExistingFile::SourcePicture, QStringLiteral("another picture of this run")},
        {other, ExistingFile::WrittenByRun, QStringLiteral("written by this run")},
    };
    // Each says what Replace does with the file: into the Trash when the run keeps replaced
    // files there, else lost.
    for (const auto& c : cases)
      for (const bool kept : {true, false}) {
        ReplaceQuestion q = QuestionFor(c.Existing, own, nullptr);
        q.Existing = c.Kind;
        q.KeepsReplaced = kept;
        QString warning;
        const ReplaceAnswer answer = AskAndAnswer(dialog, q, [&warning](TfrmReplace& d) {
          QVERIFY(d.plSourceWarning()->isVisible());
          QCOMPARE(d.focusWidget(), d.btnSkip());
          QVERIFY(d.btnSkip()->isDefault());
          warning = d.lbSourceWarning()->text();
          QTest::keyClick(d.focusWidget(), Qt::Key_Return);
        });
        QCOMPARE(answer.Choice, ReplaceChoice::Skip);
        QVERIFY2(warning.contains(c.Says), qPrintable(warning));
        QVERIFY(warning.contains(QStringLiteral("Replace All does not cover this file")));
        QVERIFY2(warning.contains(QStringLiteral("to the Trash")) == kept, qPrintable(warning));
        QVERIFY2(warning.contains(QStringLiteral("then lost")) == !kept, qPrintable(warning));
      }
    AskAndAnswer(dialog, QuestionFor(other, own, nullptr), [](TfrmReplace& d) {
      QVERIFY(!d.plSourceWarning()->isVisible());
      QVERIFY(d.btnReplace()->isDefault());
      QVERIFY(!d.btnSkip()->isDefault());
      d.reject();
    });
  }

  // An existing file that is no picture is still asked about, with words where its picture
  // would be.
  void ReplaceExistingFileThatIsNoPicture() {
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("a.jpg"));
    QVERIFY(WriteFile(existing, "not a picture"));
    TfrmReplace dialog;
    AskAndAnswer(dialog, QuestionFor(existing, Example("Storm.jpg"), nullptr), [](TfrmReplace& d) {
      QVERIFY(WaitShown(d.ImgOri()));
      QVERIFY(d.ImgOri()->Fitted().isNull());
      QVERIFY2(d.ImgOri()->Message().startsWith(QStringLiteral("This file cannot be shown")),
               qPrintable(d.ImgOri()->Message()));
      d.btnSkip()->click();
    });
  }

  // The viewer: the records in three columns, oldest first, not editable.
  void LogViewerTable() {
    QTemporaryDir dir;
    WriteLog(dir.filePath(QStringLiteral("Log.dat")), 3);
    ProcessLog log;
    log.SetFileName(dir.filePath(QStringLiteral("Log.dat")));
    TfrmLogView view(log);
    QCOMPARE(view.windowTitle(), QStringLiteral("Logs"));
    QCOMPARE(view.size(), QSize(570, 375));
    QCOMPARE(view.minimumSize(), QSize(300, 300));
    QCOMPARE(view.lvLog->rowCount(), 3);
    QCOMPARE(view.lvLog->columnCount(), 3);
    QCOMPARE(view.lvLog->horizontalHeaderItem(0)->text(), QStringLiteral("Time"));
    QCOMPARE(view.lvLog->horizontalHeaderItem(2)->text(), QStringLiteral("Description"));
    QVERIFY(view.lvLog->columnWidth(0) >= 115);
    QCOMPARE(view.lvLog->columnWidth(1), 160);
    QCOMPARE(view.lvLog->item(0, 0)->text(), QStringLiteral("1/2/2026 10:00:00"));
    QCOMPARE(view.lvLog->item(2, 1)->text(), QStringLiteral("Pro>cess"));
    QCOMPARE(view.lvLog->item(2, 2)->text(), QStringLiteral("/out/p02.jpg"));
    QCOMPARE(view.lvLog->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(view.lvLog->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(view.actSave->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    QCOMPARE(view.actPrint->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
  }

  // Save through the dialog as CSV and as DAT (the type's extension added to a bare name),
  // the same lines in both; a file that cannot be written says why and leaves nothing.
  void LogViewerSave_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("extension");
    QTest::newRow("csv") << 0 << ".csv";
    QTest::newRow("dat") << 1 << ".dat";
  }

  void LogViewerSave() {
    QFETCH(int, type);
    QFETCH(QString, extension);
    QTemporaryDir dir;
    WriteLog(dir.filePath(QStringLiteral("Log.dat")), 2);
    ProcessLog log;
    log.SetFileName(dir.filePath(QStringLiteral("Log.dat")));
    TfrmLogView view(log);
    view.show();
    const QString bare = dir.filePath(QStringLiteral("saved"));
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog);
      QCOMPARE(dialog->nameFilters(), QStringList({QStringLiteral("CSV File (*.csv)"),
                                                   QStringLiteral("Binary File (*.dat)")}));
      dialog->selectNameFilter(dialog->nameFilters()[type]);
      emit dialog->filterSelected(dialog->nameFilters()[type]);
      dialog->selectFile(bare);
      static_cast<QDialog*>(dialog)->accept();
    });
    view.actSave->trigger();
    QCOMPARE(ReadAll(bare + extension),
             QByteArray("[1/2/2026 10:00:00] Pro>cess > /out/p00.jpg\r\n"
                        "[1/2/2026 10:00:01] Pro>cess > /out/p01.jpg\r\n"));

    AnswerNextMessageBox(QMessageBox::Ok);
    QVERIFY(!view.SaveTo(dir.filePath(QStringLiteral("missing/folder/log.csv"))));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
  }

  // Print: with no printer set up, into a PDF file chosen in a dialog; the PDF holds every
  // record's line over as many pages as it takes.
  void LogViewerPrint() {
    if (!QPrinterInfo::defaultPrinter().isNull())
      QSKIP("A printer is set up on this machine: the test would print on it.");
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty()) QSKIP("pdftotext (poppler-utils) is not installed");
    QTemporaryDir dir;
    WriteLog(dir.filePath(QStringLiteral("Log.dat")), 90);
    ProcessLog log;
    log.SizeLimit = 1 << 20;
    log.SetFileName(dir.filePath(QStringLiteral("Log.dat")));
    TfrmLogView view(log);
    const QString pdf = dir.filePath(QStringLiteral("printed.pdf"));
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog);
      dialog->selectFile(pdf);
      static_cast<QDialog*>(dialog)->accept();
    });
    view.actPrint->trigger();
    const ProcessResult text = RunProgram(pdftotext, {QStringLiteral("-layout"), pdf, "-"});
    QCOMPARE(text.ExitCode, 0);
    const QString printed = QString::fromUtf8(text.Out);
    for (int i : {0, 45, 89})
      QVERIFY2(printed.contains(QStringLiteral("[1/2/2026 10:00:%1] Pro>cess > /out/p%1.jpg")
                                    .arg(i, 2, 10, QLatin1Char('0'))),
               qPrintable(printed.left(400)));
    QVERIFY(printed.count(QLatin1Char('\f')) >= 2);  // more than one page
  }
};

QTEST_MAIN(TestRunDialogs)
#include "tst_RunDialogs.moc"
