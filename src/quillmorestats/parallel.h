/* Runs independent tasks on worker threads while the calling (R) thread
 * watches for interrupts and draws progress. */
#ifndef QUILLMORESTATS_PARALLEL_H
#define QUILLMORESTATS_PARALLEL_H

#include <functional>

enum class RunStatus { done, interrupted, failed };

/* Runs work(task, worker) for every task in 0..nTasks-1 on nThreads worker
 * threads (worker in 0..nThreads-1; at least one thread is started, so that
 * the calling thread is free to poll). work must not touch the R API and
 * should return within a fraction of a second; per-task results must depend
 * on the task only, never on the worker that ran it.
 *
 * The calling thread checks for an R interrupt (Ctrl-C, a time limit) a few
 * times a second without letting R unwind through this frame; on one it lets
 * no further task start, waits for the running ones and returns interrupted.
 * An exception in a task (out of memory) stops the run the same way and
 * returns failed. When progressLabel is non-null, a text progress bar of
 * tasks done is drawn on stderr from the calling thread.
 *
 * Must be called on the R thread, with no R error pending; it returns in
 * every case, with all threads joined. */
RunStatus runParallel(int nTasks, int nThreads, const std::function<void(int, int)> &work,
                      const char *progressLabel = nullptr);

/* True once the run in progress has been told to stop (an interrupt, or a
 * failed task). A long task may poll it and return early; its result is then
 * discarded, since the run does not return done. Safe from any thread. */
bool runStopRequested();

/* The R side of an interrupted or failed run: raises the R error for it.
 * Call only from a .Call entry point, with no C++ object alive. */
void signalRunStatus(RunStatus status);

#endif /* QUILLMORESTATS_PARALLEL_H */
