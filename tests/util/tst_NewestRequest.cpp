// Work for a window off its thread: the newest request wins; destroying the object never waits.
#include <QElapsedTimer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <memory>

#include "util/NewestRequest.h"

namespace {

// Work that waits until the test lets it go, then delivers its number into delivered.
// The work waits at most PatienceMs, so that a test of an object that wrongly waits for its
// work fails instead of hanging.
struct Gate {
  QSemaphore Open;
  int PatienceMs = 30000;
  std::atomic<int> Running{0};
  std::atomic<int> MostAtOnce{0};
  std::atomic<int> Started{0};
  std::atomic<int> Ended{0};
};

NewestRequest::Work GatedWork(Gate& gate, int number, QList<int>& delivered,
                              std::shared_ptr<int> held = nullptr) {
  return [&gate, number, &delivered, held]() -> NewestRequest::Delivery {
    const int now = ++gate.Running;
    gate.MostAtOnce = std::max(gate.MostAtOnce.load(), now);
    ++gate.Started;
    gate.Open.tryAcquire(1, gate.PatienceMs);
    --gate.Running;
    ++gate.Ended;
    // The result holds what the work was given, as a picture's result holds its pixels.
    return [number, &delivered, held] { delivered << number; };
  };
}

}  // namespace

class TestNewestRequest : public QObject {
  Q_OBJECT

 private slots:
  // Quick work is shown before Request returns, without a busy state; it ran on another
  // thread.
  void QuickWorkIsDeliveredAtOnce() {
    NewestRequest requests;
    QSignalSpy busy(&requests, &NewestRequest::BusyChanged);
    QThread* worker = nullptr;
    bool delivered = false;
    requests.Request(
        [&]() -> NewestRequest::Delivery {
          worker = QThread::currentThread();
          return [&] { delivered = true; };
        },
        5000);
    QVERIFY(delivered);
    QVERIFY(worker && worker != QThread::currentThread());
    QVERIFY(!requests.Busy());
    QCOMPARE(busy.count(), 0);
    // The notice of its end that follows delivers nothing more.
    delivered = false;
    QCoreApplication::processEvents();
    QVERIFY(!delivered);
  }

  // Requests made while one is in work: the one in work and all but the newest waiting are
  // dropped; only the newest is delivered, and never two run at once.
  void TheNewestRequestWins() {
    NewestRequest requests;
    Gate gate;
    QList<int> delivered;
    QSignalSpy busy(&requests, &NewestRequest::BusyChanged);
    requests.Request(GatedWork(gate, 1, delivered));
    QVERIFY(requests.Busy());
    QTRY_COMPARE(gate.Started.load(), 1);
    requests.Request(GatedWork(gate, 2, delivered));
    requests.Request(GatedWork(gate, 3, delivered));
    gate.Open.release(10);
    QTRY_VERIFY(!requests.Busy());
    QCOMPARE(delivered, QList<int>{3});
    QCOMPARE(gate.Started.load(), 2);  // 2 never started
    QCOMPARE(gate.MostAtOnce.load(), 1);
    QCOMPARE(busy.count(), 2);
    QCOMPARE(busy.at(0).at(0).toBool(), true);
    QCOMPARE(busy.at(1).at(0).toBool(), false);
  }

  // Work that takes longer than the wait goes on in the background and arrives later.
  void SlowWorkArrivesLater() {
    NewestRequest requests;
    Gate gate;
    QList<int> delivered;
    requests.Request(GatedWork(gate, 7, delivered), 20);
    QVERIFY(delivered.isEmpty());
    QVERIFY(requests.Busy());
    gate.Open.release();
    QTRY_COMPARE(delivered, QList<int>{7});
    QVERIFY(!requests.Busy());
  }

  // Cancel drops what is waiting and what is in work; a request after it still waits for the
  // work in progress.
  void CancelDropsResults() {
    NewestRequest requests;
    Gate gate;
    QList<int> delivered;
    requests.Request(GatedWork(gate, 1, delivered));
    QTRY_COMPARE(gate.Started.load(), 1);
    requests.Request(GatedWork(gate, 2, delivered));
    requests.Cancel();
    QVERIFY(!requests.Busy());
    requests.Request(GatedWork(gate, 3, delivered));
    QVERIFY(requests.Busy());
    gate.Open.release(10);
    QTRY_VERIFY(!requests.Busy());
    QCOMPARE(delivered, QList<int>{3});
    QCOMPARE(gate.MostAtOnce.load(), 1);
  }

  // Destroyed while work is in progress: it returns at once, without waiting for the work;
  // the work ends in the background, delivers nothing, and what its result holds is released
  // when it ends. The program's exit waits for such work.
  void DestroyedWhileWorkingReturnsAtOnce() {
    Gate gate;
    gate.PatienceMs = 3000;
    QList<int> delivered;
    auto held = std::make_shared<int>(42);
    const std::weak_ptr<int> watch = held;
    auto requests = std::make_unique<NewestRequest>();
    requests->Request(GatedWork(gate, 1, delivered, std::move(held)));
    requests->Request(GatedWork(gate, 2, delivered));  // waiting: dropped with the object
    QTRY_COMPARE(gate.Started.load(), 1);
    QElapsedTimer clock;
    clock.start();
    requests.reset();
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(gate.Ended.load(), 0);  // still in work
    QVERIFY(!watch.expired());
    gate.Open.release();
    QVERIFY(NewestRequest::WaitForAllWork(10000));
    QVERIFY(watch.expired());
    QCoreApplication::processEvents();
    QVERIFY(delivered.isEmpty());
    QCOMPARE(gate.Started.load(), 1);
  }

  // With room for two in work, a newer request starts beside the one in work instead of
  // waiting for it, and only the newest is delivered; a third waits for room.
  void ANewerRequestStartsBesideTheOneInWork() {
    NewestRequest requests(nullptr, 2);
    Gate slow, second;
    QList<int> delivered;
    requests.Request(GatedWork(slow, 1, delivered));
    QTRY_COMPARE(slow.Started.load(), 1);
    requests.Request(GatedWork(second, 2, delivered));
    QTRY_COMPARE(second.Started.load(), 1);  // while the first is still in work
    second.Open.release();
    QTRY_COMPARE(delivered, QList<int>{2});
    QVERIFY(!requests.Busy());
    QCOMPARE(slow.Ended.load(), 0);

    // Two in work (the slow one, superseded, and a new one): a third waits for room, then
    // starts, and is the one delivered.
    Gate third, fourth;
    requests.Request(GatedWork(third, 3, delivered));
    QTRY_COMPARE(third.Started.load(), 1);
    requests.Request(GatedWork(fourth, 4, delivered));
    QVERIFY(requests.Busy());
    QCOMPARE(fourth.Started.load(), 0);
    slow.Open.release();  // the first ends: room for the fourth
    QTRY_COMPARE(fourth.Started.load(), 1);
    fourth.Open.release();
    third.Open.release();
    QTRY_VERIFY(!requests.Busy());
    QVERIFY(NewestRequest::WaitForAllWork(10000));
    QCoreApplication::processEvents();
    QCOMPARE(delivered, (QList<int>{2, 4}));
  }

  // Work that throws delivers nothing and leaves the requests usable.
  void ThrowingWorkDeliversNothing() {
    NewestRequest requests;
    requests.Request([]() -> NewestRequest::Delivery { throw std::runtime_error("no"); }, 5000);
    QVERIFY(!requests.Busy());
    bool delivered = false;
    requests.Request([&]() -> NewestRequest::Delivery { return [&] { delivered = true; }; }, 5000);
    QVERIFY(delivered);
  }
};

QTEST_GUILESS_MAIN(TestNewestRequest)
#include "tst_NewestRequest.moc"
