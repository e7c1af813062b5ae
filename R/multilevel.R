# Tail probabilities of enrichment scores far below 1/(permutations + 1), by
# adaptive multilevel splitting in the engine (src/quillmorestats/
# multilevel.cpp). Internal for now: enrichmentTable() will use it for the
# sets whose permutation p-value is too coarse.

#' Tail probabilities of enrichment scores by adaptive multilevel splitting
#'
#' For each set size `k` and observed score `e`, estimates the probability
#' that a uniformly random `k`-subset of the ranked list scores at least as
#' extreme as `e` on the same side: `P(ES >= e)` for `e >= 0` and
#' `P(ES <= e)` for `e < 0`, down to `eps`, with an error estimate.
#'
#' @section Method:
#' One side at a time: the score of a subset is its signed ES for `e >= 0` and
#' the negated ES for `e < 0` (mirrored), and the tail sought is
#' `P(score >= |e|)`. Subsets whose statistics are all zero have no ES and
#' count as the lowest score.
#'
#' 1. Draw `n = sampleSize` (odd, `n = 2m + 1`) uniformly random `k`-subsets
#'    and score each (see Scores). Each subset also carries an independent
#'    uniform `u`.
#' 2. Order the subsets by the pair `(score, u)`, lexicographically. The
#'    level `L` is the median pair. If its score reaches `|e|`, stop.
#'    Otherwise keep the `m` subsets above `L`, copy each once and one of them,
#'    chosen at random, a second time, and move all `n` with a Metropolis
#'    chain: replace a random member by a random non-member, draw a fresh
#'    `u'`, and accept only if `(score', u') > L`. The proposal is symmetric and
#'    the target uniform on the region above `L`, so the chain leaves the
#'    conditional law above the level unchanged; it runs a fixed number of
#'    proposals per subset (below), never until some count of acceptances,
#'    which would favour subsets that are easy to leave.
#' 3. Each level `i` then has `P((score, u) > L_i)` equal to a product of `i`
#'    independent Beta(m + 1, m + 1) factors. When the median score reaches
#'    `|e|` after `i` levels, the estimate is `(m / n)^i * c / n`, `c` the
#'    number of subsets reaching `|e|`: each level keeps `m` of `n`, and with
#'    that factor the estimate of `p` is unbiased however many levels a run
#'    happens to need (the factor 1/2, the mean of one Beta factor, would
#'    overestimate by `(1 + 1/(2m))^i`, 1.8 times at 60 levels for `n = 101`).
#' 4. Error: the standard deviation of the log2 of that product,
#'    `log2err = sqrt((floor(-log2 p) + 1) * (trigamma(m + 1) - trigamma(n + 1))) / log(2)`
#'    (the variance of the log of one Beta(m + 1, m + 1) factor is
#'    `trigamma(m + 1) - trigamma(2m + 2)`), 1.27 for `p = 1e-24` and
#'    `n = 101`. It assumes each chain forgets its parent; see `atBound`.
#' 5. Floor: when `(m / n)^(i + 1) <= eps` and the median score is still below
#'    `|e|`, the tail is below about `eps`: the run stops with `p = eps`,
#'    `log2err = NA` and `atFloor = TRUE`.
#'
#' Ties: with integer or repeated statistics many subsets share a score, and
#' the median can fall inside a run of equal scores. Ordering by `(score, u)`
#' makes the order continuous, so every level still keeps exactly `m` of `n`
#' and halves the probability in law, and the event `score >= |e|` is the
#' tail `(score, u) >= (|e| - tol, 0)` of the same order.
#'
#' Scores: every score in a run comes from one scorer, a function of the
#' subset alone (whatever swaps led to it), so the chain's target is exactly
#' the uniform law above the level for that score. Each chain keeps, for its
#' subset's members in rank order, the running sums `S_i` of their weights
#' `|stat|` and their misses `M_i` (rank - index); a swap shifts `S` and `M`
#' by constants over the members between the removed and the inserted one and
#' `S` after both, and the score is the largest `S_i - c M_i` or the smallest
#' `S_(i-1) - c M_i` (`c = NR / (N - k)`) over the members, divided by `NR`:
#' one vectorised pass over the members. The weights are rounded to integers
#' at a power-of-two scale per set size at which the `k` largest sum to at
#' most `2^52`, so every `S` is an exact binary64 sum in any order; integer
#' statistics stay exact. A score differs from the exact one (as
#' [enrichmentTable()] computes it) by rounding: at most about
#' `(4 k T / NR + 5 N) * 2^-53`, `T` the sum of the `k` largest weights, which
#' lies within `tol = 10 N * .Machine$double.eps`, the tolerance of the
#' permutation null, unless the subset's mean weight `NR / k` is below
#' `T / (3.75 N)`. A score within `tol` of `|e|` counts as reaching it, as in
#' the permutation null; when the running score's maximum and minimum have
#' magnitudes within `tol`, the exact scorer picks between them. With
#' `exact = TRUE` every score is the exact one instead (the slow reference);
#' on statistics without ties both make the same chain, bit for bit.
#'
#' Chain length: each subset should make about
#' `w = ceil(moves * max(100, k / 4))` accepted swaps per level. With fewer,
#' copies of one parent stay measurably correlated on real data
#' (`bench/README.md`): on 18 Gene Ontology sets of the bundled example (18
#' to 440 members, tails of 7e-5 to 1.3e-3 from 400,000 random sets, 40
#' calls each) the spread of `log2(p)` was 1.40, 1.17 and 1.08 times
#' `log2err` with 50, 100 and 200 swaps for every size and chains on every
#' level, and 1.09, 1.02 and 0.96 with the fresh draws below; at tails below
#' 1e-8, against calls with 800 swaps, 1.06 to 1.07 with 100 swaps and 0.95
#' to 1.02 with 200 on 37 runs of 109 to 500 members, and 1.05 and 1.03 on
#' 26 runs of 20 to 99 members. Every size takes 100 swaps (a quarter of the
#' members beyond 400): half the time of 200, for a spread some 5% above
#' `log2err` at small tails
#' (`tests/testthat/test-multilevel-calibration.R` guards one). The number
#' of proposals per subset and level is `ceil(w / a)`, `a` the acceptance
#' rate of the previous level of chains (1/2 before the first), at least 10
#' and at most `max(8 * w, 20000 / k)`. The default `moves = 1` was also
#' checked against exact tail probabilities (closed forms, enumeration, plain
#' sampling and, for 200 and 400 members, the exact law of the running score
#' of equal statistics; see `tests/testthat/test-multilevel.R`).
#'
#' Fresh draws: while the region above a level is likely, new subsets above
#' it are cheaper to draw than to reach by chains, and they are what the
#' chains approximate. The `m` subsets kept are independent draws from the
#' law above the level already (the order is continuous), so `n - m` fresh
#' uniformly random subsets above it, by rejection, make the next sample an
#' exact independent one. A level is refilled so when the expected draws,
#' `(n - m) / (m / n)^i` at level `i`, cost less than the chains would (a
#' rough cost per draw and per proposal, in the comments of
#' `src/quillmorestats/multilevel.cpp`): by that rule about the first four levels
#' for 50 members and the first three for 500. The draws stop at four times
#' their expected number (plus 1,000) or at the number of proposals the
#' chains would make, and the level then goes to chains. The first levels then add no
#' correlation at all: the spread above fell from 1.18 to 0.93 times
#' `log2err` on the sets under 100 members.
#'
#' Bounds: at most `ceil(log(eps) / log(m / n))` levels (164 for `1e-50` and
#' `n = 101`), each with at most `n * max(8 * w, 20000 / k)` proposals of
#' `O(k)` each or as many fresh draws, so
#' no input makes a run hang; a set whose chain needed more proposals than
#' the bound, or whose sample held copies that never moved apart, reports
#' its estimate with `atBound = TRUE`: the chain may not have forgotten the
#' parents and `log2err` is then optimistic. This happens when the region
#' above a level is a handful of subsets that a swap rarely reaches, as for
#' sets made of the very top of the list.
#'
#' Shared runs: the levels of a run depend on the set size and the side only,
#' not on the observed score, which decides only where the run stops. So the
#' sets of one size and one side share one run, continued until the most
#' extreme of their scores is reached, and each set takes the estimate of the
#' level at which its own score is: the same estimate, with the same law, as
#' a run of its own from the same random numbers (tested bit for bit), at the
#' cost of the longest run alone. Estimates of sets of one size and side are
#' then dependent, as their permutation p-values are (the permutation null
#' scores every size from the same random sets); duplicate sets get the same
#' p-value. On Gene Ontology biological process (277 multilevel sets, 192
#' sizes and sides) the whole table takes 15.4 s on one thread instead of
#' 22.7 s (`bench/README.md`).
#'
#' Reproducibility: one 64-bit seed is drawn from R's generator per call, and
#' the run of the sets of one size and side draws from the stream of the
#' first of them, so `set.seed()` fixes the result and the number of threads
#' never changes it.
#'
#' @param ranked The statistics in rank order (decreasing), as
#'   `rankStats()` gives them.
#' @param sizes Set sizes, whole numbers in `1..length(ranked)`.
#' @param es Observed enrichment scores, one per size; `NaN` gives `NA`.
#' @param sampleSize Subsets per level, odd, at least 3.
#' @param eps Floor of the tail probability, in `[2^-1000, 1]`.
#' @param threads Worker threads.
#' @param moves Scale of the chain's accepted swaps per subset and level (see
#'   Chain length).
#' @param progress Draw a progress bar (sets done of sets to do) on stderr.
#'   By default in interactive sessions for runs expected to take more than
#'   a few seconds, unless `options(quillmore.progress = FALSE)`.
#' @param exact Score every subset with the exact sequential scorer instead of
#'   the incremental one: the slow reference, for tests and the benchmark.
#' @param fresh Refill likely levels with fresh draws (see Fresh draws);
#'   `FALSE` moves every level by chains, for the benchmark of the chain.
#' @param warn Warn about the sets at the floor and at the bound
#'   (`warnMultilevel()`); `FALSE` leaves that to the caller.
#' @return A data frame with one row per set: `p` (the tail probability),
#'   `log2err` (its standard error in log2, `NA` at the floor), `levels`,
#'   `atFloor`, `atBound`, `steps` (chain proposals and fresh draws made, up
#'   to the set's own level). A warning counts the sets at the floor and at the
#'   bound, unless `warn = FALSE`.
#' @keywords internal
#' @noRd
multilevelTail <- function(ranked, sizes, es, sampleSize = 101, eps = 1e-50, threads = 1,
                           moves = 1, progress = NULL, exact = FALSE, fresh = TRUE,
                           warn = TRUE) {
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
  if (is.null(progress)) progress <- showProgress(sizes, sampleSize, moves, threads)

  # The engine counts (levels, subsets at the score); probabilities and
  # their logarithms are computed here, so that no libm function of the
  # engine's platform sits between its integers and a table column.
  keep <- (sampleSize - 1) / 2 / sampleSize
  maxLevels <- ceiling(log2(eps) / log2(keep))
  run <- engineCall("qmMultilevel", as.double(ranked), as.integer(sizes), as.double(es),
                    as.integer(sampleSize), as.integer(maxLevels), as.integer(threads),
                    as.double(moves), isTRUE(progress), isTRUE(exact), isTRUE(fresh))
  log2p <- run$levels * log2(keep) + log2(run$reached / sampleSize)
  p <- ifelse(run$atFloor, eps, 2^log2p)
  m1 <- (sampleSize + 1) / 2
  log2err <- sqrt((floor(-log2p) + 1) * (trigamma(m1) - trigamma(sampleSize + 1))) / log(2)
  log2err[run$atFloor] <- NA_real_
  result <- data.frame(p = p, log2err = log2err, levels = run$levels,
                       atFloor = run$atFloor, atBound = run$atBound, steps = run$steps)
  if (warn) warnMultilevel(result, eps)
  result
}

# The warnings of a multilevelTail() result: the sets at the floor and at
# the chain's bound.
warnMultilevel <- function(result, eps) {
  floored <- sum(result$atFloor)
  if (floored > 0)
    warning(sprintf("%d %s below 'eps' = %g: reported as %g, without an error estimate",
                    floored, if (floored == 1) "set has a tail probability" else
                      "sets have tail probabilities", eps, eps), call. = FALSE)
  bounded <- sum(result$atBound)
  if (bounded > 0)
    warning(sprintf("%d %s the chain's step bound: %s error estimate may be optimistic",
                    bounded, if (bounded == 1) "set reached" else "sets reached",
                    if (bounded == 1) "its" else "their"), call. = FALSE)
  invisible(NULL)
}

# Whether a run shows its progress bar: in interactive sessions, unless
# options(quillmore.progress = FALSE), when the run is expected to take more
# than a few seconds. The expectation is rough: about 20 levels of 1.25 w
# proposals per subset (w the accepted swaps wanted), each ~60 ns plus
# ~0.5 ns per member (bench/multilevel.R), shared by the threads.
showProgress <- function(sizes, sampleSize, moves, threads) {
  if (!interactive() || !isTRUE(getOption("quillmore.progress", TRUE))) return(FALSE)
  k <- as.double(sizes)
  chain <- engineCall("qmChainSettings")
  w <- ceiling(moves * pmax(chain[["minMoves"]], k / chain[["membersPerMove"]]))
  seconds <- sum(20 * sampleSize * 1.25 * w * (6e-8 + 5e-10 * k)) / threads
  seconds > 3
}
