#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDirIterator>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTableWidget>

#include "AppTestSupport.h"
#include "app/window/PreviewPane.h"
#include "app/window/pages/OutputPage.h"
#include "app/window/pages/RenamePage.h"
#include "app/window/pages/ResizePage.h"
#include "editor/ui/uImageEditor.h"
#include "imaging/PictureIO.h"
#include "processing/ui/uLogView.h"
#include "processing/ui/uProcessing.h"
#include "processing/ui/uReplace.h"
#include "settings/CommandLineOf.h"
#include "util/ui/GradientProgressBar.h"
#include "util/ui/PathEdit.h"
#include "util/ui/PathStrip.h"
#include "util/ui/SpinEdit.h"
#include "viewing/ui/PictureView.h"

namespace {

// Answers the modal windows of a run as they come up, from the window's own event loops: each
// replace question with the next of Replies (Skip when none is left), each message box with
// MessageButton. Keeps what it was asked.
class ModalAnswers : public QObject {
 public:
  struct Question {
    QString Existing;
    QString Source;
    QString NewName;
    bool SourceWarning = false;
    QString Warning;  // the warning's text, shown or not
  };
  using Reply = std::function<void(TfrmReplace&)>;

  QList<Reply> Replies;
  QMessageBox::StandardButton MessageButton = QMessageBox::No;
  QList<Question> Questions;
  QStringList Messages;
  QList<QMessageBox::Icon> Icons;  // each message box's icon
  // Whether the progress dialog was on the screen when each message box came up.
  QList<bool> ProgressShownAtMessage;
  // The window's status line when each message box came up.
  QStringList StatusAtMessage;
  TfrmProcess* Progress = nullptr;
  QLabel* Status = nullptr;

  ModalAnswers() {
    connect(&Poll, &QTimer::timeout, this, &ModalAnswers::Check);
    Poll.start(2);
  }

  static Reply Click(QPushButton* (TfrmReplace::*button)() const) {
    return [button](TfrmReplace& d) { (d.*button)()->click(); };
  }
  static Reply RenameTo(const QString& name) {
    return [name](TfrmReplace& d) {
      d.edtNewName()->setText(name);
      d.btnRename()->click();
    };
  }

 private:
  void Check() {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* replace = qobject_cast<TfrmReplace*>(modal); replace && replace->isVisible()) {
      Questions.append({replace->plReplaceName()->Path(), replace->plWithName()->Path(),
                        replace->edtNewName()->text(), replace->plSourceWarning()->isVisible(),
                        replace->lbSourceWarning()->text()});
      const Reply reply = Replies.isEmpty() ? Click(&TfrmReplace::btnSkip) : Replies.takeFirst();
      reply(*replace);
      if (replace->isVisible()) replace->reject();
    } else if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->isVisible()) {
      Messages.append(box->text());
      Icons.append(box->icon());
      ProgressShownAtMessage.append(Progress && Progress->isVisible());
      StatusAtMessage.append(Status ? Status->text() : QString());
      QAbstractButton* button = box->button(MessageButton);
      (button ? button : box->buttons().first())->click();
    }
  }

  QTimer Poll;
};

// Stands in for the system's handler of file addresses (the file browser).
class FolderOpener : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> Opened;
 public slots:
  void Open(const QUrl& url) { Opened.append(url); }
};

// Runs action once, from the event loop, after the first details line for which test is true.
void OnDetailsLine(TfrmMain& w, const std::function<bool(const QString&)>& test,
                   const std::function<void()>& action) {
  QPlainTextEdit* box = w.ProcessDialog().mDetails();
  auto done = std::make_shared<bool>(false);
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = QObject::connect(box, &QPlainTextEdit::textChanged, box, [=] {
    if (*done) return;
    const QString text = box->toPlainText();
    const QString last = text.mid(text.lastIndexOf(QLatin1Char('\n')) + 1);
    if (!test(last)) return;
    *done = true;
    QObject::disconnect(*connection);
    QTimer::singleShot(0, box, action);
  });
}

bool StartsWith(const QString& line, const char* text) {
  return line.startsWith(QLatin1String(text));
}

}  // namespace

// The run from the main window over the four example photos: the progress dialog, the replace
// question with its five answers, Abort, Hide, the completion question, the log, and what the
// window does while a run is in progress.
class TestRunWindow : public QObject {
  Q_OBJECT

  // The four example photos with out/ as the destination. The default job resizes into
  // 640 x 480, so a written output is 640 pixels wide; change adjusts the options further.
  struct Fixture : ExamplePhotosWindow {
    ModalAnswers Answers;

    explicit Fixture(const std::function<void(JobSettings&)>& change = {})
        : ExamplePhotosWindow(change) {
      Answers.Progress = &Window->ProcessDialog();
      Answers.Status = StatusLineOf(*Window);
    }

    // "&Process" with the Output page shown: the run, until it has ended.
    void Process() {
      OptionPagesOf(*Window)->setCurrentIndex(TfrmMain::kOutputPage);
      QTest::mouseClick(Named<QPushButton>(*Window, "btnProcess"), Qt::LeftButton);
    }

    // Width of the picture in out/name; 0 when it cannot be read, -1 when it is missing.
    int OutWidth(const QString& name) const {
      if (!QFileInfo::exists(Out + name)) return -1;
      return ReadHeaderFacts(Out + name).Width;
    }

    QStringList LoggedPaths() const {
      QStringList paths;
      for (const ProcessLogEntry& e : Window->Log().Entries()) {
        if (e.Title != QStringLiteral("Process")) return {};
        paths.append(e.Description);
      }
      return paths;
    }
  };

  static void WriteSmall(const QString& path) {
    WritePicture(SolidPicture(16, 10, Qt::blue), path);
  }

 private slots:
  // The first press shows the Output page only, the second runs: every picture is written and
  // logged, the bar goes back to 0 and the dialog away, the question comes after the run.
  void ProcessWritesAndLogsEveryPicture() {
    Fixture f;
    QSignalSpy started(f.Window.get(), &TfrmMain::RunStarted);
    QTest::mouseClick(Named<QPushButton>(*f.Window, "btnProcess"), Qt::LeftButton);
    QCOMPARE(OptionPagesOf(*f.Window)->currentIndex(), int(TfrmMain::kOutputPage));
    QCOMPARE(started.count(), 0);
    QTest::mouseClick(Named<QPushButton>(*f.Window, "btnProcess"), Qt::LeftButton);
    QCOMPARE(started.count(), 1);
    QCOMPARE(f.Window->LastRunOutcome().How, BatchOutcome::End::Completed);
    QCOMPARE(f.Window->LastRunOutcome().Written, 4);
    for (const char* name : {"Garden.jpg", "LadyBird.jpg", "Storm.jpg", "YellowFlower.jpg"})
      QCOMPARE(f.OutWidth(QLatin1String(name)), 640);
    QCOMPARE(f.LoggedPaths(), QStringList({f.Out + "Garden.jpg", f.Out + "LadyBird.jpg",
                                           f.Out + "Storm.jpg", f.Out + "YellowFlower.jpg"}));
    QCOMPARE(f.Answers.Messages, QStringList{kRunFinishedQuestion});
    QCOMPARE(f.Answers.ProgressShownAtMessage, QList<bool>{false});
    QVERIFY(!f.Window->ProcessDialog().isVisible());
    QCOMPARE(f.Window->ProcessDialog().ProgBar()->Position(), 0);
    const QString details = f.Window->ProcessDialog().mDetails()->toPlainText();
    QVERIFY(details.contains("Writing " + f.Out + "YellowFlower.jpg ..."));
    // The destination view holds the last picture of the run.
    QVERIFY(PreviewsOf(*f.Window)->DesEnView->HasPicture());
    // After a completed run: the list page, the list commands back.
    QCOMPARE(OptionPagesOf(*f.Window)->currentIndex(), int(TfrmMain::kListPage));
    QVERIFY(ActionOf(*f.Window, "ActOpenFiles")->isEnabled());
    QVERIFY(ActionOf(*f.Window, "ActRemoveAll")->isEnabled());
  }

  // LadyBird.jpg and YellowFlower.jpg exist in out/ (16 x 10): each answer's files.
  void ReplaceAnswers_data() {
    using A = ModalAnswers;
    QTest::addColumn<QList<A::Reply>>("replies");
    QTest::addColumn<int>("questions");
    QTest::addColumn<QList<int>>("widths");  // Garden, LadyBird, Storm, YellowFlower
    QTest::addColumn<bool>("completed");
    const A::Reply replace = A::Click(&TfrmReplace::btnReplace);
    const A::Reply skip = A::Click(&TfrmReplace::btnSkip);
    const A::Reply titleBar = [](TfrmReplace& d) { d.close(); };
    QTest::newRow("replace") << QList<A::Reply>{replace, replace} << 2
                             << QList<int>{640, 640, 640, 640} << true;
    QTest::newRow("replace all") << QList<A::Reply>{A::Click(&TfrmReplace::btnReplaceAll)} << 1
                                 << QList<int>{640, 640, 640, 640} << true;
    QTest::newRow("skip") << QList<A::Reply>{skip, skip} << 2 << QList<int>{640, 16, 640, 16}
                          << true;
    QTest::newRow("title bar") << QList<A::Reply>{titleBar, titleBar} << 2
                               << QList<int>{640, 16, 640, 16} << true;
    QTest::newRow("cancel") << QList<A::Reply>{A::Click(&TfrmReplace::btnCancel)} << 1
                            << QList<int>{640, 16, -1, 16} << false;
    QTest::newRow("rename") << QList<A::Reply>{A::RenameTo("  new.png  "), skip} << 2
                            << QList<int>{640, 16, 640, 16} << true;
  }

  void ReplaceAnswers() {
    QFETCH(QList<ModalAnswers::Reply>, replies);
    QFETCH(int, questions);
    QFETCH(QList<int>, widths);
    QFETCH(bool, completed);
    Fixture f;
    WriteSmall(f.Out + "LadyBird.jpg");
    WriteSmall(f.Out + "YellowFlower.jpg");
    f.Answers.Replies = replies;
    f.Process();
    QCOMPARE(f.Answers.Questions.size(), questions);
    const ModalAnswers::Question& first = f.Answers.Questions.first();
    QCOMPARE(first.Existing, f.Out + "LadyBird.jpg");
    QCOMPARE(first.Source, f.Src + "LadyBird.jpg");
    QCOMPARE(first.NewName, QStringLiteral("LadyBird.jpg"));
    QVERIFY(!first.SourceWarning);
    const QStringList names{"Garden.jpg", "LadyBird.jpg", "Storm.jpg", "YellowFlower.jpg"};
    for (int i = 0; i < 4; ++i) QCOMPARE(f.OutWidth(names[i]), widths[i]);
    QCOMPARE(f.Answers.Messages.contains(kRunFinishedQuestion), completed);
    QCOMPARE(f.Window->LastRunOutcome().How,
             completed ? BatchOutcome::End::Completed : BatchOutcome::End::Interrupted);
    // Rename: written as PNG because of the typed extension, the blanks gone.
    if (QTest::currentDataTag() == QByteArray("rename")) {
      QCOMPARE(ReadAll(f.Out + "new.png").left(4), QByteArray("\x89PNG"));
      QCOMPARE(f.OutWidth("new.png"), 640);
    }
    // Every written file is logged, no other.
    QStringList written;
    for (const QString& name : QDir(f.Out).entryList(QDir::Files, QDir::Name))
      if (f.OutWidth(name) == 640) written.append(f.Out + name);
    QStringList logged = f.LoggedPaths();
    logged.sort();
    QCOMPARE(logged, written);
  }

  // Abort after the first picture: the run ends before the next one, without a question.
  void AbortBetweenPictures() {
    Fixture f;
    OnDetailsLine(
        *f.Window, [](const QString& l) { return StartsWith(l, "File written sucessfully"); },
        [&] { QTest::mouseClick(f.Window->ProcessDialog().btnAbort(), Qt::LeftButton); });
    f.Process();
    QCOMPARE(f.Window->LastRunOutcome().How, BatchOutcome::End::Interrupted);
    QCOMPARE(f.Window->LastRunOutcome().Written, 1);
    QCOMPARE(f.Window->LastRunOutcome().NotProcessed, 3);
    QCOMPARE(QDir(f.Out).entryList(QDir::Files), QStringList{"Garden.jpg"});
    QVERIFY(f.Answers.Messages.isEmpty());
    QVERIFY(!f.Window->ProcessDialog().isVisible());
    QCOMPARE(OptionPagesOf(*f.Window)->currentIndex(), int(TfrmMain::kOutputPage));
    // The window says what was done.
    QCOMPARE(StatusLineOf(*f.Window)->text(),
             QStringLiteral("Stopped: 1 written, 3 not processed"));
    QCOMPARE(f.Window->windowTitle(), TfrmMain::kCaption);
  }

  // Hide: the dialog goes and stays away; the run goes on and its details are all written,
  // and the window's status line and title show its progress meanwhile.
  void HideKeepsTheDetailsComing() {
    Fixture f;
    bool hiddenAfterClick = false;
    QString status, title;
    OnDetailsLine(
        *f.Window, [](const QString& l) { return StartsWith(l, "Reading"); },
        [&] {
          QTest::mouseClick(f.Window->ProcessDialog().btnOK(), Qt::LeftButton);
          hiddenAfterClick = !f.Window->ProcessDialog().isVisible();
          OnDetailsLine(
              *f.Window, [](const QString& l) { return StartsWith(l, "File written"); },
              [&] {
                status = StatusLineOf(*f.Window)->text();
                title = f.Window->windowTitle();
              });
        });
    f.Process();
    QVERIFY(hiddenAfterClick);
    QVERIFY2(status.startsWith("Processing... ") && status.endsWith(" of 4 pictures)"),
             qPrintable(status));
    QVERIFY2(title.endsWith("% - " + TfrmMain::kCaption), qPrintable(title));
    // The run's end sets the dialog's bar back to 0; the line still counts what is finished.
    QCOMPARE(f.Answers.StatusAtMessage,
             QStringList{QStringLiteral("Processing... 100% (4 of 4 pictures)")});
    QCOMPARE(StatusLineOf(*f.Window)->text(), QStringLiteral("Done: 4 written"));
    QCOMPARE(f.Window->windowTitle(), TfrmMain::kCaption);
    QCOMPARE(f.Window->LastRunOutcome().Written, 4);
    QCOMPARE(f.Answers.ProgressShownAtMessage, QList<bool>{false});
    const QString details = f.Window->ProcessDialog().mDetails()->toPlainText();
    QCOMPARE(details.count(QStringLiteral("File written sucessfully ...")), 4);
    QVERIFY(details.endsWith(QString(49, QLatin1Char('-'))));
  }

  // A dialog opened from the window during a run holds the run until it closes: the progress
  // dialog, which stays on top, steps aside meanwhile and comes back afterwards.
  void ProgressStepsAsideForADialogThatHoldsTheRun() {
    Fixture f;
    bool progressOverEditor = true;
    bool backAfterwards = false;
    OnDetailsLine(
        *f.Window, [](const QString& l) { return StartsWith(l, "Reading"); },
        [&] {
          OnNextModal<TfrmImageEditor>([&](TfrmImageEditor* editor) {
            progressOverEditor = f.Window->ProcessDialog().isVisible();
            editor->close();
          });
          ActionOf(*f.Window, "ActEditPicture")->trigger();
          backAfterwards = f.Window->ProcessDialog().isVisible();
        });
    f.Process();
    QVERIFY(!progressOverEditor);
    QVERIFY(backAfterwards);
    QCOMPARE(f.Window->LastRunOutcome().Written, 4);
  }

  // Details opened in one run are open when the next run shows the dialog, over the lines of
  // the run before.
  void DetailsStayOpenFromRunToRun() {
    Fixture f;
    OnDetailsLine(
        *f.Window, [](const QString& l) { return StartsWith(l, "Reading"); },
        [&] { QTest::mouseClick(f.Window->ProcessDialog().btnDetails(), Qt::LeftButton); });
    f.Process();
    const QString out2 = f.Work.filePath(QStringLiteral("out2/"));
    QDir().mkpath(out2);
    f.SetOutputFolder(out2);
    int height = 0;
    QString caption, shownLines;
    OnDetailsLine(
        *f.Window, [](const QString& l) { return StartsWith(l, "Reading"); },
        [&] {
          height = f.Window->ProcessDialog().frameGeometry().height();
          caption = f.Window->ProcessDialog().btnDetails()->text();
          shownLines = f.Window->ProcessDialog().mDetails()->toPlainText();
        });
    f.Process();
    QCOMPARE(height, TfrmProcess::kExpandedHeight);
    QCOMPARE(caption, QStringLiteral("&Details <<"));
    QVERIFY(shownLines.contains("Writing " + f.Out + "YellowFlower.jpg ..."));
    QCOMPARE(f.Window->LastRunOutcome().Written, 4);
  }

  // The question after a complete run: Yes opens the destination folder with the system's
  // file browser, No does not; either way the list page comes into view.
  void CompletionQuestion_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("yes") << int(QMessageBox::Yes);
    QTest::newRow("no") << int(QMessageBox::No);
  }

  void CompletionQuestion() {
    QFETCH(int, answer);
    Fixture f;
    FolderOpener opener;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "Open");
    f.Answers.MessageButton = QMessageBox::StandardButton(answer);
    f.Process();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(f.Answers.Messages, QStringList{kRunFinishedQuestion});
    if (answer == QMessageBox::Yes)
      QCOMPARE(opener.Opened, QList<QUrl>{QUrl::fromLocalFile(f.Out)});
    else
      QVERIFY(opener.Opened.isEmpty());
    QCOMPARE(OptionPagesOf(*f.Window)->currentIndex(), int(TfrmMain::kListPage));
  }

  // A destination that does not exist: the window offers to create it, naming it. Declined:
  // the refusal naming it, the Output page, nothing run. Accepted: the folder is made and the
  // run goes on into it.
  void MissingDestinationIsOfferedToBeCreated() {
    Fixture f;
    const QString nowhere = f.Work.filePath(QStringLiteral("nowhere/deeper"));
    f.SetOutputFolder(nowhere);
    f.Answers.MessageButton = QMessageBox::Yes;
    f.Process();
    QTRY_COMPARE(f.Window->LastRunOutcome().How, BatchOutcome::End::Completed);
    QCOMPARE(f.Answers.Messages.first(), CreateOutputFolderQuestion(nowhere));
    QVERIFY(QFileInfo(nowhere).isDir());
    QCOMPARE(f.Window->LastRunOutcome().Written, 4);
  }

  void MissingDestinationRefusesTheStart() {
    Fixture f;
    const QString nowhere = f.Work.filePath(QStringLiteral("nowhere"));
    f.SetOutputFolder(nowhere);
    OptionPagesOf(*f.Window)->setCurrentIndex(TfrmMain::kOutputPage);
    ActionOf(*f.Window, "ActStart")->trigger();
    QCOMPARE(f.Answers.Messages,
             (QStringList{CreateOutputFolderQuestion(nowhere), NoOutputFolderMessage(nowhere)}));
    QVERIFY(!QFileInfo::exists(nowhere));
    QCOMPARE(f.Window->LastRunOutcome().How, BatchOutcome::End::Refused);
    QCOMPARE(OptionPagesOf(*f.Window)->currentIndex(), int(TfrmMain::kOutputPage));
    QCOMPARE(f.Window->focusWidget(), OutputPageOf(*f.Window)->edtOutputFolder());
    QVERIFY(!f.Window->ProcessDialog().isVisible());
    QVERIFY(f.Window->Log().Entries().empty());
  }

  // The destination is the folder the pictures were dropped from: each output is its own
  // source. The question says so; Replace All leaves it, and every source is asked about.
  void SourcePicturesAreAskedAbout() {
    Fixture f;
    f.SetOutputFolder(f.Src);
    const QByteArray before = ReadAll(f.Src + "Garden.jpg");
    f.Answers.Replies = {ModalAnswers::Click(&TfrmReplace::btnReplaceAll)};
    f.Process();
    QCOMPARE(f.Answers.Questions.size(), 4);
    for (const ModalAnswers::Question& q : f.Answers.Questions) {
      QVERIFY(q.SourceWarning);
      QCOMPARE(q.Existing, q.Source);
    }
    QCOMPARE(ReadAll(f.Src + "Garden.jpg"), before);
    QCOMPARE(f.Window->LastRunOutcome().Written, 0);
    QVERIFY(f.Window->ProcessDialog().mDetails()->toPlainText().contains(
        "Skipped: " + f.Src + "Garden.jpg is the source file itself"));
  }

  // During a run: Start brings the dialog back instead of a second run, the list commands are
  // off, a drop waits for the end of the run.
  void WhileARunIsInProgress() {
    Fixture f;
    QSignalSpy started(f.Window.get(), &TfrmMain::RunStarted);
    const QString late = f.Work.filePath(QStringLiteral("late.jpg"));
    QFile::copy(Example("Storm.jpg"), late);
    QList<bool> seen;
    OnDetailsLine(
        *f.Window, [](const QString& l) { return StartsWith(l, "Reading"); },
        [&] {
          TfrmProcess& dialog = f.Window->ProcessDialog();
          QTest::mouseClick(dialog.btnOK(), Qt::LeftButton);
          seen << dialog.isVisible();
          QTest::mouseClick(Named<QPushButton>(*f.Window, "btnProcess"), Qt::LeftButton);
          seen << dialog.isVisible() << f.Window->Running();
          seen << ActionOf(*f.Window, "ActOpenFiles")->isEnabled()
               << ActionOf(*f.Window, "ActSelectFolder")->isEnabled()
               << ActionOf(*f.Window, "ActRemoveAll")->isEnabled()
               << ActionOf(*f.Window, "ActRemoveSel")->isEnabled();
          f.Window->DropFiles({late});
          seen << (ListModelOf(*f.Window).Count() == 4);
        });
    QSignalSpy added(f.Window.get(), &TfrmMain::PicturesAdded);
    f.Process();
    QCOMPARE(seen, (QList<bool>{false, true, true, false, false, false, false, true}));
    QCOMPARE(started.count(), 1);
    QCOMPARE(f.Window->LastRunOutcome().Written, 4);
    // The dropped file joins the list once the run has ended.
    QVERIFY(added.count() > 0 || added.wait(10000));
    QCOMPARE(ListPaths(*f.Window).size(), 5);
    QVERIFY(ListPaths(*f.Window).contains(QDir::toNativeSeparators(late)));
  }

  // "Undo Last Run" (off while a run writes) asks first, then takes the run back: the two
  // files replaced by Replace All come back as they were, the two created ones go; a second
  // undo says there is nothing to do.
  void UndoLastRunTakesTheRunBack() {
    Fixture f;
    WriteSmall(f.Out + "LadyBird.jpg");
    WriteSmall(f.Out + "YellowFlower.jpg");
    const QByteArray ladyBird = ReadAll(f.Out + "LadyBird.jpg");
    const QByteArray yellowFlower = ReadAll(f.Out + "YellowFlower.jpg");
    f.Answers.Replies = {ModalAnswers::Click(&TfrmReplace::btnReplaceAll)};
    QList<bool> undoEnabled;
    OnDetailsLine(
        *f.Window, [](const QString& l) { return StartsWith(l, "Reading"); },
        [&] { undoEnabled << ActionOf(*f.Window, "ActUndoRun")->isEnabled(); });
    f.Process();
    QCOMPARE(undoEnabled, QList<bool>{false});
    QVERIFY(ActionOf(*f.Window, "ActUndoRun")->isEnabled());
    QCOMPARE(f.OutWidth("LadyBird.jpg"), 640);

    f.Answers.Messages.clear();
    f.Answers.MessageButton = QMessageBox::No;
    ActionOf(*f.Window, "ActUndoRun")->trigger();
    QCOMPARE(f.Answers.Messages.size(), 1);
    QVERIFY2(f.Answers.Messages[0].contains("Files it created: 2, to be removed.\nFiles it "
                                            "replaced: 2, to be put back from the Trash."),
             qPrintable(f.Answers.Messages[0]));
    QCOMPARE(f.OutWidth("LadyBird.jpg"), 640);

    f.Answers.MessageButton = QMessageBox::Yes;
    ActionOf(*f.Window, "ActUndoRun")->trigger();
    QCOMPARE(f.Answers.Messages.size(), 3);
    QVERIFY2(f.Answers.Messages[2].contains(": 2 removed, 2 restored, 0 kept, 0 missing."),
             qPrintable(f.Answers.Messages[2]));
    QCOMPARE(QDir(f.Out).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             QStringList({"LadyBird.jpg", "YellowFlower.jpg"}));
    QCOMPARE(ReadAll(f.Out + "LadyBird.jpg"), ladyBird);
    QCOMPARE(ReadAll(f.Out + "YellowFlower.jpg"), yellowFlower);

    // The status line says what undo did, no longer what the run did.
    QCOMPARE(StatusLineOf(*f.Window)->text(),
             QStringLiteral("Undone: 2 files removed, 2 restored"));

    ActionOf(*f.Window, "ActUndoRun")->trigger();
    QCOMPARE(f.Answers.Messages.size(), 4);
    // Nothing is wrong: the information icon, and both times in one form.
    static const QRegularExpression kAlready(
        "^Nothing to do: the last run \\(started \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\) was "
        "undone already \\(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\)\\.$");
    QVERIFY2(kAlready.match(f.Answers.Messages[3]).hasMatch(), qPrintable(f.Answers.Messages[3]));
    QCOMPARE(f.Answers.Icons[3], QMessageBox::Information);
  }

  // The last run's details lines can be read again once its dialog has closed.
  void LastRunDetailsStayReadable() {
    Fixture f;
    QAction* details = ActionOf(*f.Window, "ActLastRunDetails");
    QVERIFY(!details->isEnabled());
    f.Process();
    QVERIFY(!f.Window->ProcessDialog().isVisible());
    QVERIFY(details->isEnabled());
    details->trigger();
    QVERIFY(f.Window->ProcessDialog().isVisible());
    QVERIFY(f.Window->ProcessDialog().gbDetails()->isVisible());
    QVERIFY(f.Window->ProcessDialog().mDetails()->toPlainText().contains("Garden.jpg"));
  }

  // Undo gives the start number back while its field still holds the number the run left: the
  // next run names its pictures as the undone one did.
  void UndoGivesTheStartNumberBack() {
    Fixture f([](JobSettings& s) {
      s.SetOn(JobField::RenameChecked, true);
      s.SetText(JobField::RnMask, QStringLiteral("newname_####"));
      s.SetInt(JobField::StartNo, 1);
    });
    f.Process();
    QCOMPARE(f.Window->LastRunOutcome().Written, 4);
    QCOMPARE(f.Window->Settings().Int(JobField::StartNo), 5);
    f.Answers.MessageButton = QMessageBox::Yes;
    ActionOf(*f.Window, "ActUndoRun")->trigger();
    QCOMPARE(f.Window->Settings().Int(JobField::StartNo), 1);
    f.Answers.MessageButton = QMessageBox::No;
    f.Process();
    QVERIFY(QFileInfo::exists(f.Out + "newname_0001.jpg"));
    QVERIFY(!QFileInfo::exists(f.Out + "newname_0005.jpg"));
  }

  // A load still listing pictures: Start says so and runs nothing.
  void StartWhileLoadingWaitsForTheList() {
    Fixture f;
    QSignalSpy started(f.Window.get(), &TfrmMain::RunStarted);
    QSignalSpy added(f.Window.get(), &TfrmMain::PicturesAdded);
    f.Window->DropFiles({Example("Storm.jpg"), Example("Garden.jpg")});
    QVERIFY(f.Window->Loading());
    OptionPagesOf(*f.Window)->setCurrentIndex(TfrmMain::kOutputPage);
    ActionOf(*f.Window, "ActStart")->trigger();
    QCOMPARE(started.count(), 0);
    QCOMPARE(f.Answers.Messages.size(), 1);
    QVERIFY(f.Answers.Messages.first().contains(QStringLiteral("still being added")));
    QVERIFY(added.count() > 0 || added.wait(10000));
  }

  // Closing the window during a run: the run stops before its next picture, without a
  // question, and the window closes once it has ended, saving as at any close.
  void ClosingDuringARunEndsItFirst() {
    Fixture f;
    bool closedAtOnce = true;
    OnDetailsLine(
        *f.Window, [](const QString& l) { return StartsWith(l, "File written sucessfully"); },
        [&] { closedAtOnce = f.Window->close(); });
    f.Process();
    QVERIFY(!closedAtOnce);
    QCOMPARE(f.Window->LastRunOutcome().How, BatchOutcome::End::Interrupted);
    QCOMPARE(f.Window->LastRunOutcome().Written, 1);
    QVERIFY(f.Answers.Messages.isEmpty());
    QTRY_VERIFY(!f.Window->isVisible());
    QVERIFY(QFileInfo::exists(AppDirOf(*f.App) + "Setup.ini"));
  }

  // "View Logs" after a run shows its records; "Clean Logs" answered Yes empties them.
  void ViewLogsAfterARun() {
    Fixture f;
    f.Process();
    // The rows of the viewer "View Logs" opens, and the description of its last row.
    const auto viewLogs = [&f](QString* last) {
      int rows = -1;
      QTimer::singleShot(0, [&rows, last] {
        if (auto* view = qobject_cast<TfrmLogView*>(QApplication::activeModalWidget())) {
          rows = view->lvLog->rowCount();
          *last = rows > 0 ? view->lvLog->item(rows - 1, 2)->text() : QString();
          view->close();
        }
      });
      ActionOf(*f.Window, "ActViewLog")->trigger();
      return rows;
    };
    QString last;
    QCOMPARE(viewLogs(&last), 4);
    QCOMPARE(last, f.Out + "YellowFlower.jpg");
    f.Answers.MessageButton = QMessageBox::Yes;
    ActionOf(*f.Window, "ActCleanLog")->trigger();
    QCOMPARE(f.Answers.Messages.last(), QStringLiteral("Are you sure you want to clean logs?"));
    QCOMPARE(viewLogs(&last), 0);
  }

  // During and after a run the destination view goes on showing the highlighted row as the run
  // writes it, watermark included, under that row's caption: neither the picture the run has in
  // hand nor the one its replace question shows.
  void DestinationFollowsTheHighlightedRowThroughARun() {
    Fixture f([](JobSettings& s) {
      s.SetInt(JobField::WatermarkChecked, 1);
      s.SetText(JobField::WmText, QStringLiteral("Mark"));
    });
    WriteSmall(f.Out + "YellowFlower.jpg");  // the last picture is asked about
    TPreviewPane* previews = PreviewsOf(*f.Window);
    PictureListOf(*f.Window)->selectRow(1);  // LadyBird
    previews->tbPic->setCurrentIndex(TPreviewPane::kDestinationPage);
    QVERIFY(WaitForPreviews(*f.Window));
    const QImage shown = previews->DesEnView->Image();
    const QString caption = previews->plDestHint->text();
    QVERIFY(caption.startsWith("Dimensions(px): "));
    QList<QImage> during;
    QStringList captionsDuring;
    const auto look = [&] {
      during << previews->DesEnView->Image();
      captionsDuring << previews->plDestHint->text();
    };
    OnDetailsLine(
        *f.Window, [](const QString& l) { return StartsWith(l, "File written sucessfully"); },
        look);
    f.Answers.Replies = {[&](TfrmReplace& d) {
      look();
      d.btnSkip()->click();
    }};
    f.Process();
    QCOMPARE(f.Answers.Questions.size(), 1);
    QCOMPARE(f.Window->LastRunOutcome().Written, 3);
    QVERIFY(WaitForPreviews(*f.Window));
    QCOMPARE(during.size(), 2);
    for (int i = 0; i < during.size(); ++i) {
      QVERIFY2(during[i] == shown, qPrintable(QString::number(i)));
      QCOMPARE(captionsDuring[i], caption);
    }
    QVERIFY(previews->DesEnView->Image() == shown);
    QCOMPARE(previews->plDestHint->text(), caption);
    QCOMPARE(f.Window->CurrentPicturePath(), f.Paths[1]);
    // The view holds what the run wrote for that row, watermark and all.
    QVERIFY(ReadPicture(f.Out + "LadyBird.jpg").Image == shown);
  }

  // With extra sizes a picture is done when all its outputs are: the status line and the title
  // count pictures, never more than the list holds.
  void ProgressCountsPicturesWithExtraSizes() {
    Fixture f([](JobSettings& s) {
      s.SetInt(JobField::Extra1Checked, 1);
      s.SetText(JobField::Extra1Folder, QStringLiteral("thumbs"));
      s.SetInt(JobField::Extra2Checked, 1);
      s.SetText(JobField::Extra2Folder, QStringLiteral("web"));
    });
    QPlainTextEdit* box = f.Window->ProcessDialog().mDetails();
    QStringList statuses, titles;
    QString atSecondPicture, titleAtSecondPicture;
    const QMetaObject::Connection watch = connect(box, &QPlainTextEdit::textChanged, this, [&] {
      const QString text = box->toPlainText();
      const QString line = text.mid(text.lastIndexOf(QLatin1Char('\n')) + 1);
      statuses << StatusLineOf(*f.Window)->text();
      titles << f.Window->windowTitle();
      if (line == "Writing " + f.Out + "LadyBird.jpg ...") {
        atSecondPicture = statuses.last();
        titleAtSecondPicture = titles.last();
      }
    });
    f.Process();
    disconnect(watch);
    QCOMPARE(f.Window->LastRunOutcome().Written, 12);
    QCOMPARE(atSecondPicture, QStringLiteral("Processing... 25% (1 of 4 pictures)"));
    QCOMPARE(titleAtSecondPicture, "25% - " + TfrmMain::kCaption);
    const QRegularExpression progress(R"(^Processing\.\.\. (\d+)% \((\d+) of 4 pictures\)$)");
    for (const QString& status : statuses) {
      const QRegularExpressionMatch m = progress.match(status);
      if (!m.hasMatch()) continue;  // the total line before the first report
      QVERIFY2(m.captured(1).toInt() <= 100 && m.captured(2).toInt() <= 4, qPrintable(status));
    }
    QCOMPARE(f.Answers.StatusAtMessage,
             QStringList{QStringLiteral("Processing... 100% (4 of 4 pictures)")});
    QCOMPARE(StatusLineOf(*f.Window)->text(), QStringLiteral("Done: 12 written"));
  }

  // The question about a source picture says what Replace does to the original: with
  // replaced files kept in the Trash it goes there and "Undo Last Run" brings it back;
  // without, it is lost.
  void SourceQuestionSaysWhereTheOriginalGoes_data() {
    QTest::addColumn<bool>("trash");
    QTest::newRow("kept in the Trash") << true;
    QTest::newRow("not kept") << false;
  }
  void SourceQuestionSaysWhereTheOriginalGoes() {
    QFETCH(bool, trash);
    Fixture f([trash](JobSettings& s) { s.SetInt(JobField::TrashReplaced, trash ? 1 : 0); });
    f.SetOutputFolder(f.Src);
    const QByteArray original = ReadAll(f.Src + "Garden.jpg");
    f.Answers.Replies = {ModalAnswers::Click(&TfrmReplace::btnReplace)};
    f.Process();
    QCOMPARE(f.Answers.Questions.size(), 4);
    const ModalAnswers::Question& first = f.Answers.Questions.first();
    QCOMPARE(first.Existing, f.Src + "Garden.jpg");
    QVERIFY(first.SourceWarning);
    QCOMPARE(f.Window->LastRunOutcome().Written, 1);
    QVERIFY(ReadAll(f.Src + "Garden.jpg") != original);
    if (!trash) {
      QVERIFY2(first.Warning.contains("which is then lost") && !first.Warning.contains("Trash"),
               qPrintable(first.Warning));
      return;
    }
    QVERIFY2(first.Warning.contains("the Trash") && first.Warning.contains("Undo Last Run") &&
                 !first.Warning.contains("lost"),
             qPrintable(first.Warning));
    // And so it is: the run is undone, the original back.
    f.Answers.MessageButton = QMessageBox::Yes;
    ActionOf(*f.Window, "ActUndoRun")->trigger();
    QCOMPARE(ReadAll(f.Src + "Garden.jpg"), original);
  }

  // The run's own changes show in the controls: the counter advanced once per picture in its
  // field, and the first filter selected when none was.
  void RunChangesShowInTheControls() {
    Fixture f;
    JobSettings settings = f.Window->Settings();
    settings.SetInt(JobField::RenameChecked, 1);
    settings.SetText(JobField::RnMask, QStringLiteral("pic_###"));
    settings.SetInt(JobField::StartNo, 7);
    settings.SetInt(JobField::Filter, kNoChoice);
    f.Window->AssignSettings(settings);
    QCOMPARE(ResizePageOf(*f.Window)->cbFilter()->currentIndex(), -1);
    f.Process();
    QCOMPARE(RenamePageOf(*f.Window)->seStartNo()->value(), 11);
    QCOMPARE(ResizePageOf(*f.Window)->cbFilter()->currentIndex(), 0);
    QCOMPARE(QDir(f.Out).entryList(QDir::Files),
             QStringList({"pic_007.jpg", "pic_008.jpg", "pic_009.jpg", "pic_010.jpg"}));
  }

  // "Copy as Command Line" puts on the clipboard the quillomar-batch command that, run by bash,
  // writes the very files the window's run writes, byte for byte.
  void CopiedCommandWritesWhatTheWindowWrites() {
    Fixture f([](JobSettings& s) {
      s.SetInt(JobField::AspectRatio, 0);
      s.SetInt(JobField::RsType, ResizeType::FillAndCrop);
      s.SetInt(JobField::RsWidth, 300);
      s.SetInt(JobField::RsHeight, 200);
      s.SetInt(JobField::Filter, 5);
      s.SetInt(JobField::WatermarkChecked, 1);
      s.SetText(JobField::WmText, QStringLiteral("It's \"$HOME\" \u00A9 {$EY}"));
      s.SetInt(JobField::RenameChecked, 1);
      s.SetText(JobField::RnMask, QStringLiteral("shot {$YEAR}_##"));
      s.SetInt(JobField::StartNo, 4);
      s.SetInt(JobField::OutputFormat, OutputFormat::Png);
      s.SetInt(JobField::PNGComp, 3);
      s.SetInt(JobField::MetaRemove, MetaRemove::RemovePrivate);
      s.SetInt(JobField::Extra1Checked, 1);
      s.SetText(JobField::Extra1Folder, QStringLiteral("thumbs"));
    });
    ActionOf(*f.Window, "ActCopyCommandLine")->trigger();
    QString command = QGuiApplication::clipboard()->text();
    QVERIFY2(command.startsWith(QStringLiteral("quillomar-batch --defaults --output ")),
             qPrintable(command));
    QVERIFY2(command.contains(QStringLiteral("--resize '300x200^'")), qPrintable(command));
    f.Process();
    QCOMPARE(f.Window->LastRunOutcome().Written, 8);

    const QString again = f.Work.filePath(QStringLiteral("again"));
    QVERIFY(QDir().mkpath(again));
    const QString program = BinaryDir() + QStringLiteral("/src/app/quillomar-batch");
    command.replace(0, QStringLiteral("quillomar-batch").size(), BashWord(program));
    const ProcessResult run = RunProgram(
        QStringLiteral("bash"),
        {QStringLiteral("-c"), command + QStringLiteral(" --appdir %1 --output %2")
                                             .arg(BashWord(AppDirOf(*f.App)), BashWord(again))});
    QVERIFY2(run.ExitCode == 0, run.Err.constData());
    const auto files = [](const QString& folder) {
      QMap<QString, QByteArray> found;
      QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
      while (it.hasNext()) {
        const QString path = it.next();
        found.insert(QDir(folder).relativeFilePath(path), ReadAll(path));
      }
      return found;
    };
    const QMap<QString, QByteArray> written = files(f.Out);
    QCOMPARE(written.size(), 8);
    QCOMPARE(files(again).keys(), written.keys());
    QVERIFY2(files(again) == written, qPrintable(command));
  }
};

QTEST_MAIN(TestRunWindow)
#include "tst_RunWindow.moc"
