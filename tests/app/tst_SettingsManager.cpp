#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "AppTestSupport.h"
#include "app/window/TaskPane.h"
#include "app/window/pages/RenamePage.h"
#include "app/window/pages/ResizePage.h"
#include "settings/SettingsFiles.h"
#include "settings/ui/uSettingsManager.h"
#include "util/ui/ClickLabel.h"
#include "util/ui/SpinEdit.h"

// The named settings: the main window's list and the settings manager with its Load, Delete
// and Save, over a real window and its Data folder.
class TestSettingsManager : public QObject {
  Q_OBJECT

 private:
  // The named settings the program comes with: a save that is refused adds none.
  static qsizetype ShippedCount() {
    return QDir(SourceDir() + "/data/Data").entryList({"*.set"}).size();
  }
  // The manager as "Settings Manager" makes it, shown without its own event loop.
  static std::unique_ptr<TfrmSettings> OpenManager(TfrmMain& w) {
    auto manager = std::make_unique<TfrmSettings>(
        SettingsManagerHost{w.AppFolder(), [&w] { return w.SelectedSettings(); },
                            [&w](const QString& name) { w.LoadNamedSettings(name); },
                            [&w] { return w.Settings(); }},
        &w);
    manager->show();
    return manager;
  }

  static QStringList Entries(const QComboBox* list) {
    QStringList names;
    for (int i = 0; i < list->count(); ++i) names << list->itemText(i);
    names.sort();
    return names;
  }

  static void Select(QComboBox* list, const QString& name) {
    list->setCurrentIndex(list->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive));
  }

  // The main window's list, as a user chooses from it.
  static void Choose(TfrmMain& w, const QString& name) {
    QComboBox* list = TaskPaneOf(w)->cbSettingsList;
    Select(list, name);
    QVERIFY(list->currentIndex() >= 0);
    emit list->activated(list->currentIndex());
  }

  static int Width(const TfrmMain& w) { return w.Settings().Int(JobField::RsWidth); }

 private slots:
  void DialogLooks() {
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    const auto m = OpenManager(*w);
    QCOMPARE(m->windowTitle(), QStringLiteral("Settings Manager"));
    QCOMPARE(m->size(), QSize(430, 285));
    QCOMPARE(m->lbCurrentSet()->text(),
             QStringLiteral("The current settings is Default(640x480) ."));
    QCOMPARE(m->cbSettingsList()->currentText(), QStringLiteral("Default(640x480)"));
    QVERIFY(m->edtNewSettings()->text().isEmpty());
    QCOMPARE(m->btnLoad()->text(), QStringLiteral("&Load"));
    QCOMPARE(m->btnDelete()->text(), QStringLiteral("&Delete"));
    QCOMPARE(m->btnSave()->text(), QStringLiteral("&Save"));
    QCOMPARE(m->btnOK()->text(), QStringLiteral("&OK"));
  }

  // A name is listed as it is stored, its file name without the final ".set" (in any letter
  // case), and Load acts on that file: "my.settings" is "my.settings.set", ".set" twice keeps
  // the first, and a capitalised ".SET" is the same extension.
  void NamesAsStored_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("name");
    QTest::newRow("dot inside the name") << "my.settings.set"
                                         << "my.settings";
    QTest::newRow(".set twice") << "Twice.set.set"
                                << "Twice.set";
    QTest::newRow("capital extension") << "Loud.SET"
                                       << "Loud";
  }
  void NamesAsStored() {
    QFETCH(QString, file);
    QFETCH(QString, name);
    const auto dir = MakeAppDir();
    const QString app = AppDirOf(*dir);
    QVERIFY(WriteFile(app + "Data/" + file, "[Setup]\r\nRsWidth=200\r\n"));
    const auto w = OpenWindow(app);
    QVERIFY(Entries(TaskPaneOf(*w)->cbSettingsList).contains(name));
    const auto m = OpenManager(*w);
    QVERIFY(Entries(m->cbSettingsList()).contains(name));
    ResizePageOf(*w)->seRsWidth()->setValue(1000);
    Select(m->cbSettingsList(), name);
    AnswerNextMessageBox(QMessageBox::No);  // the changed width is dropped
    m->btnLoad()->click();
    QCOMPARE(w->SelectedSettings(), name);
    QCOMPARE(Width(*w), 200);
    QCOMPARE(m->lbCurrentSet()->text(), "The current settings is " + name + " .");
    QVERIFY(m->isVisible());  // the dialog stays open
    // Another made current, Delete removes that very file.
    Select(m->cbSettingsList(), "Default(640x480)");
    m->btnLoad()->click();
    Select(m->cbSettingsList(), name);
    AnswerNextMessageBox(QMessageBox::Yes);
    m->btnDelete()->click();
    QVERIFY(!QFileInfo::exists(app + "Data/" + file));
    QVERIFY(!Entries(m->cbSettingsList()).contains(name));
  }

  // Both lists show the names by name, numbers by their value, letter case aside.
  void ListedByName() {
    const auto dir = MakeAppDir();
    const QString app = AppDirOf(*dir);
    for (const char* name : {"b10", "A", "b9"})
      QVERIFY(WriteFile(app + "Data/" + name + ".set", "[Setup]\r\n"));
    const auto w = OpenWindow(app);
    const auto m = OpenManager(*w);
    for (const QComboBox* list : {TaskPaneOf(*w)->cbSettingsList, m->cbSettingsList()}) {
      QStringList shown;
      for (int i = 0; i < list->count(); ++i) shown << list->itemText(i);
      QVERIFY2(shown.indexOf("A") < shown.indexOf("b9") &&
                   shown.indexOf("b9") < shown.indexOf("b10") &&
                   shown.indexOf("b10") < shown.indexOf("Default(640x480)") &&
                   shown.indexOf("Default(640x480)") < shown.indexOf("E-mail(1024x768)") &&
                   shown.indexOf("E-mail(1024x768)") < shown.indexOf("PNG copy(lossless)"),
               qPrintable(shown.join(", ")));
    }
  }

  void LoadMakesTheEntryCurrent() {
    const auto dir = MakeAppDir();
    const QString app = AppDirOf(*dir);
    const auto w = OpenWindow(app);
    const auto m = OpenManager(*w);
    Select(m->cbSettingsList(), "PNG copy(lossless)");
    m->btnLoad()->click();
    QCOMPARE(w->SelectedSettings(), QStringLiteral("PNG copy(lossless)"));
    QCOMPARE(w->Settings().Int(JobField::OutputFormat), 2);
    QCOMPARE(m->lbCurrentSet()->text(),
             QStringLiteral("The current settings is PNG copy(lossless) ."));
    // Nothing selected: nothing happens.
    m->cbSettingsList()->setCurrentIndex(-1);
    m->btnLoad()->click();
    QCOMPARE(w->SelectedSettings(), QStringLiteral("PNG copy(lossless)"));
  }

  // The current named settings cannot be deleted (the program would write it again when it
  // ends): Delete says why and asks nothing. Another one is deleted after the question, for
  // good: the program never writes it again.
  void DeleteRefusesTheCurrentOne() {
    const auto dir = MakeAppDir();
    const QString app = AppDirOf(*dir);
    const QString current = app + "Data/Default(640x480).set";
    const QString other = app + "Data/E-mail(1024x768).set";
    {
      const auto w = OpenWindow(app);
      const auto m = OpenManager(*w);
      QString said;
      OnNextModal<QMessageBox>([&said](QMessageBox* box) {
        said = box->text();
        box->reject();
      });
      m->btnDelete()->click();
      QVERIFY2(said.contains("\"Default(640x480)\" is the current settings"), qPrintable(said));
      QVERIFY(QFileInfo::exists(current));
      QVERIFY(Entries(m->cbSettingsList()).contains("Default(640x480)"));

      Select(m->cbSettingsList(), "E-mail(1024x768)");
      AnswerNextMessageBox(QMessageBox::No);
      m->btnDelete()->click();
      QVERIFY(QFileInfo::exists(other));
      QString question;
      OnNextModal<QMessageBox>([&question](QMessageBox* box) {
        question = box->text();
        box->button(QMessageBox::Yes)->click();
      });
      m->btnDelete()->click();
      QCOMPARE(question, QStringLiteral("Are you sure you want to delete the selected settings."));
      QVERIFY(!QFileInfo::exists(other));
      QVERIFY(!Entries(m->cbSettingsList()).contains("E-mail(1024x768)"));
      QCOMPARE(m->cbSettingsList()->currentText(), QStringLiteral("Default(640x480)"));
      QCOMPARE(w->SelectedSettings(), QStringLiteral("Default(640x480)"));
      w->FillSettingsList();  // as when the manager closes
      QVERIFY(!Entries(TaskPaneOf(*w)->cbSettingsList).contains("E-mail(1024x768)"));
      ResizePageOf(*w)->seRsWidth()->setValue(320);
      QVERIFY(w->close());
    }
    QVERIFY(!QFileInfo::exists(other));
    QCOMPARE(LoadSettingsFile(current, app).Int(JobField::RsWidth), 320);
    QCOMPARE(ReadSetupIni(app).SelSettings, QStringLiteral("Default(640x480)"));
  }

  // A new name stores the window's options without making them current; the main window's
  // list then offers it.
  void SaveUnderANewName() {
    const auto dir = MakeAppDir();
    const QString app = AppDirOf(*dir);
    const auto w = OpenWindow(app);
    ResizePageOf(*w)->seRsWidth()->setValue(1200);
    RenamePageOf(*w)->cbRename()->setChecked(true);
    {
      const auto m = OpenManager(*w);
      m->btnSave()->click();  // no name: nothing
      QCOMPARE(QDir(app + "Data").entryList({"*.set"}).size(), ShippedCount());
      // Enter in the name field saves, and the dialog stays open.
      m->edtNewSettings()->setText("Mine");
      QTest::keyClick(m->edtNewSettings(), Qt::Key_Return);
      QVERIFY(m->isVisible());
      QCOMPARE(LoadSettingsFile(app + "Data/Mine.set", app), w->Settings());
      QVERIFY(Entries(m->cbSettingsList()).contains("Mine"));
      QCOMPARE(m->cbSettingsList()->currentText(), QStringLiteral("Default(640x480)"));
      QCOMPARE(m->lbCurrentSet()->text(),
               QStringLiteral("The current settings is Default(640x480) ."));
      QCOMPARE(m->edtNewSettings()->text(), QStringLiteral("Mine"));
      QCOMPARE(w->SelectedSettings(), QStringLiteral("Default(640x480)"));
    }
    w->FillSettingsList();
    AnswerNextMessageBox(QMessageBox::No);  // the changes are in "Mine" already
    Choose(*w, "Default(640x480)");
    QCOMPARE(Width(*w), 640);
    Choose(*w, "Mine");
    QCOMPARE(w->SelectedSettings(), QStringLiteral("Mine"));
    QCOMPARE(Width(*w), 1200);
  }

  // A name that differs from an existing one only in letter case asks first, and Yes replaces
  // that settings in its own file.
  void SaveOverAnExistingName() {
    const auto dir = MakeAppDir();
    const QString app = AppDirOf(*dir);
    const QString file = app + "Data/Default(640x480).set";
    const QByteArray before = ReadAll(file);
    const auto w = OpenWindow(app);
    ResizePageOf(*w)->seRsWidth()->setValue(1000);
    const auto m = OpenManager(*w);
    m->edtNewSettings()->setText("default(640X480)");
    QString question;
    OnNextModal<QMessageBox>([&question](QMessageBox* box) {
      question = box->text();
      box->button(QMessageBox::No)->click();
    });
    m->btnSave()->click();
    QVERIFY(question.contains("Default(640x480)"));
    QCOMPARE(ReadAll(file), before);
    AnswerNextMessageBox(QMessageBox::Yes);
    m->btnSave()->click();
    QCOMPARE(LoadSettingsFile(file, app).Int(JobField::RsWidth), 1000);
    QVERIFY(!QFileInfo::exists(app + "Data/default(640X480).set"));
    QCOMPARE(QDir(app + "Data").entryList({"*.set"}).size(), ShippedCount());
  }

  // Names that cannot be a file of the Data folder are refused with the reason.
  void SaveUnderABadName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    const QString separator = "A settings name cannot contain \"/\" or \"\\\".";
    const QString dots = "A settings name cannot be \".\" or \"..\".";
    QTest::newRow("folder separator") << "../Outside" << separator;
    QTest::newRow("backslash") << "a\\b" << separator;
    QTest::newRow("two dots") << ".." << dots;
    QTest::newRow("one dot") << "." << dots;
    QTest::newRow("too long") << QString(300, 'n') << QString();
  }
  void SaveUnderABadName() {
    QFETCH(QString, name);
    QFETCH(QString, reason);
    const auto dir = MakeAppDir();
    const QString app = AppDirOf(*dir);
    const auto w = OpenWindow(app);
    const auto m = OpenManager(*w);
    const QStringList before = Entries(m->cbSettingsList());
    m->edtNewSettings()->setText(name);
    QString error;
    OnNextModal<QMessageBox>([&error](QMessageBox* box) {
      error = box->text();
      box->button(QMessageBox::Ok)->click();
    });
    m->btnSave()->click();
    QVERIFY2(error.startsWith("Cannot") && error.endsWith(reason), qPrintable(error));
    QCOMPARE(Entries(m->cbSettingsList()), before);
    QVERIFY(!QFileInfo::exists(app + "Outside.set"));
    QCOMPARE(QDir(app + "Data").entryList({"*.set"}).size(), ShippedCount());
  }

  // However the manager closes, the main window's list is filled afresh and keeps its
  // selection on the current name.
  void ClosingRefillsTheMainList() {
    const auto dir = MakeAppDir();
    const QString app = AppDirOf(*dir);
    const auto w = OpenWindow(app);
    OnNextModal<TfrmSettings>([&app](TfrmSettings* m) {
      WriteFile(app + "Data/Added.set", "[Setup]\r\n");
      m->close();
    });
    ActionOf(*w, "actSettingsManager")->trigger();
    QVERIFY(Entries(TaskPaneOf(*w)->cbSettingsList).contains("Added"));
    QCOMPARE(TaskPaneOf(*w)->cbSettingsList->currentText(), QStringLiteral("Default(640x480)"));
    // The link label opens it too.
    bool opened = false;
    OnNextModal<TfrmSettings>([&opened](TfrmSettings* m) {
      opened = true;
      m->btnOK()->click();
    });
    QTest::mouseClick(TaskPaneOf(*w)->lbSettingM, Qt::LeftButton);
    QVERIFY(opened);
  }

  // Choosing another entry while the options differ from the stored ones asks first: Yes keeps
  // the changes in the named settings being left, No drops them, Cancel stays. Options as
  // loaded, or a start folder moved by a load of pictures, ask nothing.
  void ChangedOptionsAreAskedAbout_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("current");  // the current named settings afterwards
    QTest::addColumn<int>("stored");       // the width stored under "Default(640x480)"
    QTest::newRow("yes") << int(QMessageBox::Yes) << "E-mail(1024x768)" << 1000;
    QTest::newRow("no") << int(QMessageBox::No) << "E-mail(1024x768)" << 640;
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << "Default(640x480)" << 640;
  }
  void ChangedOptionsAreAskedAbout() {
    QFETCH(int, answer);
    QFETCH(QString, current);
    QFETCH(int, stored);
    const auto dir = MakeAppDir();
    const QString app = AppDirOf(*dir);
    const auto w = OpenWindow(app);
    QVERIFY(AddAndWait(*w, [&] { w->AddChosenFiles({Example("Storm.jpg")}); }));
    ResizePageOf(*w)->seRsWidth()->setValue(1000);
    QString asked;
    QTimer::singleShot(0, [&asked, answer] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        asked = box->text();
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::Yes));
        box->button(QMessageBox::StandardButton(answer))->click();
      }
    });
    Choose(*w, "E-mail(1024x768)");
    QVERIFY2(asked.contains("\"Default(640x480)\""), qPrintable(asked));
    QCOMPARE(w->SelectedSettings(), current);
    QCOMPARE(TaskPaneOf(*w)->cbSettingsList->currentText(), current);
    QCOMPARE(Width(*w), current == "Default(640x480)" ? 1000 : 1024);
    QCOMPARE(LoadSettingsFile(app + "Data/Default(640x480).set", app).Int(JobField::RsWidth),
             stored);
  }

  void UnchangedOptionsAskNothing() {
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    // A load of pictures moves the start folder of the dialogs, which is not a change.
    QVERIFY(AddAndWait(*w, [&] { w->AddChosenFiles({Example("Storm.jpg")}); }));
    QVERIFY(!w->OptionsChanged());
    // A question, should one come, is answered No and counted.
    const auto asked = std::make_shared<int>(0);
    const auto watch = [asked] {
      QTimer::singleShot(0, [asked] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
          ++*asked;
          box->button(QMessageBox::No)->click();
        }
      });
    };
    watch();
    Choose(*w, "E-mail(1024x768)");
    QCOMPARE(Width(*w), 1024);
    // Changed and changed back again.
    ResizePageOf(*w)->seRsWidth()->setValue(1000);
    QVERIFY(w->OptionsChanged());
    ResizePageOf(*w)->seRsWidth()->setValue(1024);
    QVERIFY(!w->OptionsChanged());
    watch();
    Choose(*w, "Default(640x480)");
    QCOMPARE(Width(*w), 640);
    QCOMPARE(*asked, 0);
  }
};

QTEST_MAIN(TestSettingsManager)
#include "tst_SettingsManager.moc"
