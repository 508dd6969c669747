// The extra sizes' table on the Output page, filled in as a person would, and the destination
// preview showing any of the outputs. Controls are reached by their object names.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>

#include "AppTestSupport.h"
#include "imaging/PictureIO.h"
#include "processing/work/OutputFormats.h"
#include "settings/JobChoices.h"
#include "util/ui/SpinEdit.h"

class TestExtraSizesTable : public QObject {
  Q_OBJECT

 private:
  template <typename T>
  static T* Control(QWidget& window, const QString& name) {
    T* control = window.findChild<T*>(name);
    if (!control) qFatal("no control %s", qPrintable(name));
    return control;
  }

  static void Type(QWidget* edit, const QString& text) {
    edit->setFocus();
    if (auto* spin = qobject_cast<QSpinBox*>(edit)) spin->selectAll();
    if (auto* line = qobject_cast<QLineEdit*>(edit)) line->selectAll();
    QTest::keyClicks(edit, text);
  }

  static void Choose(QComboBox* list, int index) {
    list->setCurrentIndex(index);
    emit list->activated(index);
  }

 private slots:
  // A row switched on and filled in becomes the settings of that extra size; the rows that are
  // off stay disabled; the option's meaning follows the format.
  void FillingInARow() {
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    Control<QTabWidget>(*w, "tcOutput")->setCurrentIndex(1);
    auto* on = Control<QCheckBox>(*w, "cbExtra2");
    auto* width = Control<TSpinEdit>(*w, "seExtra2Width");
    QVERIFY(!width->isEnabled());
    QVERIFY(!Control<QComboBox>(*w, "cbExtra2Fit")->isEnabled());
    QTest::mouseClick(on, Qt::LeftButton, {}, QPoint(5, on->height() / 2));
    QVERIFY(on->isChecked());
    QVERIFY(width->isEnabled());
    QVERIFY(!Control<TSpinEdit>(*w, "seExtra1Width")->isEnabled());
    Type(width, "300");
    Type(Control<TSpinEdit>(*w, "seExtra2Height"), "12345");  // at most four digits
    Choose(Control<QComboBox>(*w, "cbExtra2Fit"), ExtraFit::FitAndPad);
    Choose(Control<QComboBox>(*w, "cbExtra2Format"), OutputFormat::Png);
    Type(Control<TSpinEdit>(*w, "seExtra2Option"), "6");
    Type(Control<QLineEdit>(*w, "edtExtra2Suffix"), "_w");
    Type(Control<QLineEdit>(*w, "edtExtra2Folder"), "web");
    QCOMPARE(Control<QLabel>(*w, "lbExtra2Option")->text(), QStringLiteral("6"));

    const JobSettings s = w->Settings();
    QVERIFY(s.On(JobField::Extra2Checked));
    QCOMPARE(s.Int(JobField::Extra2Width), 300);
    QCOMPARE(s.Int(JobField::Extra2Height), 1234);
    QCOMPARE(s.Int(JobField::Extra2Format), int(OutputFormat::Png));
    QCOMPARE(s.Int(JobField::Extra2Option), 6);
    QCOMPARE(s.Text(JobField::Extra2Suffix), QStringLiteral("_w"));
    QCOMPARE(s.Text(JobField::Extra2Folder), QStringLiteral("web"));
    QCOMPARE(s.Int(JobField::Extra2Fit), int(ExtraFit::FitAndPad));
    QVERIFY(!s.On(JobField::Extra1Checked));

    // The meaning of the option follows the format: JPEG quality 80 is item 14; an option the
    // format's list does not have is ignored and says so.
    Choose(Control<QComboBox>(*w, "cbExtra2Format"), OutputFormat::Jpg);
    Type(Control<TSpinEdit>(*w, "seExtra2Option"), "14");
    QCOMPARE(Control<QLabel>(*w, "lbExtra2Option")->text(), QStringLiteral("80"));
    Choose(Control<QComboBox>(*w, "cbExtra2Format"), OutputFormat::Png);
    QCOMPARE(Control<QLabel>(*w, "lbExtra2Option")->text(), QStringLiteral("(ignored)"));
  }

  // The destination preview shows the output chosen under the table, as the run writes it; an
  // output switched off goes back to the main output.
  void PreviewShowsTheChosenOutput() {
    const auto dir = MakeAppDir();
    const QString app = AppDirOf(*dir);
    const auto w = OpenWindow(app);
    QVERIFY(AddAndWait(*w, [&] { w->DropFiles({Example("Garden.jpg")}); }));
    Control<QTabWidget>(*w, "tcOutput")->setCurrentIndex(1);
    Control<QCheckBox>(*w, "cbExtra3")->setChecked(true);
    Type(Control<TSpinEdit>(*w, "seExtra3Width"), "200");
    Type(Control<TSpinEdit>(*w, "seExtra3Height"), "200");
    Choose(Control<QComboBox>(*w, "cbExtra3Format"), OutputFormat::Png);
    auto* shown = Control<QComboBox>(*w, "cbPreviewOutput");
    QCOMPARE(shown->count(), 2);
    QCOMPARE(shown->itemText(1), QStringLiteral("Size 3 (200 x 200)"));

    Control<QTabBar>(*w, "tbPic")->setCurrentIndex(1);
    QVERIFY(WaitForPreviews(*w));
    QSignalSpy previewed(w.get(), &TfrmMain::DestinationPreviewShown);
    Choose(shown, 1);
    QVERIFY(previewed.count() > 0 || previewed.wait(20000));
    QVERIFY(WaitForPreviews(*w));
    const QString temp = TempPicturePath(app, OutputFormat::Png);
    QCOMPARE(ReadPicture(temp).Image.size(), QSize(200, 125));
    QVERIFY2(Control<QLabel>(*w, "plDestHint")->text().contains(QStringLiteral("200 x 125")),
             qPrintable(Control<QLabel>(*w, "plDestHint")->text()));

    // Filled and cropped instead: the box exactly, around the automatic focus.
    Choose(Control<QComboBox>(*w, "cbExtra3Fit"), ExtraFit::FillAndCrop);
    QVERIFY(WaitForPreviews(*w));
    QCOMPARE(ReadPicture(temp).Image.size(), QSize(200, 200));
    QVERIFY2(Control<QLabel>(*w, "plDestHint")
                 ->text()
                 .endsWith(QStringLiteral("; cropped around the automatic focus")),
             qPrintable(Control<QLabel>(*w, "plDestHint")->text()));

    Control<QCheckBox>(*w, "cbExtra3")->setChecked(false);
    QCOMPARE(shown->count(), 1);
    QCOMPARE(shown->currentText(), QStringLiteral("Main output"));
  }
};

QTEST_MAIN(TestExtraSizesTable)
#include "tst_ExtraSizesTable.moc"
