#include "engine.h"
#include "parallel.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#define R_NO_REMAP
#include <R.h>
#include <R_ext/Utils.h>
#include <Rinternals.h>

namespace {

/* Why the last run was stopped, when R said so in an error: a time limit
 * set by setTimeLimit() raises "reached elapsed time limit". Written and
 * read on the R thread only. */
char stopReason[200];

/* What the exception of the run's first failed task said: written by that
 * worker under failureLock, read on the R thread once every worker is
 * joined. */
char failureReason[200];
std::mutex failureLock;

SEXP checkInterruptBody(void *) {
  R_CheckUserInterrupt();
  return R_NilValue;
}

SEXP keepStopReason(SEXP condition, void *errored) {
  *static_cast<bool *>(errored) = true;
  stopReason[0] = '\0';
  if (TYPEOF(condition) == VECSXP && Rf_length(condition) > 0) {
    SEXP message = VECTOR_ELT(condition, 0);
    if (TYPEOF(message) == STRSXP && Rf_length(message) > 0) {
      std::snprintf(stopReason, sizeof stopReason, "%s", Rf_translateChar(STRING_ELT(message, 0)));
    }
  }
  return R_NilValue;
}

/* Errors (a time limit) are caught as conditions, so that R does not print
 * them as if nobody handled them; an interrupt (Ctrl-C) is not an error and
 * jumps to the top level that R_ToplevelExec sets up. */
void checkInterruptUnprotected(void *errored) {
  R_tryCatchError(checkInterruptBody, nullptr, keepStopReason, errored);
}

/* True when R wants to stop: R_ToplevelExec catches the jump that an
 * interrupt makes, so it never crosses C++ frames. */
bool interruptPending() {
  bool errored = false;
  const Rboolean completed = R_ToplevelExec(checkInterruptUnprotected, &errored);
  return completed == FALSE || errored;
}

/* Ctrl-C: interruptPending() caught R's jump; this raises the interrupt
 * again once every thread is joined, as R does on one: the condition of
 * class "interrupt" goes to the caller's handlers (tryCatch(interrupt =),
 * not try()), then the jump to the top level. Through R functions only:
 * signalCondition() and invokeRestart("abort"). */
void raiseInterrupt() {
  SEXP condition = Rf_protect(Rf_allocVector(VECSXP, 0));
  SEXP classes = Rf_protect(Rf_allocVector(STRSXP, 2));
  SET_STRING_ELT(classes, 0, Rf_mkChar("interrupt"));
  SET_STRING_ELT(classes, 1, Rf_mkChar("condition"));
  Rf_setAttrib(condition, R_ClassSymbol, classes);
  SEXP signal = Rf_protect(Rf_lang2(Rf_install("signalCondition"), condition));
  Rf_eval(signal, R_BaseEnv);
  SEXP restart = Rf_protect(Rf_mkString("abort"));
  SEXP abort = Rf_protect(Rf_lang2(Rf_install("invokeRestart"), restart));
  Rf_eval(abort, R_BaseEnv);
  Rf_unprotect(5); /* condition, classes, signal, restart, abort: not reached */
}

void drawProgress(const char *label, int done, int total, const char *stepName, long long steps) {
  const int width = 40;
  const int filled = total > 0 ? (int)((long long)done * width / total) : width;
  char bar[width + 1];
  for (int i = 0; i < width; ++i) bar[i] = i < filled ? '=' : ' ';
  bar[width] = '\0';
  if (stepName != nullptr)
    REprintf("\r%s |%s| %d/%d, %lld %s", label, bar, done, total, steps, stepName);
  else
    REprintf("\r%s |%s| %d/%d", label, bar, done, total);
}

/* The shared state of one run: the next task, the tasks finished, the stop
 * flag the tasks see, and the first failure. */
struct Pool {
  Pool(int nTasks_, const Task &work_)
      : nTasks(nTasks_), work(work_), token(stop, nullptr, nullptr, &steps) {}
  const int nTasks;
  const Task &work;
  std::atomic<int> next{0};
  std::atomic<int> finished{0};
  std::atomic<long long> steps{0};  /* counted by the tasks (StopToken::advance) */
  std::atomic<bool> stop{false};
  std::atomic<int> failure{0};  /* 0, or the RunStatus of the first failed task */
  const StopToken token;
  std::mutex mutex;
  std::condition_variable wake;

  void fail(RunStatus status, const char *what) {
    std::lock_guard<std::mutex> lock(failureLock);
    if (failure.load() == 0) {
      failure.store((int)status);
      std::snprintf(failureReason, sizeof failureReason, "%s", what);
    }
    stop.store(true);
  }

  /* A worker thread: takes tasks until none is left or the run stops. */
  void runWorker(int id) { runTasks(id, token); }

  void runTasks(int id, const StopToken &tok) {
    for (;;) {
      if (tok.stopRequested()) break;
      const int task = next.fetch_add(1);
      if (task >= nTasks) break;
      try {
        work(task, id, tok);
      } catch (const std::bad_alloc &) {
        fail(RunStatus::outOfMemory, "");
      } catch (const std::exception &e) {
        fail(RunStatus::failed, e.what());
      } catch (...) {
        fail(RunStatus::failed, "");
      }
      finished.fetch_add(1);
      std::lock_guard<std::mutex> lock(mutex);
      wake.notify_one();
    }
    std::lock_guard<std::mutex> lock(mutex);
    wake.notify_one();
  }

  /* The progress bar, when the run has one: tasks done, and the steps the
   * tasks have counted when they count any. */
  const char *label = nullptr, *stepName = nullptr;
  void draw() const {
    if (label != nullptr) drawProgress(label, finished.load(), nTasks, stepName, steps.load());
  }

  /* Every task on the calling thread, with a token that polls R (pollHere):
   * for when no worker thread could be started. Returns true when R asked
   * to stop. */
  bool runHere() {
    lastPoll = std::chrono::steady_clock::now();
    const StopToken polling(stop, &Pool::pollHere, this, &steps);
    runTasks(0, polling);
    draw();
    return interrupted;
  }

  /* At most every 100 ms: progress, and R's interrupts (on the R thread). */
  static void pollHere(void *data) {
    Pool &pool = *static_cast<Pool *>(data);
    const auto now = std::chrono::steady_clock::now();
    if (pool.interrupted || now - pool.lastPoll < std::chrono::milliseconds(100)) return;
    pool.lastPoll = now;
    pool.draw();
    if (interruptPending()) {
      pool.interrupted = true;
      pool.stop.store(true);
    }
  }
  std::chrono::steady_clock::time_point lastPoll;  /* of runHere */
  bool interrupted = false;

  /* The calling thread, while workers run: progress and interrupts, a few
   * times a second. Returns true when R asked to stop. */
  bool watch() {
    int shown = -1;
    long long shownSteps = -1;
    for (;;) {
      {
        /* The condition is read under the lock that every notify takes: a
         * task that ends between the reads below and this wait would
         * otherwise notify nobody, and the run would idle out the 100 ms. */
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait_for(lock, std::chrono::milliseconds(100), [&] {
          return finished.load() != shown || stop.load();
        });
      }
      const int done = finished.load();
      const long long counted = steps.load();
      if (done != shown || counted != shownSteps) {
        draw();
        shown = done;
        shownSteps = counted;
      }
      if (done >= nTasks || stop.load()) return false;
      if (interruptPending()) {
        stop.store(true);
        return true;
      }
    }
  }
};

}  // namespace

RunStatus runParallel(int nTasks, int nThreads, const Task &work, const char *progressLabel,
                      const char *stepName) {
  stopReason[0] = '\0';
  failureReason[0] = '\0';
  if (nTasks <= 0) return RunStatus::done;
  if (nThreads < 1) nThreads = 1;
  if (nThreads > nTasks) nThreads = nTasks;
  Pool pool(nTasks, work);
  pool.label = progressLabel;
  pool.stepName = stepName;
  std::vector<std::thread> threads;
  try {
    threads.reserve(nThreads);
    if (std::getenv("QUILLMORE_NO_WORKER_THREADS") == nullptr)
      for (int i = 0; i < nThreads; ++i) threads.emplace_back(&Pool::runWorker, &pool, i);
  } catch (...) {
    /* Too few threads could be started: go on with those that were. */
  }
  /* None was: the tasks run here. */
  const bool interrupted =
      threads.empty() ? pool.runHere() : pool.watch();
  for (auto &t : threads) t.join();
  if (progressLabel != nullptr) REprintf("\n");
  if (pool.failure.load() != 0) return (RunStatus)pool.failure.load();
  if (interrupted) return RunStatus::interrupted;
  return pool.finished.load() >= nTasks ? RunStatus::done : RunStatus::interrupted;
}

void signalRunStatus(RunStatus status) {
  switch (status) {
    case RunStatus::done:
      return;
    case RunStatus::interrupted:
      if (stopReason[0] != '\0')
        Rf_error("interrupted (%s): the run was stopped before it finished", stopReason);
      raiseInterrupt();
      Rf_error("interrupted: the run was stopped before it finished");
    case RunStatus::outOfMemory:
      Rf_error("the run failed: not enough memory for its working data, which every one of the "
               "threads keeps apart; use fewer 'threads' or fewer sets");
    case RunStatus::failed:
      if (failureReason[0] != '\0') Rf_error("the run failed: %s", failureReason);
      Rf_error("the run failed: a task ended with an error");
  }
}
