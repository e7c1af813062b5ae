# The engine's worker threads: results identical() on any number of threads,
# and runs stopped from the R thread (a time limit) while workers compute.
# tools/run-tests.sh runs this file under ThreadSanitizer too.
multilevelTail <- quillmore:::multilevelTail

# One multilevel run of one task, about 8 s down to the floor; its task polls
# the stop token between subsets.
longRun <- function(threads = 1) multilevelTail(quillmore:::rankStats(myoblast), 300, 0.75,
                                                sampleSize = 301, moves = 4, threads = threads,
                                                warn = FALSE)

# The seconds a run f() takes to stop under a time limit of 0.5 s, after
# checking that it stopped from inside with R's time-limit error.
secondsToStop <- function(f) {
  elapsed <- system.time(expect_error({
    setTimeLimit(elapsed = 0.5, transient = TRUE)
    on.exit(setTimeLimit(elapsed = Inf), add = TRUE)
    f()
  }, "^interrupted \\(reached elapsed time limit\\)"))[["elapsed"]]
  setTimeLimit(elapsed = Inf)
  elapsed
}

test_that("the same seed gives identical results on any number of threads", {
  set.seed(4)
  n <- 1000
  stats <- stats::setNames(round(stats::rnorm(n), 1), paste0("g", seq_len(n)))  # ties
  sets <- stats::setNames(lapply(c(5, 30, 30, 80), function(k) sample(names(stats), k)),
                          c("a", "b", "c", "d"))
  run <- function(threads, tail = "both") {
    set.seed(11)
    enrichmentTable(stats, sets, nperm = 300, threads = threads, tail = tail)  # 5 chunks
  }
  one <- run(1)
  expect_identical(run(2), one)
  expect_identical(run(8), one)
  expect_identical(run(2, "down"), run(1, "down"))
  old <- options(quillmore.threads = 2)
  on.exit(options(old))
  set.seed(11)
  expect_identical(enrichmentTable(stats, sets, nperm = 300), one)
  # Another seed draws another null.
  set.seed(12)
  expect_false(identical(enrichmentTable(stats, sets, nperm = 300)$nMoreExtreme, one$nMoreExtreme))
})

test_that("a time limit stops a long run, and the next run works", {
  set.seed(8)
  stats <- stats::setNames(stats::rnorm(20000), paste0("g", 1:20000))
  sets <- list(a = sample(names(stats), 500))
  # About 20 s if nothing stopped it; only a run stopped from inside raises
  # this error (a limit noticed after the run would say "reached elapsed").
  expect_error({
    setTimeLimit(elapsed = 1, transient = TRUE)
    enrichmentTable(stats, sets, nperm = 200000, threads = 1)
  }, "^interrupted \\(reached elapsed time limit\\)")
  setTimeLimit()
  expect_identical(nrow(enrichmentTable(stats, sets, nperm = 100)), 1L)
})

test_that("set.seed() fixes the result, whatever the number of threads", {
  ranked <- sort(round(2 * qnorm(ppoints(500))), decreasing = TRUE)
  sizes <- c(5, 20, 40, 20, 60)
  es <- c(0.8, 0.6, -0.5, -0.3, 0.4)
  run <- function(threads) { set.seed(42); multilevelTail(ranked, sizes, es, threads = threads) }
  one <- run(1)
  expect_identical(run(1), one)
  expect_identical(run(2), one)
  expect_identical(run(8), one)
  set.seed(43)
  expect_false(identical(multilevelTail(ranked, sizes, es)$p, one$p))
})

test_that("a time limit stops a multilevel run inside its task, and the next call works", {
  # The task polls its stop token between subsets, so it ends soon after the
  # limit.
  expect_lt(secondsToStop(longRun), 2.5)
  expect_identical(nrow(multilevelTail(quillmore:::rankStats(myoblast), 15, 0.3)), 1L)
})


test_that("Ctrl-C is R's interrupt: handlers see class \"interrupt\", try() does not catch it", {
  skip_on_os("windows")
  skip_if(!nzchar(Sys.which("kill")) || !nzchar(Sys.which("sleep")))
  # SIGINT to this process is what Ctrl-C sends. The sleep and the kill run
  # in one background shell: system() ignores SIGINT while it waits for a
  # command, so a kill right after a foreground sleep could be lost.
  interruptIn <- function(seconds)
    system(sprintf("(sleep %g; kill -INT %d)", seconds, Sys.getpid()), wait = FALSE)
  done <- 0
  got <- tryCatch({
    interruptIn(0.5)
    for (i in 1:2) {
      try(longRun(threads = 2), silent = TRUE)
      done <- done + 1
    }
    "finished"
  }, interrupt = function(condition) class(condition))
  expect_identical(got, c("interrupt", "condition"))
  expect_identical(done, 0)
  expect_identical(nrow(multilevelTail(quillmore:::rankStats(myoblast), 15, 0.3)), 1L)
})

test_that("without worker threads the run polls R on its own thread: same results, limits hold", {
  ranked <- quillmore:::rankStats(myoblast)
  sizes <- c(15, 40, 40)
  es <- c(0.5, 0.45, -0.4)
  set.seed(3)
  threaded <- multilevelTail(ranked, sizes, es, threads = 2)
  Sys.setenv(QUILLMORE_NO_WORKER_THREADS = "1")
  on.exit(Sys.unsetenv("QUILLMORE_NO_WORKER_THREADS"), add = TRUE)
  set.seed(3)
  expect_identical(multilevelTail(ranked, sizes, es, threads = 2), threaded)
  expect_lt(secondsToStop(longRun), 2.5)
})
