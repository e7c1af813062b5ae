# The multilevel stage (src/quillmorestats/multilevel.cpp), internal: for
# each set size `sizes[j]` and observed score `es[j]`, the probability that a
# uniformly random subset of that size scores at least as extreme on the
# same side, P(ES >= e) for e >= 0 and P(ES <= e) for e < 0, down to `eps`.
# The method is described for users in ?significance ("Small p-values") and
# for maintainers in DEVELOPING.md ("Multilevel p-values"); refineSignificance()
# turns these tails into p-values.
#
# sampleSize: subsets per level, odd; moves: scale of the chain's accepted
# swaps per subset and level; progress: draw a progress bar (by default in
# interactive sessions for long runs); exact: score every subset with the
# exact sequential scorer (the slow reference); fresh: FALSE moves every
# level by chains (for the benchmark of the chain); warn: FALSE leaves the
# warnings of warnMultilevel() to the caller; meanSweeps: levels of chains
# held at the score of each run's last set after it is reached, for the mean
# score beyond it (0: none).
#
# Returns a data frame with one row per set: p, log2err (the standard error
# of log2(p), NA at the floor), levels, atFloor, atBound (on some level the
# chain did not move, or the sample kept repeated points, while the region
# above the level was large, or the run went on far past the bound
# 1 / choose(n, k) on p: p may be wrong), steps (chain proposals
# and fresh draws up to the set's own level), regionMean and regionMeanSe
# (with meanSweeps: the mean magnitude of the scores at or beyond the set's,
# E[|ES| | ES at or beyond es], and its standard error; else NA), and
# log2estimate (log2 of the run's own estimate, before the floor and the
# bound: for benchmarks and tests of the chain).
multilevelTail <- function(ranked, sizes, es, sampleSize = 101, eps = 1e-50, threads = 1,
                           moves = 1, progress = NULL, exact = FALSE, fresh = TRUE,
                           warn = TRUE) {
  checkMultilevelArgs(ranked, sizes, es, sampleSize, eps, threads)
  multilevelRun(ranked, sizes, es, sampleSize, eps, threads, moves, progress, exact, fresh, warn)
}

# The checks of multilevelTail(), its entry for tests and benchmarks;
# refineSignificance() calls multilevelRun() with arguments checked already.
checkMultilevelArgs <- function(ranked, sizes, es, sampleSize, eps, threads) {
  if (!is.numeric(ranked) || anyNA(ranked) || any(!is.finite(ranked)))
    stop("'ranked' must be a numeric vector of finite statistics", call. = FALSE)
  n <- length(ranked)
  if (!is.numeric(sizes) || anyNA(sizes) || any(sizes != round(sizes)) ||
      any(sizes < 1) || any(sizes > n))
    stop(sprintf("'sizes' must be whole numbers in 1..%d", n), call. = FALSE)
  if (!is.numeric(es) || length(es) != length(sizes))
    stop(sprintf("'es' must be numeric with one score per size (%d), not %d values",
                 length(sizes), length(es)), call. = FALSE)
  if (!is.numeric(sampleSize) || length(sampleSize) != 1 || is.na(sampleSize) ||
      sampleSize < 3 || sampleSize %% 2 != 1)
    stop("'sampleSize' must be an odd whole number of at least 3", call. = FALSE)
  if (!is.numeric(eps) || length(eps) != 1 || is.na(eps) || eps < 2^-1000 || eps > 1)
    stop("'eps' must be a single number in [2^-1000, 1]", call. = FALSE)
  if (!is.numeric(threads) || length(threads) != 1 || is.na(threads) || threads < 1 ||
      threads != round(threads))
    stop("'threads' must be a whole number of at least 1", call. = FALSE)
  invisible()
}

multilevelRun <- function(ranked, sizes, es, sampleSize = 101, eps = 1e-50, threads = 1,
                          moves = 1, progress = NULL, exact = FALSE, fresh = TRUE,
                          warn = TRUE, meanSweeps = 0L) {
  if (is.null(progress)) progress <- showProgress(ranked, sizes, sampleSize, moves, threads)

  # The engine counts (levels, subsets at the score); probabilities and
  # their logarithms are computed here, so that no libm function of the
  # engine's platform sits between its integers and a table column.
  # eps: one floor, or one per set. A run goes down to the deepest floor of
  # its sets; a set resolved past its own floor is floored here, as a run of
  # its own would have been.
  keep <- (sampleSize - 1) / 2 / sampleSize
  maxLevels <- floorLevels(eps, sampleSize)
  run <- engineCall("qmMultilevel", as.double(ranked), as.integer(sizes), as.double(es),
                    as.integer(sampleSize), maxLevels, as.integer(threads),
                    as.double(moves), isTRUE(progress), isTRUE(exact), isTRUE(fresh),
                    as.integer(meanSweeps))
  run$atFloor <- run$atFloor | (!is.na(run$reached) & run$levels >= maxLevels)
  log2p <- run$levels * log2(keep) + log2(run$reached / sampleSize)
  m1 <- (sampleSize + 1) / 2
  log2err <- sqrt((floor(-log2p) + 1) * (trigamma(m1) - trigamma(sampleSize + 1))) / log(2)
  # The tail is at least 1 / choose(n, k): the observed set scores at its
  # own score. An estimate below it is raised to it.
  least <- -lchoose(length(ranked), sizes) / log(2)
  # A level where the chain could not move is harmless near the top of the
  # list, where the region above it holds a handful of subsets; it matters
  # where that region still held more than 2^10 of them, or when the run
  # then went past the one subset the region must contain (more than 3
  # log2err below the bound): a stuck chain halves p level after level.
  region <- run$boundLevel * log2(keep) - least
  atBound <- run$atBound & ((!is.na(region) & region > 10) |
                              (!is.na(log2p) & log2p < least - 3 * log2err))
  p <- ifelse(run$atFloor, eps, 2^pmax(log2p, least))
  log2err[run$atFloor] <- NA_real_
  result <- data.frame(p = p, log2err = log2err, levels = run$levels,
                       atFloor = run$atFloor, atBound = atBound, steps = run$steps,
                       regionMean = run$regionMean, regionMeanSe = run$regionMeanSe,
                       log2estimate = log2p)
  if (warn) warnMultilevel(result, eps)
  result
}

# The floor of a run in levels: it stops after floorLevels(eps) - 1 levels,
# where the median has passed (m / n)^levels <= eps.
floorLevels <- function(eps, sampleSize) {
  keep <- (sampleSize - 1) / 2 / sampleSize
  as.integer(ceiling(log2(eps) / log2(keep)))
}

# The warnings of a multilevelTail() result: the sets at the floor and at
# the chain's bound, named by `setIds` where given; `what` names the floored
# quantity, c(one, many).
warnMultilevel <- function(result, eps, what = c("a tail probability", "tail probabilities"),
                           setIds = NULL) {
  if (any(result$atFloor))
    warning(sprintf("%s %s below 'eps' = %g: reported as %g, without an error estimate",
                    countedSets(result$atFloor, setIds),
                    if (sum(result$atFloor) == 1) paste("has", what[1]) else paste("have", what[2]),
                    eps, eps), call. = FALSE)
  # atBound: on some level the chain accepted no move at all, or the sample
  # kept repeated points at the median; the levels above it are then not
  # independent halvings. Few moves near the top of a list are common and
  # harmless (the region above the level holds a handful of subsets), so they
  # do not count.
  if (any(result$atBound))
    warning(sprintf("%s: the multilevel chain could not move on some level, so %s may be wrong",
                    countedSets(result$atBound, setIds),
                    if (sum(result$atBound) == 1) "its p-value and error estimate" else
                      "their p-values and error estimates"), call. = FALSE)
  invisible(NULL)
}

# Whether a run shows its progress bar: in interactive sessions, unless
# options(quillmore.progress = FALSE), when the run is expected to take more
# than a few seconds. The expectation is rough: about 20 levels of 1.25 w
# proposals per subset (w the accepted swaps wanted, more on tied lists),
# each ~60 ns plus ~0.5 ns per member (bench/multilevel.R), shared by the
# threads.
showProgress <- function(ranked, sizes, sampleSize, moves, threads) {
  if (!progressWanted(Inf)) return(FALSE)
  k <- as.double(sizes)
  chain <- engineCall("qmChainSettings", as.double(ranked))
  w <- ceiling(moves * chain[["movesScale"]] *
               pmax(chain[["minMoves"]], k / chain[["membersPerMove"]]))
  progressWanted(sum(20 * sampleSize * 1.25 * w * (6e-8 + 5e-10 * k)) / threads)
}
