#include <QCryptographicHash>
#include <QtTest>

#include "util/Sha256.h"

namespace {

// Bytes that differ from position to position and from one length to the next.
QByteArray Bytes(int size, int seed) {
  QByteArray bytes(size, Qt::Uninitialized);
  quint32 x = quint32(seed) * 2654435761u + 1;
  for (int i = 0; i < size; ++i) {
    x = x * 1664525u + 1013904223u;
    bytes[i] = char(x >> 24);
  }
  return bytes;
}

QByteArray Standard(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

}  // namespace

// The digest is the standard SHA-256 for every length (the padding's three cases: room for
// the length in the last block, none, and an exact block) and however the bytes arrive.
class TestSha256 : public QObject {
  Q_OBJECT

 private slots:
  void KnownDigests() {
    QCOMPARE(Sha256::Hash(QByteArray()).toHex(),
             QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    QCOMPARE(Sha256::Hash("abc").toHex(),
             QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
  }

  void EveryLengthAroundTheBlocks() {
    for (int size = 0; size <= 300; ++size) {
      const QByteArray bytes = Bytes(size, size);
      QCOMPARE(Sha256::Hash(bytes), Standard(bytes));
    }
    const QByteArray large = Bytes(3 << 20, 7);
    QCOMPARE(Sha256::Hash(large), Standard(large));
  }

  void PiecesOfAnySize() {
    const QByteArray bytes = Bytes(5000, 11);
    for (const int piece : {1, 3, 63, 64, 65, 100, 4096}) {
      Sha256 hash;
      for (int at = 0; at < bytes.size(); at += piece)
        hash.Add(QByteArrayView(bytes.constData() + at, std::min(piece, int(bytes.size()) - at)));
      QCOMPARE(hash.Result(), Standard(bytes));
    }
  }
};

QTEST_GUILESS_MAIN(TestSha256)
#include "tst_Sha256.moc"
