// The resampler's helper threads and the thread counts that the program sets (Resample.h).
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "imaging/Resample.h"
#include "imaging/ResampleLoops.h"

namespace {

std::atomic<int> gThreadCount{0};
thread_local int tThreadCount = 0;

// Threads that run the ranges a resampling hands out beyond its own. They are started once and
// wait for work between calls: a thread started for every pass of every picture costs more than
// many a range it runs. A caller runs the ranges no helper has taken yet itself, so that calls
// from several threads at once never wait on each other.
class Helpers {
 public:
  static Helpers& Instance() {
    static Helpers* helpers = new Helpers;  // never destroyed: its threads wait until the end
    return *helpers;
  }

  // Runs task(0) .. task(count - 1), task(0) on the calling thread, and returns when all have.
  void Run(int count, const std::function<void(int)>& task) {
    Batch batch(task, count);
    {
      std::lock_guard<std::mutex> lock(Lock);
      StartThreads(count - 1);
      Pending.push_back(&batch);
    }
    Wake.notify_all();
    Finish(batch, 0);
    for (int i; (i = batch.Next.fetch_add(1)) < count;) Finish(batch, i);
    {
      std::lock_guard<std::mutex> lock(Lock);
      const auto at = std::find(Pending.begin(), Pending.end(), &batch);
      if (at != Pending.end()) Pending.erase(at);
    }
    std::unique_lock<std::mutex> lock(batch.Lock);
    batch.Done.wait(lock, [&batch] { return batch.Left == 0; });
  }

 private:
  struct Batch {
    Batch(const std::function<void(int)>& task, int count)
        : Task(task), Count(count), Left(count) {}
    const std::function<void(int)>& Task;
    const int Count;
    std::atomic<int> Next{1};
    std::mutex Lock;
    std::condition_variable Done;
    int Left;  // tasks not finished, under Lock
  };

  // Runs task i; the batch is not touched once its last task is counted.
  static void Finish(Batch& batch, int i) {
    batch.Task(i);
    std::lock_guard<std::mutex> lock(batch.Lock);
    if (--batch.Left == 0) batch.Done.notify_all();
  }

  void StartThreads(int wanted) {  // under Lock
    const int most = int(std::max(1u, std::thread::hardware_concurrency())) - 1;
    while (Started < std::min(wanted, most)) {
      try {
        std::thread(&Helpers::Serve, this).detach();
      } catch (const std::system_error&) {
        return;  // no thread to be had: the callers run their ranges themselves
      }
      ++Started;
    }
  }

  void Serve() {
    for (;;) {
      Batch* batch = nullptr;
      int i = 0;
      {
        std::unique_lock<std::mutex> lock(Lock);
        Wake.wait(lock, [this] { return !Pending.empty(); });
        batch = Pending.front();
        i = batch->Next.fetch_add(1);
        if (i >= batch->Count) {
          Pending.pop_front();  // every task of it is taken
          continue;
        }
      }
      Finish(*batch, i);
    }
  }

  std::mutex Lock;
  std::condition_variable Wake;
  std::deque<Batch*> Pending;
  int Started = 0;
};

}  // namespace

namespace ResampleDetail {

int ThreadsWanted() { return tThreadCount > 0 ? tThreadCount : gThreadCount.load(); }

void RunOnHelpers(int count, const std::function<void(int)>& task) {
  Helpers::Instance().Run(count, task);
}

}  // namespace ResampleDetail

void SetResampleThreads(int count) { gThreadCount.store(std::max(0, count)); }

void SetResampleThreadsForThisThread(int count) { tThreadCount = std::max(0, count); }
