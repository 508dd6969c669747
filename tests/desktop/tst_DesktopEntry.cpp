#include <QDir>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <QtTest>

#include "common/TestSupport.h"
#include "imaging/CodecRegistry.h"

namespace {

const QString kAppId = QStringLiteral("io.github.quillomar.Quillomar");

QString DataFile(const QString& name) { return SourceDir() + QStringLiteral("/data/") + name; }

// The keys of the desktop entry's [Desktop Entry] group.
QMap<QString, QString> DesktopKeys() {
  QMap<QString, QString> keys;
  const QString text = QString::fromUtf8(ReadAll(DataFile(kAppId + QStringLiteral(".desktop"))));
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq > 0 && !line.startsWith(QLatin1Char('#'))) keys[line.left(eq)] = line.mid(eq + 1);
  }
  return keys;
}

QSet<QString> DesktopMimeTypes() {
  QSet<QString> types;
  for (const QString& t : DesktopKeys().value(QStringLiteral("MimeType")).split(QLatin1Char(';')))
    if (!t.isEmpty()) types.insert(t);
  return types;
}

// The text of every element of the metainfo with the given name, in document order.
QStringList MetainfoTexts(const QString& element) {
  QStringList texts;
  QXmlStreamReader xml(ReadAll(DataFile(kAppId + QStringLiteral(".metainfo.xml"))));
  while (!xml.atEnd()) {
    if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == element)
      texts << xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
  }
  return texts;
}

}  // namespace

// The desktop entry and the AppStream metainfo: what a file manager and a software centre learn
// about the program from them has to match what the program does.
class TestDesktopEntry : public QObject {
  Q_OBJECT

 private slots:
  // Every extension the picture reader takes, by the picture type the system's MIME database
  // gives it: a file manager offers the program only for the types the entry lists. Other
  // types that share an extension (".vst", a TGA variant, is also a Visio template) are not
  // the program's to claim.
  void OffersEveryFormatTheReaderReads() {
    const QSet<QString> offered = DesktopMimeTypes();
    const QMimeDatabase db;
    QStringList missing;
    int known = 0;
    for (const Codec* codec : CodecRegistry::Instance().Codecs()) {
      for (const QString& ext : codec->Extensions()) {
        const QList<QMimeType> types = db.mimeTypesForFileName(QStringLiteral("x.") + ext);
        for (const QMimeType& type : types) {
          if (!type.name().startsWith(QStringLiteral("image/"))) continue;
          ++known;
          QStringList names = type.aliases();
          names << type.name();
          const bool listed = std::any_of(names.cbegin(), names.cend(),
                                          [&](const QString& n) { return offered.contains(n); });
          if (!listed) missing << QStringLiteral(".%1 (%2)").arg(ext, type.name());
        }
      }
    }
    // Without a MIME database (no shared-mime-info) nothing above was checked.
    QVERIFY2(known > 20, "the system's MIME database knows too few picture types");
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not in the desktop entry's MimeType: ") +
                                           missing.join(QStringLiteral(", "))));
  }

  // A software centre shows the metainfo's list; a file manager uses the entry's.
  void MetainfoListsTheEntrysTypes() {
    const QStringList listed = MetainfoTexts(QStringLiteral("mediatype"));
    const QSet<QString> metainfo(listed.cbegin(), listed.cend());
    const QSet<QString> desktop = DesktopMimeTypes();
    QStringList onlyDesktop = (desktop - metainfo).values();
    QStringList onlyMetainfo = (metainfo - desktop).values();
    onlyDesktop.sort();
    onlyMetainfo.sort();
    QVERIFY2(onlyDesktop.isEmpty(),
             qPrintable(QStringLiteral("only in the desktop entry: ") + onlyDesktop.join(' ')));
    QVERIFY2(onlyMetainfo.isEmpty(),
             qPrintable(QStringLiteral("only in the metainfo: ") + onlyMetainfo.join(' ')));
    QCOMPARE(listed.size(), metainfo.size());
  }

  // The component id names the desktop entry, the icon and the window's application id; the
  // metainfo provides both programs.
  void OneIdNamesEntryIconAndComponent() {
    QCOMPARE(MetainfoTexts(QStringLiteral("id")), QStringList{kAppId});
    QCOMPARE(MetainfoTexts(QStringLiteral("launchable")),
             QStringList{kAppId + QStringLiteral(".desktop")});
    QCOMPARE(MetainfoTexts(QStringLiteral("binary")),
             (QStringList{QStringLiteral("quillomar"), QStringLiteral("quillomar-batch")}));
    const QMap<QString, QString> keys = DesktopKeys();
    QCOMPARE(keys.value(QStringLiteral("Icon")), kAppId);
    QCOMPARE(keys.value(QStringLiteral("Exec")).section(QLatin1Char(' '), 0, 0),
             QStringLiteral("quillomar"));
    const QStringList sizes =
        QDir(DataFile(QStringLiteral("hicolor"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QVERIFY(sizes.contains(QStringLiteral("48x48")));
    for (const QString& size : sizes) {
      const QString icon = DataFile(QStringLiteral("hicolor/%1/apps/%2.png").arg(size, kAppId));
      const QImage image(icon);
      QVERIFY2(!image.isNull(), qPrintable(icon));
      QCOMPARE(QStringLiteral("%1x%2").arg(image.width()).arg(image.height()), size);
    }
  }
};

QTEST_GUILESS_MAIN(TestDesktopEntry)
#include "tst_DesktopEntry.moc"
