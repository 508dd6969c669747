#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include "AppTestSupport.h"
#include "processing/check/TargetCheck.h"
#include "processing/ui/uCheckTargets.h"

namespace {

QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

}  // namespace

// "Check Targets" in the main window: the engine's check of the window's list and options in
// a table, problems first; the CSV export; "Process" runs, "Close" does not.
class TestCheckTargetsWindow : public QObject {
  Q_OBJECT

  // The four example photos with out/ as the destination, renamed by a template with a
  // counter, and no resize, so that a run is quick.
  struct Fixture : ExamplePhotosWindow {
    Fixture()
        : ExamplePhotosWindow([](JobSettings& settings) {
            settings.SetOn(JobField::ResizeChecked, false);
            settings.SetOn(JobField::RenameChecked, true);
            settings.SetText(JobField::RnMask, QStringLiteral("{filename}_##"));
            settings.SetInt(JobField::StartNo, 5);
          }) {}

    TargetCheck EngineCheck() const {
      TargetCheckJob job;
      job.Paths = ListModelOf(*Window).Paths();
      job.SourceFolder = Window->SourceFolderPath();
      return CheckTargets(Window->Settings(), job);
    }
  };

 private slots:
  // Shift+F9 opens the table: the engine's rows, the problem first, the counts above; closing
  // it leaves the destination, the counter and the run alone.
  void TableShowsTheEnginesRowsProblemsFirst() {
    Fixture f;
    QVERIFY(WriteFile(f.Out + QStringLiteral("Storm_07.jpg"), "an earlier export"));
    const QStringList before = Entries(f.Out);
    const TargetCheck expected = f.EngineCheck();
    QCOMPARE(expected.Problems, 1);

    QList<TargetRow> shown;
    QString counts;
    OnNextModal<TfrmCheckTargets>([&](TfrmCheckTargets* d) {
      shown = d->ShownRows();
      counts = d->lbCounts->text();
      QCOMPARE(d->tvTargets->model()->rowCount(), 4);
      d->btnClose->click();
    });
    QSignalSpy started(f.Window.get(), &TfrmMain::RunStarted);
    QTest::keyClick(f.Window.get(), Qt::Key_F9, Qt::ShiftModifier);

    QCOMPARE(shown.size(), 4);
    QCOMPARE(shown[0].Status, TargetStatus::Exists);
    QCOMPARE(shown[0].Target, f.Out + QStringLiteral("Storm_07.jpg"));
    for (const TargetRow& row : shown) {
      const TargetRow& engine = expected.Rows[row.Index];
      QCOMPARE(row.Source, engine.Source);
      QCOMPARE(row.Target, engine.Target);
      QCOMPARE(row.Status, engine.Status);
      QCOMPARE(row.Detail, engine.Detail);
    }
    QVERIFY2(counts.startsWith(QStringLiteral("4 pictures: 3 new files, 1 exists.")),
             qPrintable(counts));
    QCOMPARE(started.count(), 0);
    QCOMPARE(Entries(f.Out), before);
    QCOMPARE(f.Window->Settings().Int(JobField::StartNo), 5);
  }

  // The header sorts; the CSV holds the rows in the order shown.
  void SortingAndCsvExport() {
    Fixture f;
    QVERIFY(WriteFile(f.Out + QStringLiteral("YellowFlower_08.jpg"), "an earlier export"));
    const QString csv = f.Work.filePath(QStringLiteral("targets.csv"));
    QList<int> problemsFirst, runOrder;
    QByteArray written, expected;
    OnNextModal<TfrmCheckTargets>([&](TfrmCheckTargets* d) {
      for (const TargetRow& row : d->ShownRows()) problemsFirst << row.Index;
      d->tvTargets->sortByColumn(TTargetCheckModel::Number, Qt::AscendingOrder);
      for (const TargetRow& row : d->ShownRows()) runOrder << row.Index;
      QVERIFY(d->SaveTo(csv));
      written = ReadAll(csv);
      expected = TargetCheckCsv(d->ShownRows());
      d->btnClose->click();
    });
    ActionOf(*f.Window, "ActCheckTargets")->trigger();
    QCOMPARE(problemsFirst, (QList<int>{3, 0, 1, 2}));
    QCOMPARE(runOrder, (QList<int>{0, 1, 2, 3}));
    QCOMPARE(written, expected);
    QVERIFY(written.startsWith("Picture,Source,Target,Status,Detail,Size\r\n1,"));
  }

  // "Process" runs the job at once, and the run writes the targets the table showed.
  void ProcessRunsIntoTheTargetsShown() {
    Fixture f;
    QList<TargetRow> shown;
    OnNextModal<TfrmCheckTargets>([&](TfrmCheckTargets* d) {
      shown = d->ShownRows();
      d->btnProcess->click();
    });
    // The completion question at the end of the run.
    OnNextModal<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
    QSignalSpy started(f.Window.get(), &TfrmMain::RunStarted);
    ActionOf(*f.Window, "ActCheckTargets")->trigger();
    QCOMPARE(started.count(), 1);
    QCOMPARE(f.Window->LastRunOutcome().Written, 4);
    QCOMPARE(shown.size(), 4);
    QStringList targets;
    for (const TargetRow& row : shown) targets << QFileInfo(row.Target).fileName();
    targets.sort();
    QCOMPARE(Entries(f.Out), targets);
    QCOMPARE(f.Window->Settings().Int(JobField::StartNo), 9);
  }
};

QTEST_MAIN(TestCheckTargetsWindow)
#include "tst_CheckTargetsWindow.moc"
