#include "parallel.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#define R_NO_REMAP
#include <R.h>
#include <R_ext/Utils.h>
#include <Rinternals.h>

namespace {

/* The stop flag of the run in progress, for runStopRequested(); R calls
 * runParallel from its one thread, so at most one run is in progress. */
std::atomic<bool> stopRequested(false);

void checkInterruptUnprotected(void *) { R_CheckUserInterrupt(); }

/* True when R wants to stop: R_ToplevelExec catches the jump that an
 * interrupt or a time limit makes, so it never crosses C++ frames. */
bool interruptPending() { return R_ToplevelExec(checkInterruptUnprotected, nullptr) == FALSE; }

void drawProgress(const char *label, int done, int total) {
  const int width = 40;
  const int filled = total > 0 ? (int)((long long)done * width / total) : width;
  char bar[width + 1];
  for (int i = 0; i < width; ++i) bar[i] = i < filled ? '=' : ' ';
  bar[width] = '\0';
  REprintf("\r%s |%s| %d/%d", label, bar, done, total);
}

}  // namespace

RunStatus runParallel(int nTasks, int nThreads, const std::function<void(int, int)> &work,
                      const char *progressLabel) {
  if (nTasks <= 0) return RunStatus::done;
  if (nThreads < 1) nThreads = 1;
  if (nThreads > nTasks) nThreads = nTasks;

  std::atomic<int> next(0);
  std::atomic<int> finished(0);
  std::atomic<bool> stop(false);
  stopRequested.store(false);
  std::atomic<bool> failed(false);
  std::mutex mutex;
  std::condition_variable wake;

  auto worker = [&](int id) {
    for (;;) {
      if (stop.load(std::memory_order_relaxed)) break;
      const int task = next.fetch_add(1);
      if (task >= nTasks) break;
      try {
        work(task, id);
      } catch (...) {
        failed.store(true);
        stop.store(true);
        stopRequested.store(true);
      }
      finished.fetch_add(1);
      std::lock_guard<std::mutex> lock(mutex);
      wake.notify_one();
    }
    std::lock_guard<std::mutex> lock(mutex);
    wake.notify_one();
  };

  std::vector<std::thread> threads;
  try {
    threads.reserve(nThreads);
    for (int i = 0; i < nThreads; ++i) threads.emplace_back(worker, i);
  } catch (...) {
    /* Too few threads could be started: go on with those that were, or
     * run the rest here if none was. */
    if (threads.empty()) {
      worker(0);
      return failed.load() ? RunStatus::failed : RunStatus::done;
    }
  }

  bool interrupted = false;
  int shown = -1;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      wake.wait_for(lock, std::chrono::milliseconds(100));
    }
    const int done = finished.load();
    if (progressLabel != nullptr && done != shown) {
      drawProgress(progressLabel, done, nTasks);
      shown = done;
    }
    if (done >= nTasks || stop.load()) break;
    if (interruptPending()) {
      interrupted = true;
      stop.store(true);
      stopRequested.store(true);
      break;
    }
  }
  for (auto &t : threads) t.join();
  if (progressLabel != nullptr) REprintf("\n");
  if (failed.load()) return RunStatus::failed;
  if (interrupted) return RunStatus::interrupted;
  return finished.load() >= nTasks ? RunStatus::done : RunStatus::interrupted;
}

bool runStopRequested() { return stopRequested.load(std::memory_order_relaxed); }

void signalRunStatus(RunStatus status) {
  if (status == RunStatus::interrupted)
    Rf_error("interrupted: the run was stopped before it finished");
  if (status == RunStatus::failed)
    Rf_error("the run failed: not enough memory for its working data");
}
