/* Runs independent tasks on worker threads while the calling (R) thread
 * watches for interrupts and draws progress. */
#ifndef QUILLMORESTATS_PARALLEL_H
#define QUILLMORESTATS_PARALLEL_H

#include <atomic>
#include <functional>

/* How a run ended. */
enum class RunStatus {
  done,         /* every task ran */
  interrupted,  /* R asked to stop (Ctrl-C, a time limit) */
  outOfMemory,  /* a task or the run's set-up could not allocate */
  failed        /* a task failed otherwise (an exception) */
};

/* A run's stop flag as tasks see it: a long task polls stopRequested() and
 * may return early; its result is then discarded, since the run does not
 * end done. A task may also count its steps (advance()), which the
 * progress bar shows while a long task runs. Safe from any thread. */
class StopToken {
 public:
  /* poll, when given, is called by every stopRequested() and may set the
   * flag: the token of tasks that run on the R thread itself, which must
   * then look for interrupts on their own (see runParallel). */
  explicit StopToken(const std::atomic<bool> &flag, void (*poll)(void *) = nullptr,
                     void *pollData = nullptr, std::atomic<long long> *steps = nullptr)
      : flag_(&flag), poll_(poll), pollData_(pollData), steps_(steps) {}
  bool stopRequested() const {
    if (poll_ != nullptr) poll_(pollData_);
    return flag_->load(std::memory_order_relaxed);
  }
  void advance() const {
    if (steps_ != nullptr) steps_->fetch_add(1, std::memory_order_relaxed);
  }

 private:
  const std::atomic<bool> *flag_;
  void (*poll_)(void *);
  void *pollData_;
  std::atomic<long long> *steps_;
};

/* A task: work(task, worker, stop), task in 0..nTasks-1, worker in
 * 0..nThreads-1. It must not touch the R API and should return within a
 * fraction of a second or poll `stop`; its result may depend on the task
 * only, never on the worker that ran it. */
typedef std::function<void(int, int, const StopToken &)> Task;

/* Runs every task on nThreads worker threads (at least one is started, so
 * that the calling thread is free to poll). The calling thread checks for
 * an R interrupt a few times a second without letting R unwind through
 * this frame; on one, or on an exception in a task, no further task starts,
 * the running ones are told to stop and waited for. When progressLabel is
 * non-null, a text progress bar of tasks done is drawn on stderr, followed,
 * when stepName is non-null, by the steps the tasks have counted so far
 * ("3/10, 245 levels"). Where no
 * worker thread can be started (or the environment variable
 * QUILLMORE_NO_WORKER_THREADS is set, for tests), the tasks run on the
 * calling thread, whose stop token then polls R for interrupts a few times
 * a second, within tasks as between them.
 *
 * Must be called on the R thread, with no R error pending; it returns in
 * every case, with all threads joined. */
RunStatus runParallel(int nTasks, int nThreads, const Task &work,
                      const char *progressLabel = nullptr, const char *stepName = nullptr);

/* The R side of a run that did not end done: for an interrupt (Ctrl-C),
 * R's own interrupt condition, as if R had been interrupted here; for a
 * time limit and the rest, the R error that says what happened. Call only
 * from a .Call entry point, with no C++ object alive; returns when status
 * is done. */
void signalRunStatus(RunStatus status);

#endif /* QUILLMORESTATS_PARALLEL_H */
