#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>

#include "AppTestSupport.h"
#include "app/window/PreviewPane.h"
#include "app/window/TaskPane.h"
#include "app/window/pages/FontDlg.h"
#include "app/window/pages/OptionControls.h"
#include "app/window/pages/OutputPage.h"
#include "app/window/pages/RenamePage.h"
#include "app/window/pages/ResizePage.h"
#include "app/window/pages/WatermarkPage.h"
#include "processing/work/OutputNaming.h"
#include "settings/JobChoices.h"
#include "settings/SettingsFiles.h"
#include "transforms/RenameTemplate.h"
#include "util/ColorValue.h"
#include "util/ui/PathEdit.h"
#include "util/ui/SpinEdit.h"
#include "watermark/TextWatermark.h"
#include "watermark/ui/ColorSwatch.h"

// The four option pages: their controls bound to the job's fields, the change handlers, the
// width/height coupling and the size presets, the macro menus, and the dialogs they open.
// Changes a control's value as a user would: another list item, a click, one step more, a
// typed character.
static void ChangeControl(QWidget* widget) {
  if (auto* list = qobject_cast<QComboBox*>(widget))
    list->setCurrentIndex(list->currentIndex() == 1 ? 0 : 1);
  else if (auto* box = qobject_cast<QCheckBox*>(widget))
    box->click();
  else if (auto* spin = qobject_cast<QSpinBox*>(widget))
    spin->setValue(spin->value() + 1);
  else if (auto* edit = qobject_cast<QLineEdit*>(widget))
    edit->setText(edit->text() + "x");
}

class TestOptionPages : public QObject {
  Q_OBJECT

 private:
  // Types text into a spin edit over its whole text, key by key as a user would.
  static void TypeInto(QAbstractSpinBox* spin, const QString& text) {
    spin->setFocus();
    spin->selectAll();
    QTest::keyClick(spin, Qt::Key_Backspace);
    QTest::keyClicks(spin, text);
  }

  // A named settings file of the given key lines; Setup.ini makes it the current one.
  static void MakeCurrent(const QString& app, const QString& name, const QByteArray& lines) {
    QVERIFY(WriteFile(app + "Data/" + name + ".set", "[Setup]\r\n" + lines));
    QVERIFY(WriteFile(app + "Setup.ini", "[Setup]\r\nSelSettings=" + name.toUtf8() + "\r\n"));
  }

  static void Choose(TfrmMain& w, const QString& name) {
    QComboBox* list = TaskPaneOf(w)->cbSettingsList;
    list->setCurrentIndex(list->findText(name));
    QVERIFY(list->currentIndex() >= 0);
    emit list->activated(list->currentIndex());
  }

  // Every key with a value other than its default, in settings-file order.
  static QByteArray EveryKeyChanged() {
    return "InitDir=/tmp/holiday pictures/\r\n"
           "WatermarkChecked=1\r\nAspectRatio=0\r\nFilter=3\r\nChangeDPI=1\r\nNewDPI=300\r\n"
           "JPEGQuality=18\r\nKeepDateTime=0\r\nRemoveExif=1\r\nKeepQuality=1\r\n"
           "OutputFormat=4\r\nPNGComp=3\r\nRenameChecked=1\r\nResizeChecked=0\r\nRsAlign=2\r\n"
           "RsMode=0\r\nRsType=1\r\nRsValign=1\r\nTIFFComp=6\r\n"
           "OutputFolder=/tmp/out folder/\r\nRnMask=a_{filename}_###\r\nWmType=1\r\n"
           "WmText=\xC2\xA9 2026 {$DN}\r\nWmImage=/tmp/logo.png\r\nRemoveBgChecked=1\r\n"
           "WmBgColor=65280\r\nWmPosit=0\r\nWmAngle=-360\r\nWmTrans=100\r\n"
           "RsHeight=600\r\nRsWidth=1000\r\nStartNo=77\r\n"
           "BmpColor=4\r\nGIFColor=8\r\nPCXColor=2\r\nTGAColor=1\r\nChangeCase=0\r\n"
           "FontName=DejaVu Serif\r\nFontColor=255\r\nFontSize=12\r\nFontCharSet=0\r\n"
           "FontStyle=6\r\nFontPitch=2\r\n"
           "WebPQuality=3\r\nWebPLossless=1\r\nAVIFQuality=17\r\nAVIFSpeed=2\r\n"
           "WmRelSize=12\r\nWmAutoColor=1\r\nFlattenColor=8421504\r\n"
           "MetaRemove=2\r\nMetaAuthor=Jane Doe\r\nMetaCopyright=\xC2\xA9 {$EY} Jane Doe\r\n"
           "TrashReplaced=0\r\n"
           "Extra1Checked=1\r\nExtra1Width=160\r\nExtra1Height=120\r\nExtra1Format=2\r\n"
           "Extra1Option=6\r\nExtra1Suffix=_t\r\nExtra1Folder=thumbs\r\n"
           "Extra2Checked=1\r\nExtra2Width=1024\r\nExtra2Height=768\r\nExtra2Format=7\r\n"
           "Extra2Option=10\r\nExtra2Suffix=_w\r\nExtra2Folder=web/big\r\n"
           "Extra3Checked=1\r\nExtra3Width=1200\r\nExtra3Height=900\r\nExtra3Format=3\r\n"
           "Extra3Option=5\r\nExtra3Suffix=_l\r\nExtra3Folder=large\r\n"
           "Extra4Checked=1\r\nExtra4Width=3000\r\nExtra4Height=2000\r\nExtra4Format=8\r\n"
           "Extra4Option=12\r\nExtra4Suffix=\r\nExtra4Folder=full\r\n"
           "RsFocus=0\r\nPadColor=536870911\r\nTrimBorders=12\r\nRsSharpen=40\r\n"
           "Extra1Fit=1\r\nExtra2Fit=2\r\nExtra3Fit=2\r\nExtra4Fit=1\r\n"
           "JXLQuality=4\r\nJXLLossless=1\r\nJXLEffort=0\r\nColorOutput=1\r\n"
           "MaxFileKB=150\r\nExtra1MaxKB=20\r\nExtra2MaxKB=300\r\nExtra3MaxKB=0\r\n"
           "Extra4MaxKB=999999\r\nMinQuality=55\r\n";
  }

 private slots:
  // Every field's control is on a page under its name, of its kind, with the field's items,
  // range and typed length.
  void ControlsFollowTheFieldTable() {
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    for (const FieldInfo& f : JobFields()) {
      const char* name = ControlNameOf(f.Id);
      if (f.Id == JobField::InitDir) {
        QVERIFY(!name);
        continue;
      }
      // One control under the name on the pages (the font dialog among them), so that the
      // binding, which finds each field's control by its name, cannot take another.
      const QList<QObject*> found =
          OptionPagesOf(*w)->findChildren<QObject*>(QString::fromLatin1(name));
      QVERIFY2(found.size() == 1, f.Key);
      QObject* control = found.first();
      if (auto* list = qobject_cast<QComboBox*>(control)) {
        QStringList items;
        for (const char* item : f.Items) items << QString::fromUtf8(item);
        QStringList shown;
        for (int i = 0; i < list->count(); ++i) shown << list->itemText(i);
        QCOMPARE(shown, items);
        QVERIFY(!list->isEditable());
      } else if (auto* spin = qobject_cast<TSpinEdit*>(control)) {
        QCOMPARE(spin->minimum(), f.Min);
        QCOMPARE(spin->maximum(), f.Max);
        QCOMPARE(spin->MaxLength(), f.MaxLength);
      }
    }
    QCOMPARE(ResizePageOf(*w)->cbFilter()->maxVisibleItems(), 12);
  }

  // The coupling keeps 4:3 while "Maintain the aspect ratio" is on; typed key by key.
  void CouplingFollowsTheTypedField_data() {
    QTest::addColumn<bool>("typeWidth");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("aspect");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("width 6: 4.5 rounds to even") << true << "6" << true << 6 << 4;
    QTest::newRow("width 10") << true << "10" << true << 10 << 8;
    QTest::newRow("width 2") << true << "2" << true << 2 << 2;
    QTest::newRow("height 3") << false << "3" << true << 4 << 3;
    QTest::newRow("width 9999") << true << "9999" << true << 9999 << 7499;
    QTest::newRow("height 9999 caps the width") << false << "9999" << true << 9999 << 9999;
    QTest::newRow("coupling off") << true << "6" << false << 6 << 480;
  }
  void CouplingFollowsTheTypedField() {
    QFETCH(bool, typeWidth);
    QFETCH(QString, typed);
    QFETCH(bool, aspect);
    QFETCH(int, width);
    QFETCH(int, height);
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    QVERIFY(!w->ChangeLock().Held());
    TResizePage* page = ResizePageOf(*w);
    page->cbAspectRatio()->setChecked(aspect);
    QSignalSpy delayed(w.get(), &TfrmMain::PreviewDelayRestarted);
    TypeInto(typeWidth ? page->seRsWidth() : page->seRsHeight(), typed);
    QCOMPARE(page->seRsWidth()->value(), width);
    QCOMPARE(page->seRsHeight()->value(), height);
    QCOMPARE(w->Settings().Int(JobField::RsWidth), width);
    QCOMPARE(w->Settings().Int(JobField::RsHeight), height);
    QVERIFY(!w->ChangeLock().Held());
    QVERIFY(delayed.count() > 0);  // each key restarts the preview's delay
  }

  // A preset gives exactly its size whatever the coupling says, without the coupling's delay;
  // the destination preview is redrawn at once when it is shown.
  void PresetsAreExact_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("1") << 1 << "Avatar (100x75)" << 100 << 75;
    QTest::newRow("2") << 2 << "Thumbnail (160x120)" << 160 << 120;
    QTest::newRow("3") << 3 << "Website/Email (320x240)" << 320 << 240;
    QTest::newRow("4") << 4 << "Message Board (640x480)" << 640 << 480;
    QTest::newRow("5") << 5 << "15\" Screen (800x600)" << 800 << 600;
    QTest::newRow("6") << 6 << "17\" Screen (1024x768)" << 1024 << 768;
  }
  void PresetsAreExact() {
    QFETCH(int, item);
    QFETCH(QString, caption);
    QFETCH(int, width);
    QFETCH(int, height);
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    TResizePage* page = ResizePageOf(*w);
    QCOMPARE(page->btnPSize()->menu(), page->pMenuSize);
    page->cbAspectRatio()->setChecked(true);
    page->seRsWidth()->setValue(333);  // 333 x 250 by the coupling
    ActionOf(*w, "ActShowResize")->trigger();
    QSignalSpy delayed(w.get(), &TfrmMain::PreviewDelayRestarted);
    QSignalSpy redrawn(w.get(), &TfrmMain::DestinationPreviewShown);
    auto* action = page->pMenuSize->findChild<QAction*>(QStringLiteral("pMenuSize%1").arg(item));
    QVERIFY(action);
    QCOMPARE(action->text(), caption);
    action->trigger();
    QCOMPARE(page->seRsWidth()->value(), width);
    QCOMPARE(page->seRsHeight()->value(), height);
    QCOMPARE(delayed.count(), 0);
    QCOMPARE(redrawn.count(), 1);
    QVERIFY(!w->ChangeLock().Held());
  }

  // "RsHeight" is assigned before "RsWidth": at start-up the lock keeps both as stored; a
  // load from the list couples the height to the stored width.
  void LoadAtStartUpAndFromTheList() {
    const auto dir = MakeAppDir();
    const QString app = AppDirOf(*dir);
    MakeCurrent(app, "Square", "RsWidth=800\r\nRsHeight=800\r\nAspectRatio=1\r\n");
    const auto w = OpenWindow(app);
    QCOMPARE(ResizePageOf(*w)->seRsWidth()->value(), 800);
    QCOMPARE(ResizePageOf(*w)->seRsHeight()->value(), 800);
    Choose(*w, "Default(640x480)");
    QCOMPARE(ResizePageOf(*w)->seRsHeight()->value(), 480);
    Choose(*w, "Square");
    QCOMPARE(ResizePageOf(*w)->seRsWidth()->value(), 800);
    QCOMPARE(ResizePageOf(*w)->seRsHeight()->value(), 600);
  }

  // Stored values outside a spin edit's range show its nearer end; typing is limited to the
  // field's length and to numbers; an emptied field counts as its minimum.
  void SpinEditsKeepTheirRules() {
    const auto dir = MakeAppDir();
    const QString app = AppDirOf(*dir);
    MakeCurrent(
        app, "Edges",
        "AspectRatio=0\r\nRsWidth=0\r\nRsHeight=20000\r\nWmAngle=-500\r\nStartNo=99999\r\n");
    const auto w = OpenWindow(app);
    TResizePage* resize = ResizePageOf(*w);
    QCOMPARE(resize->seRsWidth()->value(), 2);
    QCOMPARE(resize->seRsHeight()->value(), 9999);
    QCOMPARE(WatermarkPageOf(*w)->seWmAngle()->text(), QStringLiteral("-360"));
    // Longer than the three characters one may type, yet read whole.
    QCOMPARE(w->Settings().Int(JobField::WmAngle), -360);
    QCOMPARE(w->Settings().Int(JobField::StartNo), 99999);

    TypeInto(resize->seRsWidth(), "123456");
    QCOMPARE(resize->seRsWidth()->text(), QStringLiteral("1234"));
    QCOMPARE(w->Settings().Int(JobField::RsWidth), 1234);
    QTest::keyClicks(resize->seRsWidth(), "ab");
    QCOMPARE(resize->seRsWidth()->text(), QStringLiteral("1234"));

    // Cleared: it reads as 2 at once, and shows 2 once the field is left.
    TypeInto(resize->seRsWidth(), "");
    QCOMPARE(resize->seRsWidth()->text(), QString());
    QCOMPARE(w->Settings().Int(JobField::RsWidth), 2);
    emit resize->seRsWidth()->editingFinished();
    QTest::keyClick(resize->seRsWidth(), Qt::Key_Tab);
    QCOMPARE(resize->seRsWidth()->text(), QStringLiteral("2"));

    // A number below the range reads as the minimum while it is typed.
    TypeInto(RenamePageOf(*w)->seStartNo(), "0");
    QCOMPARE(w->Settings().Int(JobField::StartNo), 1);
    TypeInto(WatermarkPageOf(*w)->seWmAngle(), "-45");
    QCOMPARE(w->Settings().Int(JobField::WmAngle), -45);
    TypeInto(WatermarkPageOf(*w)->seWmTrans(), "-5");  // no sign where the range has none
    QCOMPARE(WatermarkPageOf(*w)->seWmTrans()->text(), QStringLiteral("5"));
  }

  // A file with every key at another value than its default shows them in the controls
  // and is saved back line for line; the pages follow the loaded choices.
  void EveryKeyRoundTrips() {
    const auto dir = MakeAppDir();
    const QString app = AppDirOf(*dir);
    MakeCurrent(app, "All", EveryKeyChanged());
    {
      const auto w = OpenWindow(app);
      const JobSettings s = w->Settings();
      QCOMPARE(s.Int(JobField::JPEGQuality), 18);
      QCOMPARE(OptionPagesOf(*w)->findChild<QComboBox*>("cbJPEG_Quality")->currentText(),
               QStringLiteral("100"));
      QCOMPARE(s.Text(JobField::WmText), QStringLiteral("\u00A9 2026 {$DN}"));
      QCOMPARE(WatermarkPageOf(*w)->FontDlg->Font.Style, 6);
      QCOMPARE(WatermarkPageOf(*w)->shBgColor()->ColorValue(), 65280);
      QCOMPARE(OutputPageOf(*w)->shFlattenColor()->ColorValue(), 8421504);
      QCOMPARE(InitDirOf(*w), QStringLiteral("/tmp/holiday pictures/"));
      QCOMPARE(OptionPagesOf(*w)->findChild<QComboBox*>("cbAVIF_Speed")->currentText(),
               QStringLiteral("2"));
      // Lossless WebP and JPEG XL leave no quality to choose.
      QVERIFY(!OptionPagesOf(*w)->findChild<QComboBox*>("cbWebP_Quality")->isEnabled());
      QVERIFY(!OptionPagesOf(*w)->findChild<QComboBox*>("cbJXL_Quality")->isEnabled());
      QCOMPARE(OptionPagesOf(*w)->findChild<QComboBox*>("cbJXL_Effort")->currentText(),
               QStringLiteral("1"));
      QCOMPARE(OptionPagesOf(*w)->findChild<QComboBox*>("cbColorOutput")->currentText(),
               QStringLiteral("Convert to sRGB"));
      // The choices' pages: the GIF colours, the logo page without the angle, Cut's lists.
      QCOMPARE(OutputPageOf(*w)->pcQuality()->currentWidget()->objectName(),
               QStringLiteral("tsGIFColor"));
      QCOMPARE(WatermarkPageOf(*w)->pcWM()->currentWidget()->objectName(),
               QStringLiteral("tsWmImage"));
      QVERIFY(!WatermarkPageOf(*w)->seWmAngle()->isEnabled());
      QVERIFY(ResizePageOf(*w)->cbRsAlign()->isEnabled());
      QVERIFY(!ResizePageOf(*w)->cbFilter()->isEnabled());
      QVERIFY(ResizePageOf(*w)->seNewDPI()->isEnabled());
      QCOMPARE(OutputPageOf(*w)->cbMetaRemove()->currentText(), QStringLiteral("Remove all"));
      QCOMPARE(ResizePageOf(*w)->shPadColor()->ColorValue(), kColorNone);
      QCOMPARE(s.Int(JobField::Extra2Fit), 2);
      QVERIFY(w->close());
    }
    const QByteArray saved = ReadAll(app + "Data/All.set");
    QCOMPARE(saved, "[Setup]\r\n" + EveryKeyChanged() + "\r\n");
  }

  // "RemoveExif" and "MetaRemove" show as one list of three: the older switch on is "Remove
  // all" whatever the newer key says; choosing in the list sets both keys.
  // A text the run expands that holds a macro a shell ate ("{}", an unknown "{$") turns red and
  // says so in its tooltip; a known macro, or the text put right, gives the field back its own.
  void EatenMacrosAreMarked_data() {
    QTest::addColumn<QString>("field");
    QTest::newRow("watermark text") << "edtWmText";
    QTest::newRow("rename template") << "edtRnMask";
    QTest::newRow("author") << "edtMetaAuthor";
    QTest::newRow("copyright") << "edtMetaCopyright";
  }
  void EatenMacrosAreMarked() {
    QFETCH(QString, field);
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    auto* edit = Named<QLineEdit>(*w, field);
    const QString ownTip = edit->toolTip();
    const QColor ownText = edit->palette().color(QPalette::Text);
    edit->setText(QStringLiteral("\u00A9 {} Jane Doe"));
    QVERIFY2(edit->toolTip().startsWith(QStringLiteral("{} is no macro")),
             qPrintable(edit->toolTip()));
    QCOMPARE(edit->palette().color(QPalette::Text), QColor(Qt::red));
    edit->setText(QStringLiteral("x {$Q}"));
    QVERIFY(edit->toolTip().startsWith(QStringLiteral("{$Q} is no macro")));
    edit->setText(QStringLiteral("\u00A9 {$EY} {$CAMERA} Jane Doe"));
    QCOMPARE(edit->toolTip(), ownTip);
    QCOMPARE(edit->palette().color(QPalette::Text), ownText);
  }

  void MetadataChoiceIsOneList_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("shown");
    QTest::newRow("neither key") << QByteArray() << int(MetaRemove::KeepAll);
    QTest::newRow("private data") << QByteArray("RemoveExif=0\r\nMetaRemove=1\r\n")
                                  << int(MetaRemove::RemovePrivate);
    QTest::newRow("the older switch alone")
        << QByteArray("RemoveExif=1\r\n") << int(MetaRemove::RemoveAll);
    QTest::newRow("the older switch over keep all")
        << QByteArray("RemoveExif=1\r\nMetaRemove=0\r\n") << int(MetaRemove::RemoveAll);
    QTest::newRow("remove all without the switch")
        << QByteArray("RemoveExif=0\r\nMetaRemove=2\r\n") << int(MetaRemove::RemoveAll);
    QTest::newRow("outside the list: nothing selected")
        << QByteArray("MetaRemove=7\r\n") << int(kNoChoice);
  }
  void MetadataChoiceIsOneList() {
    QFETCH(QByteArray, stored);
    QFETCH(int, shown);
    const auto dir = MakeAppDir();
    const QString app = AppDirOf(*dir);
    MakeCurrent(app, "Meta", stored);
    const auto w = OpenWindow(app);
    QComboBox* list = OutputPageOf(*w)->cbMetaRemove();
    QCOMPARE(list->currentIndex(), shown);
    QVERIFY(!OutputPageOf(*w)->cbRemoveExif()->isVisible());
    JobSettings s = w->Settings();
    QCOMPARE(s.On(JobField::RemoveExif), shown == MetaRemove::RemoveAll);
    QCOMPARE(s.Int(JobField::MetaRemove), shown);
    for (int choice : {MetaRemove::RemoveAll, MetaRemove::RemovePrivate, MetaRemove::KeepAll,
                       MetaRemove::RemoveAll}) {
      list->setCurrentIndex(choice);
      s = w->Settings();
      QCOMPARE(s.Int(JobField::MetaRemove), choice);
      QCOMPARE(s.On(JobField::RemoveExif), choice == MetaRemove::RemoveAll);
    }
  }

  // Bad values load the defaults of their keys and the stored values of the others; a quality
  // outside its list selects nothing and is saved as -1.
  void BadValuesTakeTheirDefaults() {
    const auto dir = MakeAppDir();
    const QString app = AppDirOf(*dir);
    MakeCurrent(app, "Bad",
                "RsWidth=abc\r\nJPEGQuality=19\r\nWmTrans=1.5\r\nFontSize=x\r\nChangeDPI=yes\r\n"
                "StartNo=12\r\nRnMask=kept_##\r\nOutputFormat=2\r\n");
    const JobSettings defaults = JobSettings::Defaults(app);
    {
      const auto w = OpenWindow(app);
      const JobSettings s = w->Settings();
      QCOMPARE(s.Int(JobField::RsWidth), defaults.Int(JobField::RsWidth));
      QCOMPARE(s.Int(JobField::JPEGQuality), -1);
      QCOMPARE(OptionPagesOf(*w)->findChild<QComboBox*>("cbJPEG_Quality")->currentIndex(), -1);
      QCOMPARE(s.Int(JobField::WmTrans), 60);
      QCOMPARE(s.Int(JobField::FontSize), 28);
      QVERIFY(!s.On(JobField::ChangeDPI));
      QVERIFY(!ResizePageOf(*w)->seNewDPI()->isEnabled());
      QCOMPARE(s.Int(JobField::StartNo), 12);
      QCOMPARE(s.Text(JobField::RnMask), QStringLiteral("kept_##"));
      QCOMPARE(s.Int(JobField::OutputFormat), 2);
      QVERIFY(w->close());
    }
    const QByteArray saved = ReadAll(app + "Data/Bad.set");
    QVERIFY(saved.contains("\r\nJPEGQuality=-1\r\n"));
    QVERIFY(saved.contains("\r\nRsWidth=640\r\n"));
    QVERIFY(saved.contains("\r\nStartNo=12\r\n"));
  }

  // A load assigns choices without their reactions, yet the pages show what the loaded
  // choices select, and the destination preview shows the loaded job.
  void ChoicesLoadWithoutReactions() {
    const auto dir = MakeAppDir();
    const QString app = AppDirOf(*dir);
    QByteArray lines = ReadAll(app + "Data/Default(640x480).set");
    lines.replace("OutputFormat=0", "OutputFormat=2")
        .replace("WmType=0", "WmType=1")
        .replace("RsMode=1", "RsMode=0");
    QVERIFY(WriteFile(app + "Data/Choices.set", lines));
    const auto w = OpenWindow(app);
    ActionOf(*w, "ActShowOutput")->trigger();
    QSignalSpy redrawn(w.get(), &TfrmMain::DestinationPreviewShown);
    QSignalSpy updated(ActionOf(*w, "ActUpdateDesEnView"), &QAction::triggered);
    Choose(*w, "Choices");
    // No list reacts, but the destination shows the new job: redrawn once, for the whole load.
    QCOMPARE(redrawn.count(), 1);
    QCOMPARE(updated.count(), 0);
    QVERIFY(!PreviewTimerOf(*w)->isActive());
    QCOMPARE(OutputPageOf(*w)->pcQuality()->currentWidget()->objectName(), QStringLiteral("tsPng"));
    QCOMPARE(WatermarkPageOf(*w)->pcWM()->currentWidget()->objectName(),
             QStringLiteral("tsWmImage"));
    QVERIFY(!ResizePageOf(*w)->cbRsType()->isEnabled());
  }

  // The lists and switches whose change alters the destination picture go through
  // "Update DesEnView"; the typed fields restart the preview's delay.
  void ChangesReachThePreview_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("delayed");
    for (const char* name :
         {"cbRsType",          "cbRsAlign",          "cbRsValign",      "cbFilter",
          "cbWmPosit",         "cmWmType",           "cbJPEG_Quality",  "cbBmpColor",
          "cbPNG_Compression", "cbTIFF_Compression", "cbGIFColor",      "cbPCXColor",
          "cbTGAColor",        "cbWebP_Quality",     "cbWebP_Lossless", "cbAVIF_Quality",
          "cbAVIF_Speed",      "cbRemoveBg",         "cbKeepQuality",   "cbChangeDPI",
          "feWmImage",         "cbWmAutoColor",      "cbRemoveExif",    "cbMetaRemove",
          "cbRsFocus",         "cbJXL_Quality",      "cbJXL_Lossless",  "cbJXL_Effort",
          "cbColorOutput"})
      QTest::newRow(name) << name << false;
    for (const char* name : {"edtWmText", "seWmAngle", "seWmTrans", "seWmRelSize", "seNewDPI",
                             "seRsHeight", "seRsWidth", "edtMetaAuthor", "edtMetaCopyright",
                             "seTrimBorders", "seRsSharpen", "seMaxFileKB", "seMinQuality"})
      QTest::newRow(name) << name << true;
  }
  void ChangesReachThePreview() {
    QFETCH(QString, control);
    QFETCH(bool, delayed);
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    QWidget* widget = OptionPagesOf(*w)->findChild<QWidget*>(control);
    QVERIFY(widget);
    QSignalSpy updated(ActionOf(*w, "ActUpdateDesEnView"), &QAction::triggered);
    QSignalSpy restarted(w.get(), &TfrmMain::PreviewDelayRestarted);
    ChangeControl(widget);
    QCOMPARE(updated.count(), delayed ? 0 : 1);
    QCOMPARE(restarted.count(), delayed ? 1 : 0);
  }

  // Options that do not change the destination picture leave the preview alone, even while
  // the destination page is shown.
  void OtherChangesLeaveThePreview_data() {
    QTest::addColumn<QString>("control");
    for (const char* name : {"cbAspectRatio", "cbKeepDateTime", "edtOutputFolder", "cbChangeCase",
                             "edtRnMask", "seStartNo", "cbRename", "cbTrashReplaced"})
      QTest::newRow(name) << name;
  }
  void OtherChangesLeaveThePreview() {
    QFETCH(QString, control);
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    PreviewsOf(*w)->tbPic->setCurrentIndex(TPreviewPane::kDestinationPage);
    QVERIFY(WaitForPreviews(*w));
    QWidget* widget = OptionPagesOf(*w)->findChild<QWidget*>(control);
    QVERIFY(widget);
    QSignalSpy updated(ActionOf(*w, "ActUpdateDesEnView"), &QAction::triggered);
    QSignalSpy restarted(w.get(), &TfrmMain::PreviewDelayRestarted);
    QSignalSpy shown(w.get(), &TfrmMain::DestinationPreviewShown);
    ChangeControl(widget);
    QCOMPARE(updated.count(), 0);
    QCOMPARE(restarted.count(), 0);
    QCOMPARE(shown.count(), 0);
  }

  // Mode, DPI switch and watermark type bring their controls into line.
  void PagesFollowTheirChoices() {
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    TResizePage* resize = ResizePageOf(*w);
    ActionOf(*w, "ActShowResize")->trigger();
    QSignalSpy redrawn(w.get(), &TfrmMain::DestinationPreviewShown);
    resize->cbRsMode()->setCurrentIndex(ResizeMode::Cut);
    QCOMPARE(redrawn.count(), 1);
    QVERIFY(resize->cbRsAlign()->isEnabled() && resize->cbRsValign()->isEnabled());
    QVERIFY(!resize->cbRsType()->isEnabled() && !resize->cbFilter()->isEnabled());
    resize->cbRsMode()->setCurrentIndex(ResizeMode::Fill);
    QVERIFY(!resize->cbRsAlign()->isEnabled() && !resize->cbRsValign()->isEnabled());
    QVERIFY(resize->cbRsType()->isEnabled() && resize->cbFilter()->isEnabled());

    QVERIFY(!resize->seNewDPI()->isEnabled());
    resize->cbChangeDPI()->click();
    QVERIFY(resize->seNewDPI()->isEnabled());
    QVERIFY(OptionPagesOf(*w)->findChild<QLabel*>("lbDPI")->isEnabled());

    TWatermarkPage* mark = WatermarkPageOf(*w);
    mark->cmWmType()->setCurrentIndex(WatermarkType::ImageLogo);
    QCOMPARE(mark->pcWM()->currentWidget()->objectName(), QStringLiteral("tsWmImage"));
    QVERIFY(!mark->seWmAngle()->isEnabled());
    mark->cmWmType()->setCurrentIndex(WatermarkType::Text);
    QCOMPARE(mark->pcWM()->currentWidget()->objectName(), QStringLiteral("tsWmText"));
    QVERIFY(mark->seWmAngle()->isEnabled());
  }

  // The Resize page enables what applies to the mode, the type and the focus: the alignments
  // for Cut, and for the two box types when their focus is the alignment; the focus for the
  // box types; the pad colour for fit and pad; the sharpening for Fill; the trim always.
  void ResizePageEnablesWhatApplies_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("focus");
    QTest::addColumn<QList<bool>>("enabled");  // align, focus, pad, sharpen, trim
    using L = QList<bool>;
    QTest::newRow("cut") << 0 << 4 << 0 << L{true, false, false, false, true};
    QTest::newRow("fit inside") << 1 << 3 << 0 << L{false, false, false, true, true};
    QTest::newRow("fill and crop, alignment") << 1 << 4 << 0 << L{true, true, false, true, true};
    QTest::newRow("fill and crop, automatic") << 1 << 4 << 1 << L{false, true, false, true, true};
    QTest::newRow("fit and pad, alignment") << 1 << 5 << 0 << L{true, true, true, true, true};
    QTest::newRow("fit and pad, automatic") << 1 << 5 << 1 << L{false, true, true, true, true};
    QTest::newRow("no type selected") << 1 << -1 << 0 << L{false, false, false, true, true};
  }
  void ResizePageEnablesWhatApplies() {
    QFETCH(int, mode);
    QFETCH(int, type);
    QFETCH(int, focus);
    QFETCH(QList<bool>, enabled);
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    TResizePage* page = ResizePageOf(*w);
    // Chosen as a user would, one list after the other (each reacts), and loaded.
    page->cbRsMode()->setCurrentIndex(mode);
    page->cbRsType()->setCurrentIndex(type);
    page->cbRsFocus()->setCurrentIndex(focus);
    for (int pass = 0; pass < 2; ++pass) {
      QCOMPARE(page->cbRsAlign()->isEnabled(), enabled[0]);
      QCOMPARE(page->cbRsValign()->isEnabled(), enabled[0]);
      QCOMPARE(page->cbRsFocus()->isEnabled(), enabled[1]);
      QCOMPARE(page->shPadColor()->isEnabled(), enabled[2]);
      QCOMPARE(page->seRsSharpen()->isEnabled(), enabled[3]);
      QCOMPARE(page->seTrimBorders()->isEnabled(), enabled[4]);
      const JobSettings chosen = w->Settings();
      ChangeOptions(*w, [](JobSettings& s) {
        s.SetInt(JobField::RsMode, 1);
        s.SetInt(JobField::RsType, 3);
      });
      w->AssignSettings(chosen);
    }
  }

  // A press on the pad colour's swatch drops its menu down: "Transparent" makes "PadColor" no
  // colour and the preview follows; "Colour..." opens the colour dialog, whose colour is then
  // the pad colour again.
  void PadColourOrTransparent() {
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    ChangeOptions(*w, [](JobSettings& s) {
      s.SetInt(JobField::RsType, ResizeType::FitAndPad);
      s.SetInt(JobField::PadColor, RgbToColor(0, 128, 0));
    });
    TResizePage* page = ResizePageOf(*w);
    ActionOf(*w, "ActShowResize")->trigger();
    QSignalSpy updated(ActionOf(*w, "ActUpdateDesEnView"), &QAction::triggered);
    QTest::mouseClick(page->shPadColor(), Qt::LeftButton);
    QVERIFY(page->pMenuPadColor->isVisible());
    auto* transparent = Named<QAction>(*page->pMenuPadColor, "pmnuPadTransparent");
    QVERIFY(!transparent->isChecked());
    transparent->trigger();
    page->pMenuPadColor->close();
    QCOMPARE(w->Settings().Int(JobField::PadColor), kColorNone);
    QCOMPARE(updated.count(), 1);
    QTest::mouseClick(page->shPadColor(), Qt::LeftButton);
    QVERIFY(transparent->isChecked());
    page->pMenuPadColor->close();
    OnNextModal<QColorDialog>([](QColorDialog* d) {
      d->setCurrentColor(QColor(255, 0, 0));
      d->accept();
    });
    Named<QAction>(*page->pMenuPadColor, "pmnuPadColour")->trigger();
    QCOMPARE(w->Settings().Int(JobField::PadColor), 255);
    QCOMPARE(updated.count(), 2);
  }

  // Each output format shows its own options page and redraws the destination even while the
  // source preview is shown.
  void FormatsShowTheirOptionsPage_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("list");
    const char* rows[][2] = {{"tsJpg", "cbJPEG_Quality"},    {"tsBMPColor", "cbBmpColor"},
                             {"tsPng", "cbPNG_Compression"}, {"tsTif", "cbTIFF_Compression"},
                             {"tsGIFColor", "cbGIFColor"},   {"tsPCXColor", "cbPCXColor"},
                             {"tsTGAColor", "cbTGAColor"},   {"tsWebP", "cbWebP_Quality"},
                             {"tsAvif", "cbAVIF_Quality"},   {"tsJxl", "cbJXL_Quality"}};
    for (int i = 0; i < int(std::size(rows)); ++i)
      QTest::newRow(rows[i][0]) << i << rows[i][0] << rows[i][1];
  }
  void FormatsShowTheirOptionsPage() {
    QFETCH(int, format);
    QFETCH(QString, page);
    QFETCH(QString, list);
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    TOutputPage* output = OutputPageOf(*w);
    QCOMPARE(output->cbOutputFormat()->count(), output->pcQuality()->count());
    output->cbOutputFormat()->setCurrentIndex(format == 0 ? 1 : 0);
    QSignalSpy redrawn(w.get(), &TfrmMain::DestinationPreviewShown);
    output->cbOutputFormat()->setCurrentIndex(format);
    QCOMPARE(redrawn.count(), 1);
    QCOMPARE(output->pcQuality()->currentWidget()->objectName(), page);
    QVERIFY(output->pcQuality()->currentWidget()->findChild<QComboBox*>(list));
  }

  // The new-name label follows the template and the start number; the macro menu appends at
  // the end of the template, and every macro it offers is one the renamer expands.
  void NewNameAndTemplateMacros() {
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    QVERIFY(AddAndWait(*w, [&] { w->DropFiles({Example("Storm.jpg")}); }));
    TRenamePage* page = RenamePageOf(*w);
    page->edtRnMask()->setText("web_{filename}_##");
    page->seStartNo()->setValue(7);
    QCOMPARE(page->plRnNewName()->text(), QStringLiteral("web_Storm_07.jpg"));

    page->edtRnMask()->setText("x");
    page->edtRnMask()->setCursorPosition(0);
    QStringList captions;
    for (QAction* item : page->pMenuRn->findChildren<QAction*>()) {
      const QString macro = item->data().toString();
      if (macro.isEmpty()) continue;  // the sub-menus
      captions << item->text();
      const QString before = page->edtRnMask()->text();
      item->trigger();
      QCOMPARE(page->edtRnMask()->text(), before + macro);
      QVERIFY2(!MakeNewName(macro, "a.jpg", 1, QDateTime::currentDateTime(),
                            PhotoNameMacros(macro, Example("Storm.jpg")))
                    .contains('{'),
               qPrintable(macro));
    }
    QCOMPARE(captions.size(), 19);
    QVERIFY(captions.contains("Original extention"));
    QVERIFY(captions.contains("Camera model"));
    const QString nameTemplate = page->edtRnMask()->text();
    QCOMPARE(page->plRnNewName()->text(),
             MakeNewName(nameTemplate, Example("Storm.jpg"), 7, QDateTime::currentDateTime(),
                         PhotoNameMacros(nameTemplate, Example("Storm.jpg"))));
    QStringList submenus;
    for (QAction* a : page->pMenuRn->actions())
      if (a->menu()) submenus << a->text();
    QCOMPARE(submenus, QStringList({"Date", "Time", "Photo taken"}));
  }

  void WatermarkTextMacros() {
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    TWatermarkPage* page = WatermarkPageOf(*w);
    QCOMPARE(page->btnPopRename()->menu(), page->pMenuWmTxt);
    QStringList items;
    for (QAction* a : page->pMenuWmTxt->actions())
      items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(items,
             QStringList({"The date today", "The time now", "FILENAME.EXT", "filename.ext", "-",
                          "EXIF DateTime", "EXIF Copyright", "EXIF Aperture", "EXIF Shutter Speed",
                          "-", "Date and time taken", "Year taken", "Month taken", "Day taken",
                          "Hour taken", "Minute taken", "Second taken", "Camera model", "Lens"}));
    page->edtWmText()->setText("Photo by");
    page->pMenuWmTxt->findChild<QAction*>("EXIFCopyright1")->trigger();
    QCOMPARE(page->edtWmText()->text(), QStringLiteral("Photo by{$EC}"));
    const WatermarkMacroValues values =
        WatermarkMacroValuesFor("/a/b.jpg", {}, QDateTime(QDate(2025, 12, 9), QTime(14, 5, 9)));
    for (QAction* a : page->pMenuWmTxt->actions()) {
      if (a->isSeparator()) continue;
      page->edtWmText()->clear();
      a->trigger();
      const QString macro = page->edtWmText()->text();
      QVERIFY2(macro.startsWith("{$") && ExpandWatermarkMacros(macro, values) != macro,
               qPrintable(a->text()));
    }
    // An item of another number gives the date.
    QAction stray("stray");
    stray.setData(42);
    page->edtWmText()->clear();
    page->pmnTodayClick(&stray);
    QCOMPARE(page->edtWmText()->text(), QStringLiteral("{$DN}"));
  }

  // The font dialog shows the watermark font; OK takes the choice and redraws at once, Cancel
  // keeps the font.
  void FontDialog() {
    WatermarkFont font;
    font.Style = 3;
    QFont shown = TFontDlg::DialogFont(font);
    QVERIFY(shown.bold() && shown.italic() && !shown.underline());
    font.Style = 0;
    shown = TFontDlg::DialogFont(font);
    QVERIFY(!shown.bold() && !shown.italic());
    // The face a name resolves to keeps the name; another face replaces it.
    QFont resolved(QFontInfo(QFont("Arial")).family());
    resolved.setPointSize(30);
    QCOMPARE(TFontDlg::ChosenFont(font, resolved).Name, QStringLiteral("Arial"));
    QCOMPARE(TFontDlg::ChosenFont(font, resolved).Size, 30);
    QFont other("DejaVu Serif");
    other.setUnderline(true);
    other.setStrikeOut(true);
    const WatermarkFont chosen = TFontDlg::ChosenFont(font, other);
    QCOMPARE(chosen.Name, QStringLiteral("DejaVu Serif"));
    QCOMPARE(chosen.Style, 12);
    QCOMPARE(chosen.CharSet, font.CharSet);

    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    TWatermarkPage* page = WatermarkPageOf(*w);
    QCOMPARE(page->btnWmFont()->toolTip(), QStringLiteral("Font Property"));
    QSignalSpy redrawn(w.get(), &TfrmMain::DestinationPreviewShown);
    bool offeredBold = false;
    OnNextModal<TFontDlg>([&offeredBold](TFontDlg* d) {
      QFont f = d->Chooser()->currentFont();
      offeredBold = f.bold();
      f.setPointSize(40);
      d->Chooser()->setCurrentFont(f);
      d->ColorBox()->SetColorValue(255);
      d->accept();
    });
    page->btnWmFont()->click();
    QVERIFY(offeredBold);
    QCOMPARE(w->Settings().Int(JobField::FontSize), 40);
    QCOMPARE(w->Settings().Int(JobField::FontStyle), 1);
    QCOMPARE(w->Settings().Int(JobField::FontColor), 255);
    QCOMPARE(w->Settings().Text(JobField::FontName), QStringLiteral("Arial"));
    QCOMPARE(redrawn.count(), 1);  // even with the source preview shown

    OnNextModal<TFontDlg>([](TFontDlg* d) {
      QFont f = d->Chooser()->currentFont();
      f.setPointSize(9);
      d->Chooser()->setCurrentFont(f);
      d->reject();
    });
    page->btnWmFont()->click();
    QCOMPARE(w->Settings().Int(JobField::FontSize), 40);
    QCOMPARE(redrawn.count(), 1);
    // Escape in the chooser's own fields cancels the whole dialog.
    OnNextModal<TFontDlg>([](TFontDlg* d) {
      QTest::keyClick(d->Chooser()->focusWidget() ? d->Chooser()->focusWidget() : d->Chooser(),
                      Qt::Key_Escape);
      if (d->isVisible()) d->reject();  // the check below fails rather than the test hangs
    });
    page->btnWmFont()->click();
    QVERIFY(!page->FontDlg->isVisible());
    QVERIFY(!page->FontDlg->Chooser()->isHidden());
    QCOMPARE(w->Settings().Int(JobField::FontSize), 40);
  }

  // A press on a colour swatch (the logo's background, the colour transparency becomes) opens
  // the colour dialog on its colour; OK keeps the new colour and refreshes the preview, Cancel
  // changes nothing.
  void ColourSwatches_data() {
    QTest::addColumn<QString>("swatch");
    QTest::addColumn<int>("field");
    QTest::newRow("logo background") << "shBgColor" << int(JobField::WmBgColor);
    QTest::newRow("transparency") << "shFlattenColor" << int(JobField::FlattenColor);
  }
  void ColourSwatches() {
    QFETCH(QString, swatch);
    QFETCH(int, field);
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    TWatermarkPage* page = WatermarkPageOf(*w);
    page->cmWmType()->setCurrentIndex(WatermarkType::ImageLogo);
    QCOMPARE(page->shBgColor()->toolTip(),
             QStringLiteral("Please selelct the background-color of image"));
    auto* control = w->findChild<TColorSwatch*>(swatch);
    QVERIFY(control);
    const JobField key = JobField(field);
    QSignalSpy updated(ActionOf(*w, "ActUpdateDesEnView"), &QAction::triggered);
    QColor offered;
    OnNextModal<QColorDialog>([&offered](QColorDialog* d) {
      offered = d->currentColor();
      d->setCurrentColor(QColor(255, 0, 0));
      d->accept();
    });
    QTest::mouseClick(control, Qt::RightButton);
    QCOMPARE(offered, QColor(Qt::white));
    QCOMPARE(w->Settings().Int(key), 255);  // red in the lowest byte
    QCOMPARE(updated.count(), 1);
    OnNextModal<QColorDialog>([](QColorDialog* d) {
      d->setCurrentColor(QColor(0, 0, 255));
      d->reject();
    });
    QTest::mouseClick(control, Qt::LeftButton);
    QCOMPARE(w->Settings().Int(key), 255);
    QCOMPARE(updated.count(), 1);
  }

  // The two path fields' browse buttons: a folder dialog for the destination, a picture dialog
  // for the logo.
  void PathFieldsBrowse() {
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    const QString target = dir->path() + "/out";
    QVERIFY(QDir().mkpath(target));
    QString title;
    OnNextModal<QFileDialog>([&](QFileDialog* d) {
      title = d->windowTitle();
      d->setDirectory(target);
      QMetaObject::invokeMethod(d, "accept");
      if (d->isVisible()) d->reject();  // the checks below fail rather than the test hangs
    });
    OutputPageOf(*w)->edtOutputFolder()->BrowseAction()->trigger();
    QCOMPARE(title, QStringLiteral("Select destination folder:"));
    QCOMPARE(w->Settings().Text(JobField::OutputFolder), QDir::toNativeSeparators(target + "/"));

    const QString logo = AppDirOf(*dir) + "Data/dontcopy.png";
    QStringList filters;
    OnNextModal<QFileDialog>([&](QFileDialog* d) {
      filters = d->nameFilters();
      // Typed as a whole path: the dialog's listing fills in the background.
      if (auto* name = d->findChild<QLineEdit*>("fileNameEdit")) name->setText(logo);
      QMetaObject::invokeMethod(d, "accept");
      if (d->isVisible()) d->reject();
    });
    WatermarkPageOf(*w)->feWmImage()->setText("/nowhere/logo.png");
    WatermarkPageOf(*w)->feWmImage()->BrowseAction()->trigger();
    QCOMPARE(filters.value(0), QStringLiteral("All files (*)"));
    QVERIFY(filters.size() > 2);
    QCOMPARE(w->Settings().Text(JobField::WmImage), QDir::toNativeSeparators(logo));
  }

  // Typing a logo's path: every keystroke reaches the field and nothing interrupts it; once
  // typing pauses (the page's timer, whose slot is driven here) the page says beside the field
  // what is wrong with the path, and refreshes the destination preview only for a path a run
  // could use. A path set by the program (a load, a browse) is checked at once.
  void LogoPathIsCheckedWhenTypingPauses() {
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    QVERIFY(AddAndWait(*w, [&] { w->DropFiles({Example("Storm.jpg")}); }));
    ChangeOptions(*w, [](JobSettings& s) {
      s.SetOn(JobField::WatermarkChecked, true);
      s.SetInt(JobField::WmType, WatermarkType::ImageLogo);
    });
    PreviewsOf(*w)->tbPic->setCurrentIndex(TPreviewPane::kDestinationPage);
    QVERIFY(WaitForPreviews(*w));
    TWatermarkPage* page = WatermarkPageOf(*w);
    QLineEdit* field = page->feWmImage();
    QTimer* timer = Named<QTimer>(*page, "TimerWmImage");
    const QString notes = dir->path() + "/notes.txt";
    QVERIFY(WriteFile(notes, "not a picture"));
    const QString logo = AppDirOf(*dir) + "Data/dontcopy.png";

    MessageWatch boxes;
    QSignalSpy shown(w.get(), &TfrmMain::DestinationPreviewShown);
    const auto typeAndPause = [&](const QString& path) {
      field->setFocus();
      field->selectAll();
      QTest::keyClick(field, Qt::Key_Backspace);
      QTest::keyClicks(field, path);
      QCoreApplication::processEvents();
      QCOMPARE(field->text(), path);  // no keystroke lost
      QVERIFY(timer->isActive());     // checked only after the pause
      timer->stop();
      page->TimerWmImageTimer();
    };
    const QString folderProblem =
        QStringLiteral("This is a folder, not a picture file; a run would fail every picture.");

    // Every prefix of a folder's path is a folder, or nothing: the first character is "/".
    typeAndPause(dir->path());
    QCOMPARE(page->lbWmImageCheck()->text(), folderProblem);
    QCOMPARE(shown.count(), 0);

    typeAndPause(notes);
    QCOMPARE(page->lbWmImageCheck()->text(),
             QStringLiteral("This file is not a picture that can be read; a run would fail "
                            "every picture."));
    QCOMPARE(shown.count(), 0);

    // No file: said, and the preview shows the pictures without a logo, as a run writes them.
    typeAndPause(dir->path() + "/nothing-here.png");
    QCOMPARE(page->lbWmImageCheck()->text(),
             QStringLiteral("There is no file at this path; the pictures get no logo."));
    QVERIFY(WaitForPreviews(*w));
    QCOMPARE(shown.count(), 1);

    typeAndPause(logo);
    QCOMPARE(page->lbWmImageCheck()->text(), QString());
    QVERIFY(WaitForPreviews(*w));
    QCOMPARE(shown.count(), 2);

    // Set by the program: checked at once, no timer.
    field->setText(dir->path());
    QVERIFY(!timer->isActive());
    QCOMPARE(page->lbWmImageCheck()->text(), folderProblem);
    QCOMPARE(shown.count(), 2);
    QCOMPARE(boxes.Texts(), QStringList());
  }

  // The named settings that come with the program load into the controls whole (the metadata
  // list shows "Remove all" for "RemoveExif=1", and so reads it).
  void ShippedSettingsLoadWhole() {
    const auto dir = MakeAppDir();
    const QString app = AppDirOf(*dir);
    const auto w = OpenWindow(app);
    const QStringList names = QDir(app + "Data").entryList({"*.set"});
    QVERIFY(names.size() >= 5);
    for (const QString& file : names) {
      const QString name = file.chopped(4);
      Choose(*w, name);
      QCOMPARE(w->SelectedSettings(), name);
      JobSettings loaded = LoadSettingsFile(app + "Data/" + file, app);
      if (loaded.On(JobField::RemoveExif))
        loaded.SetInt(JobField::MetaRemove, MetaRemove::RemoveAll);
      QCOMPARE(w->Settings(), loaded);
    }
  }
};

QTEST_MAIN(TestOptionPages)
#include "tst_OptionPages.moc"
