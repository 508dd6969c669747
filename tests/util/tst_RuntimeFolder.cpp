#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "util/RuntimeFolder.h"

namespace {

// A user id that is not the test's.
constexpr uid_t kOtherUser = 4242;

// Makes the entry at path as kind says: "none", "private" (a folder of the user with mode 0700),
// a mode such as "0777" (a folder of the user with that mode), "foreign" (a folder with mode
// 0700 that belongs to another user), "link" (a symbolic link to a private folder) or "file".
// An empty text when it is made, else why not.
QString MakeEntry(const QString& path, const QString& kind) {
  const QByteArray name = QFile::encodeName(path);
  if (kind == QStringLiteral("none")) return {};
  if (kind == QStringLiteral("file"))
    return QFile(path).open(QIODevice::WriteOnly) ? QString() : QStringLiteral("no file");
  if (kind == QStringLiteral("link")) {
    const QString target = path + QStringLiteral(".target");
    if (::mkdir(QFile::encodeName(target).constData(), 0700) != 0) return QStringLiteral("mkdir");
    return QFile::link(target, path) ? QString() : QStringLiteral("no link");
  }
  if (::mkdir(name.constData(), 0700) != 0) return QStringLiteral("mkdir");
  if (kind == QStringLiteral("foreign"))
    return ::chown(name.constData(), kOtherUser, kOtherUser) == 0
               ? QString()
               : QStringLiteral("giving a folder to another user needs root");
  const mode_t mode = kind == QStringLiteral("private") ? 0700 : mode_t(kind.toUInt(nullptr, 8));
  return ::chmod(name.constData(), mode) == 0 ? QString() : QStringLiteral("chmod");
}

}  // namespace

// The user's private runtime folder: the session's when it is the user's own and closed to
// others, else one the program makes in the temporary folder and checks the same way; never a
// folder that another user owns or can reach into.
class TestRuntimeFolder : public QObject {
  Q_OBJECT

 private slots:
  void TakesOnlyAPrivateFolder_data() {
    QTest::addColumn<QString>("xdg");       // the session's folder: an entry kind, or "unset"
    QTest::addColumn<QString>("fallback");  // what stands at TEMP/runtime-UID beforehand
    QTest::addColumn<QString>("taken");     // "xdg", "fallback" or "none"
    QTest::addColumn<QString>("problem");   // a part of the reason, when none is taken
    QTest::newRow("the session's private folder") << "private"
                                                  << "none"
                                                  << "xdg"
                                                  << "";
    for (const char* kind : {"0755", "0770", "0777", "0707", "foreign", "link", "file", "none"})
      QTest::addRow("session's folder %s: the program's own, made", kind) << kind << "none"
                                                                          << "fallback"
                                                                          << "";
    QTest::newRow("no session folder: the program's own, made") << "unset"
                                                                << "none"
                                                                << "fallback"
                                                                << "";
    QTest::newRow("no session folder: the program's own, kept") << "unset"
                                                                << "private"
                                                                << "fallback"
                                                                << "";
    QTest::newRow("the program's own taken by another user") << "unset"
                                                             << "foreign"
                                                             << "none"
                                                             << "belongs to another user";
    QTest::newRow("the program's own open to everyone") << "0777"
                                                        << "0777"
                                                        << "none"
                                                        << "has mode 0777";
    QTest::newRow("the program's own open to the group") << "unset"
                                                         << "0770"
                                                         << "none"
                                                         << "has mode 0770";
    QTest::newRow("the program's own a link") << "unset"
                                              << "link"
                                              << "none"
                                              << "symbolic link";
    QTest::newRow("the program's own a file") << "unset"
                                              << "file"
                                              << "none"
                                              << "is not a folder";
  }
  void TakesOnlyAPrivateFolder() {
    QFETCH(QString, xdg);
    QFETCH(QString, fallback);
    QFETCH(QString, taken);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString session = dir.filePath(QStringLiteral("session"));
    const QString temp = dir.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(temp));
    const QString own = temp + QStringLiteral("/runtime-") + QString::number(::geteuid());
    for (const auto& [path, kind] :
         {std::pair{session, xdg == QStringLiteral("unset") ? QStringLiteral("none") : xdg},
          std::pair{own, fallback}}) {
      const QString failed = MakeEntry(path, kind);
      if (!failed.isEmpty()) QSKIP(qPrintable(failed));
    }

    const RuntimeFolder folder =
        PrivateRuntimeFolder(xdg == QStringLiteral("unset") ? QString() : session, temp);
    const QString expected = taken == QStringLiteral("xdg")        ? session
                             : taken == QStringLiteral("fallback") ? own
                                                                   : QString();
    QCOMPARE(folder.Path, expected);
    if (expected.isEmpty()) {
      QVERIFY2(folder.Problem.contains(problem), qPrintable(folder.Problem));
    } else {
      QVERIFY2(folder.Problem.isEmpty(), qPrintable(folder.Problem));
      QCOMPARE(PrivateFolderProblem(folder.Path), QString());
      QCOMPARE(QFileInfo(folder.Path).permissions() & 0x7077,
               QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
  }

  // A temporary folder where nothing can be made: no folder, and the system's reason.
  void FolderThatCannotBeMade() {
    QTemporaryDir dir;
    const RuntimeFolder folder =
        PrivateRuntimeFolder({}, dir.filePath(QStringLiteral("missing/deeper")));
    QVERIFY(folder.Path.isEmpty());
    QVERIFY2(folder.Problem.contains(QStringLiteral("Cannot make the folder")) &&
                 folder.Problem.contains(QStringLiteral("No such file or directory")),
             qPrintable(folder.Problem));
  }
};

QTEST_GUILESS_MAIN(TestRuntimeFolder)
#include "tst_RuntimeFolder.moc"
