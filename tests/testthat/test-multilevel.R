# Multilevel splitting against exact tail probabilities: closed forms,
# enumeration of every subset, and plain random subsets.

multilevelTail <- quillmore:::multilevelTail
engineCall <- quillmore:::engineCall

# The value of expr and the messages of the warnings it gave.
withWarnings <- function(expr) {
  messages <- character()
  value <- withCallingHandlers(expr, warning = function(w) {
    messages <<- c(messages, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
  list(value = value, warnings = messages)
}

# The exact tail on the side of each observed score; subsets without a score
# (all members 0) are never in it.
tailOf <- function(all, es)
  vapply(es, function(e) sum(if (e >= 0) all >= e else all <= e, na.rm = TRUE) / length(all), 0)

test_that("the top k of distinct statistics: 1 / choose(N, k) within 3 log2err", {
  ranked <- sort(qnorm(ppoints(1000)), decreasing = TRUE)
  k <- c(5, 8, 10)
  top <- vapply(k, function(kk) scoreColumns(ranked, matrix(seq_len(kk))), 0)
  truth <- -lchoose(1000, k) / log(2)  # about 1e-13, 1e-20, 1e-24
  off <- err <- NULL
  for (seed in 1:8) {
    set.seed(seed)
    # Near the top of the list the region above the last levels is a few
    # subsets that swaps rarely reach: a warning may say so.
    r <- suppressWarnings(multilevelTail(ranked, k, top, threads = 2))
    expect_false(any(r$atFloor))
    d <- log2(r$p) - truth
    expect_true(all(abs(d) <= 3 * r$log2err), info = sprintf("seed %d: %s", seed, toString(round(d, 2))))
    off <- rbind(off, d)
    err <- rbind(err, r$log2err)
  }
  # An unbiased p-hat has E[log2 p-hat] below log2 p by (ln 2 / 2) log2err^2.
  expect_true(all(abs(colMeans(off) + log(2) / 2 * colMeans(err)^2) <= 3 * colMeans(err) / sqrt(8)),
              info = toString(round(colMeans(off), 2)))
})

test_that("the top and bottom 20 of 11,000 distinct statistics: 1 / choose(N, k) within 3 log2err", {
  # Near the top of a long list a uniformly drawn non-member almost never
  # keeps a subset above the level: the chain must propose where the kept
  # subsets hold their members to move at all.
  n <- 11000
  ranked <- sort(qnorm(ppoints(n)), decreasing = TRUE)
  es <- c(scoreColumns(ranked, matrix(1:20)), scoreColumns(ranked, matrix((n - 19):n)))
  truth <- -lchoose(n, 20) / log(2)  # about 1e-62
  d <- err <- NULL
  for (seed in 1:3) {
    set.seed(seed)
    # The chain-could-not-move flag may fire now and then (about 1 run in 20
    # here) where the estimate is still right: only the floor is ruled out.
    r <- suppressWarnings(multilevelTail(ranked, c(20, 20), es, eps = 1e-100, threads = 2))
    expect_false(any(r$atFloor))
    d <- c(d, log2(r$p) - truth)
    err <- c(err, r$log2err)
  }
  expect_true(all(abs(d) <= 3 * err), info = toString(round(d, 2)))
  expect_true(abs(mean(d) + log(2) / 2 * mean(err)^2) <= 3 * mean(err) / sqrt(6),
              info = toString(round(d, 2)))
})

# For n equal statistics every k-subset's running score is a lattice path of
# k steps up by 1/k and n - k down by 1/(n - k); at rank t after h members it
# is d / (k (n - k)) with d = h (n - k) - (t - h) k. The exact law of the
# path, rank by rank, gives A = P(max d >= v) and B = P(max d >= v and
# min d <= -v); P(ES >= v / (k (n - k))) lies in [A - B, A], and by symmetry
# so does P(ES <= -v / (k (n - k))).
pathTails <- function(n, k, v) {
  h <- 0:k
  p <- matrix(0, k + 1, 4)  # mass by hits, for: neither, max reached, min reached, both
  p[1, 1] <- 1
  for (t in 1:n) {
    go <- (k - h) / (n - t + 1)  # the chance that rank t is a member
    p <- p * pmax(0, 1 - go) + rbind(0, p[-(k + 1), , drop = FALSE] * go[-(k + 1)])
    d <- h * (n - k) - (t - h) * k
    up <- d >= v
    low <- d <= -v
    p[up, c(2, 4)] <- p[up, c(2, 4)] + p[up, c(1, 3)]
    p[up, c(1, 3)] <- 0
    p[low, c(3, 4)] <- p[low, c(3, 4)] + p[low, c(1, 2)]
    p[low, c(1, 2)] <- 0
  }
  c(A = sum(p[, 2]) + sum(p[, 4]), B = sum(p[, 4]))
}

test_that("the law of the running score of equal statistics: 200 and 400 members", {
  n <- 1000
  small <- utils::combn(12, 4)  # the path law itself, against enumeration
  all <- scoreColumns(rep(1, 12), small)
  tails <- pathTails(12, 4, 16)
  expect_true(mean(all >= 0.5 - 1e-12) >= tails[["A"]] - tails[["B"]] - 1e-12 &&
                mean(all >= 0.5 - 1e-12) <= tails[["A"]] + 1e-12)
  k <- c(200, 200, 400, 400)
  v <- c(48000, 48000, 60000, 72000)  # ES 0.3, 0.3, 0.25, 0.3
  es <- c(1, -1, 1, -1) * v / (k * (n - k))
  tails <- vapply(seq_along(k), function(i) pathTails(n, k[i], v[i]), c(A = 0, B = 0))
  expect_true(all(tails["B", ] < 1e-30 * tails["A", ]))
  truth <- log2(tails["A", ])  # 2^-42.4, 2^-42.4, 2^-43.9, 2^-63.4
  z <- NULL
  for (seed in 1:8) {
    set.seed(seed)
    r <- multilevelTail(rep(1, n), k, es, threads = 2)
    expect_false(any(r$atBound | r$atFloor))
    # An unbiased estimate of p sits below it in log2 by about
    # log(2) / 2 * log2err^2 on average.
    z <- rbind(z, (log2(r$p) - truth + log(2) / 2 * r$log2err^2) / r$log2err)
  }
  expect_true(max(abs(z)) <= 3.5, info = toString(round(z, 2)))
  expect_true(abs(mean(z)) <= 3 / sqrt(length(z)), info = toString(round(colMeans(z), 2)))
  expect_true(sd(as.vector(z)) <= 1.4, info = toString(round(z, 2)))
})

test_that("every subset enumerated: tails from 1e-2 to 1e-5 on both sides, with ties", {
  set.seed(11)
  cases <- list(
    list(ranked = sort(rnorm(40), decreasing = TRUE), k = 3L),
    list(ranked = sort(rnorm(40), decreasing = TRUE), k = 4L),
    list(ranked = sort(round(3 * rnorm(40)), decreasing = TRUE), k = 4L),   # integers
    list(ranked = sort(c(rep(4, 6), round(2 * rnorm(34))), decreasing = TRUE), k = 3L)
  )
  z <- NULL
  for (case in cases) {
    subsets <- utils::combn(40, case$k)
    all <- scoreColumns(case$ranked, subsets)
    # Observed scores among the subsets' own, at tails near 1e-2 .. 1e-5: the
    # j-th highest (lowest) score has a tail of about j subsets.
    up <- sort(all[!is.na(all)], decreasing = TRUE)
    down <- rev(up)
    at <- function(tail) round(tail * length(all))
    es <- c(up[at(c(1e-2, 1e-3, 1e-4))], down[at(c(1e-2, 1e-4))], up[1])
    truth <- tailOf(all, es)
    # One call per score: sets of one size and side share a run.
    set.seed(3)
    r <- do.call(rbind, lapply(es, function(e)
      suppressWarnings(multilevelTail(case$ranked, case$k, e, threads = 2))))
    d <- log2(r$p) - log2(truth)
    # 24 estimates in all: 3.5 standard errors leave a 1% chance of a false
    # alarm, and their mean must be near 0.
    expect_true(all(abs(d) <= 3.5 * r$log2err),
                info = sprintf("k %d: truth %s, off %s", case$k, toString(signif(truth, 2)),
                               toString(round(d, 2))))
    # log2 of an unbiased estimate sits below log2(p) by about
    # log(2) / 2 * log2err^2 on average.
    z <- c(z, (d + log(2) / 2 * r$log2err^2) / r$log2err)
  }
  expect_true(abs(mean(z)) <= 3 / sqrt(length(z)), info = toString(round(z, 2)))
})

test_that("agrees with plain random subsets where both are precise (p near 1e-2)", {
  ranked <- quillmore:::rankStats(myoblast)
  n <- length(ranked)
  k <- 25L
  set.seed(5)
  # 10^5 uniform k-subsets: draws with replacement, those with a repeat
  # dropped, each column sorted.
  draws <- matrix(sample.int(n, k * 1.1e5, replace = TRUE), k)
  draws <- matrix(draws[order(col(draws), draws)], k)
  subsets <- draws[, colSums(diff(draws) == 0) == 0][, 1:1e5]
  all <- scoreColumns(ranked, subsets)
  es <- c(stats::quantile(all, 0.99, names = FALSE), stats::quantile(all, 0.02, names = FALSE))
  plain <- tailOf(all, es)
  plainErr <- sqrt((1 - plain) / (plain * 1e5)) / log(2)  # in log2
  # 20 runs per tail: their mean within 3 standard errors (of the runs and
  # of the plain estimate), their spread near log2err. Single runs have
  # heavier tails than a normal law, the number of levels being discrete.
  set.seed(6)
  runs <- 20
  r <- do.call(rbind, lapply(rep(es, each = runs), function(e) multilevelTail(ranked, k, e)))
  d <- matrix(log2(r$p) - log2(rep(plain, each = runs)), runs)
  nominal <- matrix(r$log2err, runs)[1, ]
  expect_true(all(abs(colMeans(d)) <= 3 * (apply(d, 2, sd) / sqrt(runs) + plainErr)),
              info = toString(round(colMeans(d), 2)))
  expect_true(all(apply(d, 2, sd) <= 1.5 * nominal), info = toString(round(apply(d, 2, sd), 2)))
})

test_that("runs are bounded: repeated top statistics, the top k, the floor", {
  set.seed(8)
  # Integers without 0 (a member with statistic 0 adds no hit, so the top
  # gene with zeros would tie the top set): the top 30 equal, so the sets of
  # the top and the bottom k are the only ones with their scores, and the
  # chain above high levels rarely moves.
  ranked <- sort(c(rep(5, 30), sample(c(-3:-1, 1:3), 970, replace = TRUE)), decreasing = TRUE)
  k <- c(10, 10, 5)
  es <- c(scoreColumns(ranked, matrix(1:10)), scoreColumns(ranked, matrix(991:1000)),
          scoreColumns(ranked, matrix(1:5)))
  r <- multilevelTail(ranked, k, es, threads = 2)
  truth <- -lchoose(1000, k) / log(2)
  expect_true(all(r$levels <= ceiling(log(1e-50) / log(50 / 101))))
  # A level makes at most max(8 w, 20000 / k) proposals (or fresh draws)
  # per subset, w the accepted swaps wanted: on this list of ties only, 4
  # times the usual max(100, k / 4).
  w <- 4 * pmax(100, k / 4)
  expect_true(all(r$steps <= r$levels * 101 * pmax(8 * w, 20000 / k)))
  expect_true(all(abs(log2(r$p) - truth) <= 3 * r$log2err),
              info = toString(round(log2(r$p) - truth, 2)))
  # Past the floor: eps reported, a warning that counts the sets.
  run <- withWarnings(multilevelTail(ranked, k, es, eps = 1e-10))
  f <- run$value
  expect_match(run$warnings, "^3 sets have tail probabilities below 'eps' = 1e-10", all = FALSE)
  expect_identical(f$p, rep(1e-10, 3))
  expect_identical(f$log2err, rep(NA_real_, 3))
  expect_true(all(f$atFloor & f$levels <= ceiling(log(1e-10) / log(50 / 101))))
})

test_that("tied lists take more chain moves: 1x up to 10% tied ranks, rising to 4x at all", {
  # One level of chains, then the floor (eps = 0.3 stops the run after it):
  # each of the 101 subsets makes twice the accepted moves wanted (the first
  # level's acceptance is taken as 1/2), max(100, k / 4) times the scale.
  set.seed(3)
  k <- 20
  stepsOf <- function(ranked)
    multilevelTail(ranked, k, 1, eps = 0.3, fresh = FALSE, warn = FALSE)$steps
  distinct <- sort(rnorm(1000), decreasing = TRUE)
  expect_identical(stepsOf(distinct), 101 * 2 * 100)
  # 50 pairs of equal statistics: 10% of the ranks tied, still 1x.
  pairs <- distinct
  pairs[seq(2, 100, 2)] <- pairs[seq(1, 99, 2)]
  expect_identical(stepsOf(pairs), 101 * 2 * 100)
  # 550 ranks in 11 blocks of 50 equal statistics: (1 + 3 (0.55 - 0.1) / 0.9) x.
  blocks <- distinct
  blocks[1:550] <- rep(distinct[seq(1, 550, 50)], each = 50)
  expect_identical(stepsOf(blocks), 101 * 2 * 250)
  expect_identical(stepsOf(rep(c(2, 1, -1), c(100, 800, 100))), 101 * 2 * 400)
  # R's estimate of a run's time, behind the progress bar, sees the same scale.
  scale <- function(ranked) quillmore:::engineCall("qmChainSettings", ranked)[["movesScale"]]
  expect_identical(c(scale(distinct), scale(pairs), scale(blocks)), c(1, 1, 2.5))
})

test_that("degenerate sizes and scores", {
  ranked <- c(3, 2, 0, 0, -1)
  r <- suppressWarnings(multilevelTail(ranked, c(5, 2, 2, 3), c(0, NaN, 0.5, -1)))
  expect_identical(r$p[1:2], c(1, NA))       # one subset only; no score
  expect_true(all(r$p[3:4] > 0 & r$p[3:4] <= 1))
  # Half the subsets have no ES, the others score -1: the floor.
  run <- withWarnings(multilevelTail(c(0, 0, 0, 1), c(2, 2), c(0.5, 0.4)))
  zero <- run$value
  expect_match(run$warnings, "^2 sets have tail probabilities below", all = FALSE)
  expect_identical(zero$p, c(1e-50, 1e-50))
})

test_that("sets of one size and side share a run, each with its own result", {
  ranked <- quillmore:::rankStats(myoblast)
  # Sets 1, 3, 4 and 6 share the run of set 1; each result is the one a run
  # for that set alone makes from the same stream (the levels do not depend
  # on the observed score), duplicates alike.
  sizes <- c(20, 30, 20, 20, 20, 20)
  es <- c(0.45, 0.5, 0.6, 0.5, -0.5, 0.45)
  set.seed(4)
  shared <- multilevelTail(ranked, sizes, es, threads = 2)
  solo <- function(e) { set.seed(4); multilevelTail(ranked, 20, e) }
  for (i in c(1, 3, 4, 6))
    expect_identical(shared[i, ], solo(es[i]), ignore_attr = TRUE, info = i)
  expect_true(shared$levels[3] > shared$levels[1])
  expect_false(identical(shared[5, ], solo(-0.5)))  # another side: another run
})

test_that("the incremental scorer makes the exact scorer's chain on distinct statistics", {
  # Scores differ by rounding only, so with no ties every comparison with a
  # level comes out the same and so does every draw after it. (Scores made
  # of misses alone, such as the dip before the first member, tie exactly
  # between subsets in the exact scorer but not in the incremental one; they
  # are common for sets of a few members only.)
  ranked <- sort(qnorm(ppoints(2000)) + 0.1 * sin(1:2000), decreasing = TRUE)
  sizes <- c(30, 25, 150, 400, 150)
  es <- c(0.9, 0.5, -0.3, 0.25, 0.35)
  set.seed(9)
  fast <- multilevelTail(ranked, sizes, es, threads = 2)
  set.seed(9)
  expect_identical(multilevelTail(ranked, sizes, es, threads = 2, exact = TRUE), fast)
  expect_true(all(fast$levels >= 3))
})

test_that("one extreme statistic leaves the other subsets' tails right", {
  # The lowest of 1,000 distinct statistics set to -1e16 or -1e20: integer
  # weights scaled for it would round every other weight to 0, so these runs
  # score exactly. The top k is still the one k-subset at its score.
  ranked <- sort(qnorm(ppoints(1000)), decreasing = TRUE)
  k <- c(5, 10)
  truth <- -lchoose(1000, k) / log(2)
  for (low in c(-1e16, -1e20)) {
    extreme <- replace(ranked, 1000, low)
    top <- vapply(k, function(kk) scoreColumns(extreme, matrix(seq_len(kk))), 0)
    for (seed in 1:3) {
      set.seed(seed)
      r <- suppressWarnings(multilevelTail(extreme, k, top))
      d <- log2(r$p) - truth
      expect_true(all(abs(d) <= 3 * r$log2err), info = sprintf("%g, seed %d: %s", low, seed,
                                                               toString(round(d, 2))))
    }
  }
})

test_that("one extreme statistic leaves a deep tail right, without the chain warning", {
  # 8,000 normal statistics and one at -1e16: the top 40 is the one 40-subset
  # at its score, tail 1 / choose(8001, 40) (2^-359.3). The run's own estimate,
  # before the bound raises it, is within 3 log2err, and the chain moves on
  # every level. (With the proposal's weight bins counted from the extreme
  # statistic this seed gave z -3.5 and the warning.)
  set.seed(3109)
  ranked <- sort(c(stats::rnorm(8000), -1e16), decreasing = TRUE)
  es <- scoreColumns(ranked, matrix(1:40))
  truth <- -lchoose(8001, 40) / log(2)
  set.seed(4)
  run <- withWarnings(multilevelTail(ranked, 40, es, eps = 1e-200))
  z <- (run$value$log2estimate - truth) / run$value$log2err
  expect_lt(abs(z), 3)
  expect_false(run$value$atBound)
  expect_identical(run$warnings, character())
  expect_equal(log2(run$value$p), max(run$value$log2estimate, truth))
})

test_that("the progress bar counts runs and levels, and changes no result", {
  ranked <- sort(myoblast, decreasing = TRUE)
  run <- function(progress) {
    set.seed(1)
    multilevelTail(ranked, c(300, 40), c(0.5, 0.6), eps = 1e-20, progress = progress)
  }
  bar <- capture.output(shown <- run(TRUE), type = "message")
  expect_identical(shown, run(FALSE))
  # The last state: both runs done, every level of both counted.
  expect_match(bar, sprintf("\\| 2/2, %d levels$", sum(shown$levels)))
})

test_that("bad arguments are clear errors", {
  ranked <- c(2, 1, -1)
  expect_error(multilevelTail(ranked, 4, 0.1), "^'sizes' must be whole numbers in 1..3")
  expect_error(multilevelTail(ranked, 2, c(0.1, 0.2)), "^'es' must be numeric with one score per size")
  expect_error(multilevelTail(ranked, 2, 0.1, sampleSize = 100), "^'sampleSize' must be an odd")
  expect_error(multilevelTail(ranked, 2, 0.1, eps = 0), "^'eps' must be a single number")
  expect_error(multilevelTail(ranked, 2, 0.1, threads = 0), "^'threads' must be a whole number")
  call <- function(...) engineCall("qmMultilevel", ...)
  expect_error(call(ranked, 4L, 0.1, 101L, 166L, 1L, 0.5, FALSE, FALSE, TRUE, 0L),
               "^'sizes' must lie in 1..3; element 1 is 4$")
  expect_error(call(ranked, NA_integer_, 0.1, 101L, 166L, 1L, 0.5, FALSE, FALSE, TRUE, 0L),
               "^'sizes' must lie in 1..3; element 1 is NA$")
  expect_error(call(ranked, 2L, 0.1, 101L, 166L, 1L, 0, FALSE, FALSE, TRUE, 0L),
               "^'moves' must be a single number in \\(0, 1000\\]$")
  expect_error(call(ranked, 2L, 0.1, 101L, -1L, 1L, 0.5, FALSE, FALSE, TRUE, 0L),
               "^'maxLevels' must be a whole number in 0..1000$")
})
