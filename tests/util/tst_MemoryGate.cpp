// The memory budget shared by work that holds pictures: what it gives, what it holds back, and
// that a taker held back goes on once memory is given back.
#include <QThread>
#include <QtTest>
#include <atomic>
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

  // A Share of 0 bytes (work whose header could not be read) never waits; a Share gives back
  // what it took when it ends.
  void SharesEndWithTheirScope() {
    MemoryGate gate(100);
    {
      const MemoryGate::Share first(gate, 80);
      const MemoryGate::Share none(gate, 0);
      QCOMPARE(gate.Taken(), 80);
      QVERIFY(!gate.TryTake(30));  // the queue counts the Shares
    }
    QCOMPARE(gate.Taken(), 0);
  }

  // A Share that does not fit waits on its thread until another Share is given back; it never
  // waits for the queue's shares (the run may be paused by the window that waits for it), which
  // still count against it.
  void ShareWaitsForOtherSharesOnly() {
    MemoryGate gate(100);
    gate.Force(90);  // a run's picture
    std::unique_ptr<QThread> beside(
        QThread::create([&gate] { const MemoryGate::Share share(gate, 50); }));
    beside->start();
    QVERIFY(beside->wait(QDeadlineTimer(30000)));
    QCOMPARE(gate.Taken(), 90);

    auto held = std::make_unique<MemoryGate::Share>(gate, 5);
    std::atomic<bool> taken = false;
    std::unique_ptr<QThread> waiting(QThread::create([&] {
      const MemoryGate::Share share(gate, 50);
      taken = true;
    }));
    waiting->start();
    QVERIFY(!waiting->wait(QDeadlineTimer(200)));  // held back by the first Share
    QVERIFY(!taken);
    held.reset();
    QVERIFY(waiting->wait(QDeadlineTimer(30000)));
    QVERIFY(taken);
    gate.Give(90);
    QCOMPARE(gate.Taken(), 0);
  }

  // The default budget: a quarter of the memory, never below 256 MB; the window's is that.
  void DefaultBudget() {
    QVERIFY(DefaultMemoryBudget() >= qint64(256) << 20);
    QCOMPARE(WindowMemory().Budget(), DefaultMemoryBudget());
  }
};

QTEST_GUILESS_MAIN(TestMemoryGate)
#include "tst_MemoryGate.moc"
