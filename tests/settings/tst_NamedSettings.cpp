#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "common/TestSupport.h"
#include "settings/NamedSettings.h"
#include "settings/SettingsFiles.h"

// The names under which named settings files are listed, and the file a name stands for.
class TestNamedSettings : public QObject {
  Q_OBJECT

 private slots:
  void Names_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "Web.set"
                           << "Web";
    QTest::newRow("twice") << "Web.set.set"
                           << "Web.set";
    QTest::newRow("capital extension") << "Web.SET"
                                       << "Web";
    QTest::newRow("one letter") << "a.set"
                                << "a";
    QTest::newRow("inside the name") << "my.settings.set"
                                     << "my.settings";
  }
  void Names() {
    QFETCH(QString, file);
    QFETCH(QString, name);
    QCOMPARE(NamedSettingsName(file), name);
    QCOMPARE(NamedSettingsNames({"/data/Data/" + file}), QStringList{name});
  }

  // A file with nothing before ".set" has no name to list or to load by.
  void NoNameIsNotListed() {
    QCOMPARE(NamedSettingsNames({"/d/Data/.set", "/d/Data/b.set"}), QStringList{"b"});
  }

  // A name stands for its file: the file of that name, else the one whose name differs only in
  // letter case (names are compared so), else a new file of that name.
  void PathOfAName() {
    QTemporaryDir dir;
    const QString app = dir.path() + '/';
    const QString data = app + "Data/";
    QVERIFY(QDir().mkpath(data));
    QVERIFY(WriteFile(data + "Loud.SET", "[Setup]\r\n"));
    QVERIFY(WriteFile(data + "my.settings.set", "[Setup]\r\n"));
    QVERIFY(WriteFile(data + "Web.set", "[Setup]\r\n"));
    QCOMPARE(NamedSettingsPath(app, "Loud"), data + "Loud.SET");
    QCOMPARE(NamedSettingsPath(app, "my.settings"), data + "my.settings.set");
    QCOMPARE(NamedSettingsPath(app, "web"), data + "Web.set");
    QCOMPARE(NamedSettingsPath(app, "New"), data + "New.set");
    // The same name in the same case is its own file, even beside another case of it.
    QVERIFY(WriteFile(data + "web.set", "[Setup]\r\n"));
    QCOMPARE(NamedSettingsPath(app, "web"), data + "web.set");
    QCOMPARE(NamedSettingsPath(app, "Web"), data + "Web.set");
  }
};

QTEST_MAIN(TestNamedSettings)
#include "tst_NamedSettings.moc"
