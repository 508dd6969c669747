#include <QtTest>

#include "util/Progress.h"

// The percent of a progress display, with the quotients of a 64-bit significand.
class TestProgress : public QObject {
  Q_OBJECT

 private slots:
  void ProgressPercent_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("percent");
    QTest::newRow("1 of 3") << 0 << 3 << 0;
    QTest::newRow("2 of 3") << 1 << 3 << 33;
    QTest::newRow("3 of 3") << 2 << 3 << 66;
    // 100 / 35 x 21 is 59.999... with a 64-bit significand, 60 with a 53-bit one.
    QTest::newRow("22 of 35 is 59, not 60") << 21 << 35 << 59;
    QTest::newRow("7 of 10") << 7 << 10 << 70;
    QTest::newRow("empty list") << 0 << 0 << 0;
  }
  void ProgressPercent() {
    QFETCH(int, index);
    QFETCH(int, count);
    QTEST(::ProgressPercent(index, count), "percent");
  }
};

QTEST_GUILESS_MAIN(TestProgress)
#include "tst_Progress.moc"
