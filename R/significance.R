#' Significance of enrichment scores: NES, p-values and FDR
#'
#' [enrichmentTable()] and [enrichment()] judge each enrichment score against
#' a gene-set permutation null: for a set of \eqn{k} members found in the
#' list, the scores of uniformly random \eqn{k}-subsets of the ranks of the
#' same ranked list, `nperm` of them. Sets of the same size share their
#' null draws.
#'
#' @section Definitions:
#' With \eqn{ES} the observed score and \eqn{v} the null scores of the
#' set's size:
#' * `tail = "both"` (default): \eqn{ES} is the signed enrichment score, and
#'   everything is conditional on its sign. For \eqn{ES \ge 0},
#'   \eqn{NES = ES / mean(v : v \ge 0)} and
#'   \eqn{p = (1 + \#\{v \ge ES\}) / (1 + \#\{v \ge 0\})}; for
#'   \eqn{ES < 0}, \eqn{NES = ES / mean(|v| : v < 0)} and
#'   \eqn{p = (1 + \#\{v \le ES\}) / (1 + \#\{v < 0\})}. NES keeps the
#'   sign of ES.
#' * `tail = "up"`: the score is the maximum deviation only, the largest
#'   running score (\eqn{ES^+}, the `es` column then holds it, with its peak
#'   and the members up to the peak as leading edge);
#'   \eqn{NES = ES^+ / mean(v^+)} and
#'   \eqn{p = (1 + \#\{v^+ \ge ES^+\}) / (1 + nperm)}.
#' * `tail = "down"`: the minimum deviation only, the smallest running score
#'   (\eqn{ES^-}, leading edge from its peak on);
#'   \eqn{NES = ES^- / mean(|v^-|)} and
#'   \eqn{p = (1 + \#\{v^- \le ES^-\}) / (1 + nperm)}.
#'
#' Every score, observed, null or multilevel, weighs a member by
#' \eqn{|statistic|^{weight}} (`weight`, 1 by default; see the section
#' "Weight" of [enrichment()]).
#'
#' `nMoreExtreme` is the count in the numerator minus 1 and `nNull` the count
#' in the denominator minus 1, so `pval` is never below `1 / (nNull + 1)`.
#' `padj` is [stats::p.adjust()] with `method = "BH"` over the sets that have
#' a `pval`. Null draws whose members all have statistic 0 have no score and
#' are not counted (for `"up"` and `"down"`, `nNull` is then below `nperm`).
#'
#' @section Unbalanced statistics:
#' When most statistics share a sign, random sets rarely score with the
#' other sign: in the bundled `myoblast` data (68% positive, the largest
#' magnitudes positive) about 0.3% of random sets of 243 genes have a
#' negative score, so 1,000 permutations give about 3 negative null scores
#' and a p-value that cannot go below 1/4. When a set's side has fewer than
#' 20 null scores, the multilevel stage (below, "Small p-values") estimates
#' the sign's probability, the set's p and the null mean behind its NES.
#' Without it (`eps = 1`, or `tail = "up"` or `"down"`, whose null is every
#' draw, for too few defined draws) its `nes` and `pval` are NA, and one
#' warning names the sets and the remedies: the one-tailed scores, or a
#' larger `nperm`. `nNull` shows how many null scores each permutation p
#' rests on.
#'
#' @section Equal scores:
#' The observed score is bit-reproducible (the running score's binary64
#' value in its fixed order; see "Accuracy" in [enrichment()]). The
#' null of sizes up to 2,000 is scored by a faster method (below) whose
#' result differs from the exact one by rounding only; the sum of both rounding errors is at most
#' \eqn{(N + 9k + 10) u} for a list of \eqn{N} genes, \eqn{u = 2^{-53}}. A null
#' score within \eqn{tol = 10 N \epsilon} (\eqn{\epsilon} = `.Machine$double.eps`,
#' twice that bound) of the observed one counts as equal to it, so scores
#' that are equal in exact arithmetic, as tied statistics give, are counted
#' as ties. When the largest and smallest running score of a null draw are
#' within `tol` in magnitude, the draw is rescored exactly, so its sign
#' follows the same first-rank rule as the observed score.
#'
#' @section Small p-values:
#' A permutation p-value cannot go below \eqn{1 / (nNull + 1)}, and with few
#' null scores as extreme as the observed one it is coarse. For `tail =
#' "both"` and `eps < 1`, sets with fewer than 10 such null scores
#' (`nMoreExtreme < 10`, where the permutation estimate has a relative error
#' above about 1/3) are estimated again by adaptive multilevel splitting: a
#' sample of 101 random sets of the same size is moved, level by level, into
#' the region of scores above its median by a Markov chain of member swaps,
#' so that each level halves the probability; the tail probability
#' \eqn{P(ES \ge e)} (or \eqn{P(ES \le e)}) is \eqn{(50/101)^{levels}} times
#' the final share at or beyond \eqn{e}, at a cost that grows with
#' \eqn{-\log p}. While the region above a level is still likely, fresh random
#' sets above it replace the chain (an exact independent sample), and the sets
#' of one size and one sign share one run, each taking the estimate of the
#' level its own score reaches, so duplicate sets get the same p-value.
#' `pval` is that tail divided by the probability of the score's sign, as for
#' the permutation p-value: the permutation estimate of the sign's
#' probability (the share of all `nperm` random sets that score with that
#' sign: the tail is taken over all sets, so those without a score, whose
#' members all have statistic 0, count in both), or, for a sign the null too rarely gives (fewer than 20 null
#' scores), a multilevel estimate of it too, from a run of its own to the
#' level of score 0, so that such sets get a p-value instead of `NA`. Their
#' `nes` divides by the mean magnitude of the scores of their sign,
#' \eqn{E[|ES| \mid sign]}, estimated by 5 more levels of chains held at
#' score 0 from that run. Its error is measured only on the bundled data:
#' for sets of 243 and 350 genes, 0.69% and 0.64% root mean square relative
#' error over 20 seeds each (at most 1.39% and 1.27%) against
#' \eqn{4 \times 10^6} permutations, whose own error (about 0.3% and 0.6%) is
#' included (`bench/rare-sign-nes.R`); other lists and sizes can have larger
#' errors, and no bound is known. It costs about 9 ms per set size. `nNull`
#' still counts the permutation scores of the sign. `log2err` is the standard
#' deviation of \eqn{\log_2 p}: for a multilevel p-value
#' \eqn{\sqrt{(\lfloor -\log_2 p \rfloor + 1)(\psi_1(51) - \psi_1(102))} / \log 2}
#' (\eqn{\psi_1} the trigamma function), combined with the error of the
#' sign's probability as independent (they come from separate draws); for
#' a permutation p-value
#' the binomial
#' \eqn{\sqrt{(1 - p) / (nNull \cdot p)} / \log 2}.
#' A multilevel p is unbiased on average, its logarithm is not: with
#' `log2err` \eqn{s}, \eqn{\log_2 p} lies on average about
#' \eqn{(\log 2 / 2) s^2} below the true value (for a log-normal error; the
#' mean of a logarithm is below the logarithm of the mean), so at deep tails `log2(pval)` is biased low, by a growing
#' share of `log2err`. Measured: for the top 40 of 8,000 normal statistics
#' (tail \eqn{2^{-359}}, `log2err` 2.73) the mean of
#' \eqn{(\log_2 p - \log_2 p_{exact}) / log2err} over 24 runs was -0.69
#' (`bench/extreme-gene.R`).
#'
#' `eps` is a floor on `pval` itself (the tail divided by the sign's
#' probability, not the tail): a set whose p is below `eps` gets
#' `pval = eps` and `log2err = NA`, with one warning that names such sets.
#' Each set has one estimate, chosen by its permutation count alone: the
#' multilevel one, floored at `eps`, for the sets above (fewer than 10 null
#' scores as extreme), the permutation one for the others. It is never the
#' smaller of the two, which would be biased low exactly where p-values are
#' thresholded, so a multilevel `pval` may be above the permutation
#' estimate. The runs' draws do not depend on `eps`, which only ends them,
#' so `pval` never decreases as `eps` grows; `eps = 1` turns the stage off
#' and keeps every permutation p. Near the count of 10 the choice is
#' conservative: a set whose true p is just below that count's
#' permutation p (about \eqn{10 / nNull}) keeps the permutation estimate when
#' its count is 10 or more by chance, which is then above its true p
#' (`bench/null-calibration.R` measures it). A rare sign's run goes
#' down to `min(eps, 1e-50)` whatever `eps` (the floor bounds p, not the
#' probability of a sign, so a coarse `eps = 0.05` still gives such sets
#' their p); a sign less likely than that leaves its sets' p `NA`, named in
#' the warning about few null scores.
#' Tied scores, as integer statistics give, are ordered by a random number
#' drawn with each set, so that every level keeps exactly 50 of 101 sets
#' however discrete the scores. Every run ends: it has at most
#' \eqn{\lceil \log(eps) / \log(50/101) \rceil} levels (164 for `1e-50`),
#' each with a bounded number of chain steps. The chain draws the incoming
#' gene from a density fitted at each level to the ranks and weights the
#' subsets above it hold, with the Metropolis-Hastings correction that keeps
#' their law uniform, so that it moves even at the very top of long lists.
#' On lists of heavily tied statistics (more than 10% of the genes sharing
#' their statistic with a neighbour) it makes up to 4 times the swaps per
#' level, and the runs take as much longer: near the top of such a list few
#' swaps change a set's score. At `weight = 0` every gene weighs 1, so every
#' list counts as tied: with the ordinary swaps the estimates of top-k tails
#' spread up to 1.35 times `log2err`, with 4 times 0.66 to 0.94
#' (`bench/weight-zero-moves.R`).
#' The proposal's weight bins count down from at most \eqn{2^{40}} times the
#' median nonzero magnitude, so that one extreme statistic (\eqn{-10^{16}}
#' among values near 1) does not put every other gene in one bin. A tail is
#' never reported below \eqn{1 / choose(N, k)}: the observed set is one
#' subset at its own score. A set whose chain could not move at all on some
#' level where the region above it still held more than \eqn{2^{10}}
#' subsets, or whose run went more than 3 `log2err` below that bound, is
#' named in a warning: its p-value and `log2err` may be wrong (a level
#' without a move near the top of a list, where that region holds a handful
#' of subsets, is common and harmless). With
#' `tail = "up"` or `"down"` the permutation p-values are kept. Runs score
#' subsets with integer-scaled weights; where a few extreme statistics would
#' leave ordinary weights with too few bits (one statistic of \eqn{-10^{16}}
#' among values near 1), the runs of that list score every subset exactly
#' instead, slower but with the same law.
#'
#' @section What a row depends on:
#' Under one seed, a set's `nes`, `pval`, `log2err`, `nMoreExtreme` and
#' `nNull` depend only on the statistics, `nperm`, `eps`, `tail` and the
#' set's own members, not on the other sets or their order:
#' `enrichment(stats, sets[i])` gives the row of set `i` in
#' `enrichmentTable(stats, sets)`, and a subset or a reordering of the sets
#' gives the same rows (`padj`, which adjusts over the sets of the call,
#' aside). Each null sample has its own random stream, and the sets of a size
#' up to 2,000 use its first draws, so sets of different sizes see overlapping
#' null draws (their null scores are correlated, by design, which keeps the
#' null cheap); a larger size draws from a stream of its own size;
#' each multilevel run has the stream of its set size and sign, and sets of
#' one size and sign share it. One exception: where `nperm` times the
#' number of distinct set sizes exceeds \eqn{2^{27}} (about
#' \eqn{1.3 \times 10^8}), the null's chunks grow with the number of sizes,
#' and the null means behind `nes` can then differ in their last bits
#' between calls with different collections.
#'
#' @section The null algorithm:
#' Each sample is one random sequence of \eqn{K} distinct ranks, \eqn{K} the
#' largest set size up to 2,000, drawn by a partial Fisher-Yates shuffle. Its
#' ranks are inserted one at a time into a sorted prefix; the first \eqn{k} are a
#' uniform \eqn{k}-subset, so after each insertion whose prefix size is a
#' size among the sets the prefix is scored and counted for the sets of
#' that size. For the prefix's members in rank order, with \eqn{S_i} their
#' cumulative weight and \eqn{m_i} the misses before member \eqn{i}, the
#' maximum is \eqn{\max_i (S_i / N_R - m_i / (N - k))} (or rank 1) and the
#' minimum is over the points just before the members (or ranks 1 and
#' \eqn{N}). An insertion moves the members after it one place up, adds its
#' weight to their \eqn{S} and takes one miss off their \eqn{m}; that update
#' and the scoring are one vectorised pass, \eqn{O(k)}, so a sample costs
#' \eqn{O(K^2)} with small constants (vectorised for SSE2, AVX2 or AVX-512
#' as the processor allows; every build gives identical results). Block-wise convex hulls give
#' \eqn{O(K^{1.5})}, but for gene sets of up to 500 members the single pass
#' measured faster here; `bench/README.md` has the figures: about 90 µs per
#' sample at \eqn{K = 500}.
#'
#' A size above 2,000 (a constant, the same for every collection, so that a
#' set's null never depends on the other sets) stays out of the sequence,
#' whose cost would grow with its square for every sample: each such size
#' draws its own uniform \eqn{k}-subsets, from a random stream keyed by the
#' sample and the size, by rejection in a bit set of the \eqn{N} ranks (of
#' the ranks left out, when \eqn{2k > N}), in \eqn{O(k + N/64)}, and scores
#' them with the exact scorer of the observed score, so that for `tail =
#' "both"` their sign follows the same first-rank rule. A size drawn on its
#' own costs about 13 ns per member and sample, the sequence about
#' \eqn{K^2/8} ns per sample for all sizes up to \eqn{K}; how the limit was
#' chosen is measured in `bench/README.md` ("Sets far larger than the rest").
#'
#' Each sample is drawn from its own random stream, seeded from one 64-bit
#' number taken from R's generator; samples are cut into chunks of a fixed
#' size (64, more only for very large `nperm`), merged in chunk order:
#' `set.seed()` fixes the result, and it is identical for any number of
#' `threads`. A run can be interrupted; it stops within a fraction of a
#' second, on worker threads or, where none can be started, on R's own.
#' Ctrl-C then raises R's own interrupt (a condition of class `interrupt`,
#' which `try()` does not catch, so a loop stops as it would in plain R); a
#' [setTimeLimit()] limit raises an error starting "interrupted (reached
#' elapsed time limit)".
#'
#' The default `nperm = 10000` puts the floor of p at about \eqn{10^{-4}}
#' and gives a p near 0.05 a standard error of about 0.002; at \eqn{K = 500}
#' it takes about a second on one thread. In interactive sessions a run
#' expected to take more than a few seconds shows a progress bar, as the
#' multilevel stage does; `options(quillmore.progress = FALSE)` turns both
#' off.
#'
#' @name significance
#' @seealso [enrichmentTable()], [enrichment()]
#' @examples
#' sets <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
#' set.seed(1)
#' table <- enrichmentTable(myoblast, sets, nperm = 2000, tail = "up")
#' table[order(table$padj), c("set", "es", "nes", "pval", "padj", "nNull")]
NULL

# Significance of enrichment scores by gene-set permutation, shared by
# enrichmentTable() and enrichment(): the arguments' checks, the engine call,
# and the columns and warning it adds.

# Least null count on a set's side for NES and p: below it p could never go
# under 1 / 21 and the null mean rests on a handful of values.
minNullCount <- 20L

# The significance settings of a request, checked: `nperm`, `tail`,
# `threads`, `eps`; `multilevel`, the one rule for when the multilevel stage
# runs (the signed score, eps < 1); `null`, "sets" for the gene-set
# permutation null of runPipeline(), "labels" where the caller permutes
# labels instead and the pipeline only scores.
checkSignificanceArgs <- function(nperm, tail, threads, eps = 1e-50, null = "sets") {
  checkNumber(eps, "eps", 2^-1000, 1, range = " in [2^-1000, 1]")
  checkNumber(nperm, "nperm", 0, .Machine$integer.max, whole = TRUE)
  if (identical(tail, c("both", "up", "down"))) tail <- "both"
  if (!is.character(tail) || length(tail) != 1 || !tail %in% c("both", "up", "down"))
    abortQuillmore(sprintf("'tail' must be one of \"both\", \"up\" or \"down\", not %s",
                           showValue(tail)),
                   if (is.character(tail) && length(tail) == 1) "value" else "type")
  checkNumber(threads, "threads", 1, 1024, whole = TRUE)
  multilevel <- tail == "both" && eps < 1
  # NES divides by the mean of at least minNullCount null scores of the
  # set's side: with fewer permutations no set can have one, unless the
  # multilevel stage estimates it.
  if (nperm > 0 && nperm < minNullCount && !multilevel)
    warning(sprintf(paste("'nperm' is %s, below %d: NES needs the mean of at least %d null",
                          "scores of a set's side, so 'nes' is NA for every set; use",
                          "nperm >= %d (the default is 10000)"),
                    formatValue(nperm), minNullCount, minNullCount, minNullCount), call. = FALSE)
  list(nperm = as.integer(nperm), tail = tail, threads = as.integer(threads),
       eps = as.double(eps), multilevel = multilevel, null = null)
}

tailCode <- function(tail) match(tail, c("both", "up", "down")) - 1L

# The permutation stage: null counts of each set's observed score `es` (for
# `tail`) among random sets of its size; progress: draw a progress bar (by
# default in interactive sessions for long runs).
permuteSets <- function(ranked, size, es, nperm, tail, threads, progress = NULL) {
  if (length(size) == 0) {
    empty <- double()
    return(list(nMoreExtreme = empty, nNull = empty, nullMean = empty, nDefined = empty))
  }
  threads <- nullThreads(threads, nperm, length(ranked), length(size), size)
  if (is.null(progress))
    progress <- progressWanted(nullSeconds(length(ranked), size, nperm, threads))
  engineCall("qmPermuteSets", as.double(ranked), as.integer(size), as.double(es), nperm,
             tailCode(tail), threads, isTRUE(progress))
}

# The sizes the null scores on its shared prefix (up to the engine's
# constant) and those it draws on their own, of the distinct `sizes`.
nullSizes <- function(sizes) {
  sizes <- unique(as.double(sizes))
  shared <- sizes <= engineCall("qmNullPrefixMaxSize")
  list(prefix = max(0, sizes[shared]), own = sizes[!shared])
}

# Working memory of all null workers together stays under this many bytes.
nullThreadMemory <- 2^28

# The threads the null can use: no more than its chunks of 64 samples, and
# no more than fit in nullThreadMemory, as each worker keeps its own arrays
# (about 24 bytes per gene, 8 per set, 64 per rank of the prefix and 4 per
# member of the largest size drawn on its own). Results do not depend on it.
nullThreads <- function(threads, nperm, n, nSets, sizes) {
  split <- nullSizes(sizes)
  perWorker <- 24 * n + 8 * nSets + 64 * split$prefix + 4 * max(0, split$own) + 4096
  as.integer(max(1, min(threads, ceiling(nperm / 64), floor(nullThreadMemory / perWorker))))
}

# The null's expected time in seconds, roughly: per sample, the prefix's
# passes, quadratic in its largest size, and a draw and exact scoring per
# size above it, linear in the size and the list (bench/large-sets.R).
nullSeconds <- function(n, sizes, nperm, threads) {
  split <- nullSizes(sizes)
  perSample <- 1.25e-10 * split$prefix^2 + sum(1.3e-8 * split$own + 1e-9 * n)
  nperm * perSample / threads
}

# NES, nominal p and the counts behind them, from the observed scores and
# their permuteSets() counts; NA where the set's side has fewer than
# minNullCount null scores, and where the score itself is undefined.
significanceColumns <- function(es, null) {
  few <- !is.na(null$nNull) & null$nNull < minNullCount
  nes <- es / null$nullMean
  pval <- (1 + null$nMoreExtreme) / (1 + null$nNull)
  nes[few] <- NA_real_
  pval[few] <- NA_real_
  list(nes = nes, pval = pval, nMoreExtreme = as.integer(null$nMoreExtreme),
       nNull = as.integer(null$nNull), few = few)
}

# The warning for sets whose side has too few null scores, once per call.
# With tail "both" that is a sign the null rarely gives: with eps < 1 the
# multilevel stage has estimated every such sign but those less likely than
# signFloor(eps), and otherwise it or the one-tailed scores are the remedies; with "up"
# or "down" every draw counts, so only a larger 'nperm' helps. Where the
# multilevel stage cannot help and nperm is below minNullCount,
# checkSignificanceArgs() has said so already.
warnFewNull <- function(few, es, setIds, sig) {
  nperm <- sig$nperm
  if (!any(few) || (nperm < minNullCount && !sig$multilevel)) return(invisible())
  sets <- countedSets(few, setIds)
  if (sig$tail != "both") {
    warning(sprintf(paste("NES and p are NA for %s: fewer than %d of %d random sets of the same",
                          "size have a score (their members all have statistic 0); raise 'nperm'"),
                    sets, minNullCount, nperm), call. = FALSE)
    return(invisible())
  }
  side <- if (all(es[few] < 0)) "a negative" else if (all(es[few] >= 0))
    "a positive" else "their"
  if (sig$multilevel) {
    warning(sprintf(paste0(
      "NES and p are NA for %s: random sets of the same size score with %s sign with ",
      "probability below %g; use tail = \"up\" or \"down\" to score one tail of every set"),
      sets, side, signFloor(sig$eps)), call. = FALSE)
    return(invisible())
  }
  warning(sprintf(paste0(
    "NES and p are NA for %s: fewer than %d of %d random sets of the same size ",
    "scored with %s sign, as the statistics are unbalanced; use eps < 1 (the default is ",
    "1e-50) to estimate them by multilevel splitting, tail = \"up\" or \"down\" to score ",
    "one tail of every set, or raise 'nperm'"),
    sets, minNullCount, nperm, side), call. = FALSE)
}

# Below this many null scores at least as extreme as the observed one, a
# multilevel estimate is more precise than the permutation count (both have
# a relative error of about 1/3 there).
minMoreExtreme <- 10L

# The sd of log2(p) for a permutation estimate p of m null scores: the
# binomial sd of p, relative to p, in log2 units.
permutationLog2err <- function(p, m) sqrt((1 - p) / (m * p)) / log(2)

# The multilevel stage for the p-values that the permutation null cannot
# resolve (see ?significance, "Small p-values"): sets with fewer than
# minMoreExtreme null scores as extreme as theirs, and sets whose sign the
# null too rarely gives (`few`). Only for the signed score (tail "both"): the
# chain levels on the signed score.
#
# One estimator per set, chosen by the permutation count alone: a refined
# set's p is max(eps, tail / P(sign)), never the smaller of two estimates
# (the minimum of two unbiased estimates is biased low, exactly where users
# threshold). The run's draws do not depend on eps, which only ends it
# (at the tail eps P(sign)), so p never decreases as eps grows.
refineSignificance <- function(cols, es, null, ranked, size, sig, setIds = NULL) {
  cols$log2err <- permutationLog2err(cols$pval, cols$nNull)
  cols$multilevel <- rep(FALSE, length(cols$pval))
  if (!sig$multilevel) return(cols)
  eps <- sig$eps
  threads <- sig$threads
  defined <- !is.na(es) & es != 0
  refine <- which(defined & (cols$few | (!is.na(cols$nMoreExtreme) &
                                           cols$nMoreExtreme < minMoreExtreme)))
  if (length(refine) == 0) return(cols)
  sign <- signProbability(cols, es, null, ranked, size, refine, eps, threads, sig$nperm)
  known <- !is.na(sign$p)  # a rare sign below signFloor(eps) has no p: NA, in warnFewNull()
  refine <- refine[known]
  if (length(refine) == 0) return(cols)
  signP <- sign$p[known]
  tailEps <- pmax(eps * signP, 2^-1000)
  run <- multilevelRun(ranked, size[refine], es[refine], eps = tailEps, threads = threads,
                       warn = FALSE)
  # Below eps: at the run's floor, or resolved just past it (the floor is
  # counted in whole levels).
  floored <- run$atFloor | run$p / signP < eps
  warnMultilevel(data.frame(atFloor = floored, atBound = !floored & run$atBound), eps,
                 c("a p-value", "p-values"), setIds[refine])
  cols$log2err[refine] <- ifelse(floored, NA_real_, sqrt(run$log2err^2 + sign$err[known]^2))
  cols$pval[refine] <- ifelse(floored, eps, pmin(1, run$p / signP))
  rare <- cols$few[refine]
  cols$nes[refine][rare] <- es[refine][rare] / sign$mean[known][rare]
  cols$few[refine] <- FALSE
  cols$multilevel[refine] <- TRUE
  cols
}

# The least probability of a rare sign that its run estimates: eps bounds
# p, not the probability of a sign, so a coarse eps (0.05) still gives the
# sets of a rare sign their p; but never below eps itself.
signFloor <- function(eps) min(eps, 1e-50)

# Chain levels held at score 0 after a rare sign's run reaches it, for the
# mean magnitude of the scores of that sign behind NES: about 0.6% standard
# error on the bundled data, at about 2 ms a level for sets of 350 genes
# (bench/rare-sign-nes.R; 10 levels gave 0.5% at twice the cost, which the GO
# table's time on one thread could not spare).
signSweeps <- 5L

# The probability of each refined set's sign and its log2err: the
# permutation estimate, the share of all `nperm` draws with that sign (the
# tail is taken over all subsets, those without a score, whose members all
# have statistic 0, included), or for a sign the null too rarely gives (`few`) a
# multilevel estimate from a run of its own, to the level of score 0 (NA
# when below signFloor(eps)). For those sets also the mean magnitude of the scores of
# their sign, E[|ES| | sign], the null mean behind their NES, from chains
# held at score 0 (NA for the others). The run is made even for no such
# set, so that the tail run's seed is the same whichever sets a call has.
signProbability <- function(cols, es, null, ranked, size, refine, eps, threads, nperm) {
  floor <- signFloor(eps)
  p <- null$nNull[refine] / nperm
  err <- permutationLog2err(p, nperm)
  rare <- cols$few[refine]
  edge <- ifelse(es[refine][rare] < 0, -.Machine$double.xmin, 0)
  run <- multilevelRun(ranked, size[refine][rare], edge, eps = floor, threads = threads,
                       warn = FALSE, meanSweeps = signSweeps)
  p[rare] <- ifelse(run$atFloor | run$p < floor, NA_real_, run$p)
  err[rare] <- ifelse(is.na(run$log2err), 0, run$log2err)
  mean <- rep(NA_real_, length(refine))
  mean[rare] <- run$regionMean
  list(p = p, err = err, mean = mean)
}

# The significance of observed scores `es` of sets of sizes `size`, named
# `setIds` in warnings: the permutation stage, then the multilevel stage
# where it is needed; nes, pval, padj, log2err, multilevel, nMoreExtreme,
# nNull.
setSignificance <- function(es, size, setIds, ranked, sig) {
  null <- permuteSets(ranked, size, es, sig$nperm, sig$tail, sig$threads)
  cols <- refineSignificance(significanceColumns(es, null), es, null, ranked, size, sig, setIds)
  warnFewNull(cols$few, es, setIds, sig)
  cols$padj <- stats::p.adjust(cols$pval, method = "BH")
  cols
}

# An enrichment table with the significance of its scores: nes, pval, padj,
# log2err, nMoreExtreme and nNull, and the attributes tail and nperm; as it
# is for nperm = 0.
addSignificance <- function(table, ranked, sig) {
  if (sig$nperm == 0) return(table)
  cols <- setSignificance(table$es, table$size, table$set, ranked, sig)
  for (col in c("nes", "pval", "padj", "log2err", "nMoreExtreme", "nNull"))
    table[[col]] <- cols[[col]]
  attr(table, "tail") <- sig$tail
  attr(table, "nperm") <- sig$nperm
  table
}
