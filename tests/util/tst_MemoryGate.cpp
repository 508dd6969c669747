// The memory budget shared by work that holds pictures: what it gives, what it holds back, and
// that a taker held back goes on once memory is given back.
#include <QThread>
#include <QtTest>
#include <memory>

#include "util/MemoryGate.h"

class TestMemoryGate : public QObject {
  Q_OBJECT

 private slots:
  // A share fits beside those taken, or is the first; Force always takes; each Give makes room.
  void SharesWithinTheBudget() {
    MemoryGate gate(100);
    QVERIFY(gate.TryTake(250));  // alone: given whatever its size
    QVERIFY(!gate.TryTake(1));
    gate.Give(250);
    QCOMPARE(gate.Taken(), 0);
    QVERIFY(gate.TryTake(60));
    QVERIFY(gate.TryTake(40));
    QVERIFY(!gate.TryTake(1));
    gate.Force(500);
    QCOMPARE(gate.Taken(), 600);
    gate.Give(500);
    gate.Give(40);
    QVERIFY(!gate.TryTake(41));
    QVERIFY(gate.TryTake(40));
    gate.Give(40);
    gate.Give(60);
    QCOMPARE(gate.Taken(), 0);
  }

  // A share of 0 bytes (work whose header could not be read) never waits; a Share gives back
  // what it took when it ends.
  void SharesEndWithTheirScope() {
    MemoryGate gate(100);
    {
      const MemoryGate::Share first(gate, 80);
      const MemoryGate::Share none(gate, 0);
      QCOMPARE(gate.Taken(), 80);
    }
    QCOMPARE(gate.Taken(), 0);
  }

  // A taker that does not fit waits on its thread until a share is given back, then goes on.
  void TakeWaitsForRoom() {
    MemoryGate gate(100);
    gate.Force(90);
    std::unique_ptr<QThread> taker(QThread::create([&gate] { gate.Take(50); }));
    taker->start();
    gate.Give(90);
    QVERIFY(taker->wait(QDeadlineTimer(30000)));
    QCOMPARE(gate.Taken(), 50);
    gate.Give(50);
  }

  // The default budget: a quarter of the memory, never below 256 MB; the window's is that.
  void DefaultBudget() {
    QVERIFY(DefaultMemoryBudget() >= qint64(256) << 20);
    QCOMPARE(WindowMemory().Budget(), DefaultMemoryBudget());
  }
};

QTEST_GUILESS_MAIN(TestMemoryGate)
#include "tst_MemoryGate.moc"
