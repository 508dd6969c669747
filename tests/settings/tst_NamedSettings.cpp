#include <QtTest>

#include "settings/NamedSettings.h"

// The names under which named settings files are listed.
class TestNamedSettings : public QObject {
  Q_OBJECT

 private slots:
  void Names_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "Web.set"
                           << "Web";
    QTest::newRow("twice") << "Web.set.set"
                           << "Web";
    QTest::newRow("capital extension") << "Web.SET"
                                       << "Web.SET";
    QTest::newRow("nothing before") << ".set"
                                    << ".set";
    QTest::newRow("one letter") << "a.set"
                                << "a";
    QTest::newRow("inside the name") << "my.settings.set"
                                     << "my";
  }
  void Names() {
    QFETCH(QString, file);
    QFETCH(QString, name);
    QCOMPARE(NamedSettingsName(file), name);
    QCOMPARE(NamedSettingsNames({"/data/Data/" + file}), QStringList{name});
  }
};

QTEST_MAIN(TestNamedSettings)
#include "tst_NamedSettings.moc"
