// Work for a window off its thread: one at a time, the newest request wins.
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <memory>

#include "util/NewestRequest.h"

namespace {

// Work that waits until the test lets it go, then delivers its number into delivered.
struct Gate {
  QSemaphore Open;
  std::atomic<int> Running{0};
  std::atomic<int> MostAtOnce{0};
  std::atomic<int> Started{0};
};

NewestRequest::Work GatedWork(Gate& gate, int number, QList<int>& delivered) {
  return [&gate, number, &delivered]() -> NewestRequest::Delivery {
    const int now = ++gate.Running;
    gate.MostAtOnce = std::max(gate.MostAtOnce.load(), now);
    ++gate.Started;
    gate.Open.acquire();
    --gate.Running;
    return [number, &delivered] { delivered << number; };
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

  // Destroyed while work is in progress: it waits for the work and delivers nothing.
  void DestroyedWhileWorking() {
    Gate gate;
    QList<int> delivered;
    {
      NewestRequest requests;
      requests.Request(GatedWork(gate, 1, delivered));
      QTRY_COMPARE(gate.Started.load(), 1);
      gate.Open.release();
    }
    QCoreApplication::processEvents();
    QVERIFY(delivered.isEmpty());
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
