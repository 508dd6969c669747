#include <sys/stat.h>
#include <unistd.h>

#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>

#include "app/window/SingleInstance.h"

namespace {

// A user id that is not the test's.
constexpr uid_t kOtherUser = 4242;

// The name the guard's socket had in the shared temporary folder: the title and the user's
// name from the environment.
QString OldSocketName() {
  QString user = qEnvironmentVariable("USER");
  if (user.isEmpty()) user = QStringLiteral("user");
  return QStringLiteral("Quillomar-") + user;
}

// Whether anyone has connected to server (a connection waits in the system's queue until the
// server takes it, so this needs no waiting).
bool Reached(QLocalServer& server) {
  bool timedOut = false;
  return server.waitForNewConnection(0, &timedOut) || server.hasPendingConnections();
}

}  // namespace

// The window's single-instance guard lives in the user's private runtime folder: a socket that
// another user planted where the guard used to be, or in a folder that is not private, never
// receives the files a later start hands over.
class TestSingleInstance : public QObject {
  Q_OBJECT

 private slots:
  void PlantedSocketReceivesNothing_data() {
    QTest::addColumn<QString>("where");  // where the other user's socket waits
    QTest::newRow("the old name in the shared temporary folder") << "old name";
    QTest::newRow("a session folder of another user") << "foreign";
    QTest::newRow("a session folder open to everyone") << "0777";
    QTest::newRow("a session folder open to the group") << "0770";
  }
  void PlantedSocketReceivesNothing() {
    QFETCH(QString, where);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString temp = dir.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(temp));
    QString session = dir.filePath(QStringLiteral("session"));
    QVERIFY(::mkdir(QFile::encodeName(session).constData(), 0700) == 0);
    QLocalServer planted;
    if (where == QStringLiteral("old name")) {
      // A bare name lies in the temporary folder.
      const QByteArray tmpdir = qgetenv("TMPDIR");
      qputenv("TMPDIR", QFile::encodeName(temp));
      const bool listening = planted.listen(OldSocketName());
      qputenv("TMPDIR", tmpdir);
      QVERIFY2(listening, qPrintable(planted.errorString()));
      QCOMPARE(QFileInfo(planted.fullServerName()).path(), temp);
    } else {
      const QByteArray name = QFile::encodeName(session);
      if (where == QStringLiteral("foreign")) {
        if (::chown(name.constData(), kOtherUser, kOtherUser) != 0)
          QSKIP("giving a folder to another user needs root");
      } else {
        QVERIFY(::chmod(name.constData(), mode_t(where.toUInt(nullptr, 8))) == 0);
      }
      // The socket under the very name the guard would take in that folder.
      QVERIFY2(planted.listen(TSingleInstance::ServerName(QStringLiteral("Quillomar"),
                                                          RuntimeFolder{session, {}})),
               qPrintable(planted.errorString()));
    }

    const QString name = TSingleInstance::ServerName(QStringLiteral("Quillomar"),
                                                     PrivateRuntimeFolder(session, temp));
    QVERIFY(!name.isEmpty());
    QVERIFY(name != planted.fullServerName());
    TSingleInstance later(name);
    QVERIFY(!later.SendToRunning({QStringLiteral("/photos/a.jpg")}, 500));
    QVERIFY(!Reached(planted));

    // The guard itself works in its private folder: the first copy listens there, and a later
    // start's files reach it.
    TSingleInstance first(name);
    QVERIFY(first.Listen());
    QSignalSpy received(&first, &TSingleInstance::FilesReceived);
    bool taken = false;
    std::thread second([&] {
      TSingleInstance again(name);
      taken = again.SendToRunning({QStringLiteral("/photos/b.jpg")}, 10000);
    });
    QVERIFY(received.wait(10000));
    second.join();
    QVERIFY(taken);
    QCOMPARE(received.first().first().toStringList(), QStringList{"/photos/b.jpg"});
    QVERIFY(!Reached(planted));
  }

  // Without a private folder (the program's own name in the temporary folder taken by another
  // user, who waits there) the program runs without the guard rather than use that folder.
  void NoPrivateFolderNoGuard() {
    QTemporaryDir dir;
    const QString own = dir.path() + QStringLiteral("/runtime-") + QString::number(::geteuid());
    QVERIFY(::mkdir(QFile::encodeName(own).constData(), 0700) == 0);
    QLocalServer planted;
    QVERIFY(planted.listen(own + QStringLiteral("/Quillomar-") + QString::number(::geteuid())));
    if (::chown(QFile::encodeName(own).constData(), kOtherUser, kOtherUser) != 0)
      QSKIP("giving a folder to another user needs root");

    const RuntimeFolder folder = PrivateRuntimeFolder({}, dir.path());
    QVERIFY(folder.Path.isEmpty());
    QVERIFY2(folder.Problem.contains(QStringLiteral("belongs to another user")),
             qPrintable(folder.Problem));
    const QString name = TSingleInstance::ServerName(QStringLiteral("Quillomar"), folder);
    QVERIFY(name.isEmpty());
    TSingleInstance guard(name);
    QVERIFY(!guard.SendToRunning({QStringLiteral("/photos/a.jpg")}, 500));
    QVERIFY(!guard.Listen());
    QVERIFY(!Reached(planted));
  }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_SingleInstance.moc"
