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
#' null is scored by faster methods (below) whose result differs from the
#' exact one by rounding only; the sum of both rounding errors is at most
#' \eqn{(N + 9k + 10) u} for a list of \eqn{N} genes, \eqn{u = 2^{-53}}, and
#' for sizes above 500 scored on integer weights, at most what the tolerance
#' allows (a draw whose weights are too small for that is scored on its real
#' weights instead). A null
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
#' aside). Each null sample has its own random stream, and the sets of every
#' size use its first draws, so sets of different sizes see overlapping
#' null draws (their null scores are correlated, by design, which keeps the
#' null cheap); for lists whose weights do not suit integer weights (below),
#' a size above 2,000 draws from a stream of its own size instead;
#' each multilevel run has the stream of its set size and sign, and sets of
#' one size and sign share it. One exception: where `nperm` times the
#' number of distinct set sizes exceeds \eqn{2^{27}} (about
#' \eqn{1.3 \times 10^8}), the null's chunks grow with the number of sizes,
#' and the null means behind `nes` can then differ in their last bits
#' between calls with different collections.
#'
#' @section The null algorithm:
#' Each sample is one random sequence of \eqn{K} distinct ranks, \eqn{K} the
#' largest set size, drawn by a partial Fisher-Yates shuffle; its first
#' \eqn{k} ranks are a uniform \eqn{k}-subset, the null draw of size
#' \eqn{k}. The draws are kept as a sorted prefix: for its members in rank
#' order, with \eqn{S_i} their cumulative weight and \eqn{m_i} the misses
#' before member \eqn{i}, the maximum is \eqn{\max_i (S_i / N_R - m_i / (N -
#' k))} (or rank 1) and the minimum is over the points just before the
#' members (or ranks 1 and \eqn{N}).
#'
#' Sizes up to 500 are scored on a prefix that takes the ranks one at a
#' time: an insertion moves the members after it one place up, adds its
#' weight to their \eqn{S} and takes one miss off their \eqn{m}; that update
#' and the scoring are one vectorised pass, \eqn{O(k)}, so the sizes up to
#' \eqn{K} cost \eqn{O(K^2)} a sample with small constants (vectorised for
#' SSE2, AVX2 or AVX-512 as the processor allows; every build gives
#' identical results). Block-wise convex hulls give \eqn{O(K^{1.5})}, but
#' for gene sets of up to 500 members the single pass measured faster here;
#' `bench/README.md` has the figures: about 90 µs per sample at \eqn{K =
#' 500}.
#'
#' Larger sizes are scored on a second prefix, which takes the ranks drawn
#' since the last size it scored in one batch (moving the old members up
#' past the new ones, or rebuilding it from a bit set of the ranks when the
#' batch is large), then scores, \eqn{O(k + N/64)} a size however far apart
#' the sizes are. Its weights are the list's as integers: \eqn{round(|w|
#' 2^p)}, with \eqn{2^p} the largest power of two that keeps their sum
#' within \eqn{2^{52}}, so every \eqn{S_i} is exact and the scores do not
#' depend on how the draws were batched, that is on the other sets' sizes.
#' Integer weights are off by at most \eqn{2^{-52}} of the weights' sum each:
#' a draw whose weights average less than about a fifth of the list's is
#' scored on its real weights, added in rank order, so that its error stays
#' within the tolerance above.
#' Where the weights' mean square exceeds 100 times their squared mean
#' (a coefficient of variation above about 10: a few genes hold most of the
#' weight, so that many draws would need that), the list is scored another
#' way: sizes up to 2,000 on the first prefix and each larger size on its own uniform
#' \eqn{k}-subsets, from a random stream keyed by the sample and the size,
#' drawn by rejection in a bit set of the \eqn{N} ranks (of the ranks left
#' out, when \eqn{2k > N}), in \eqn{O(k + N/64)}, scored by the exact scorer
#' of the observed score. Each choice is made from the list alone, never
#' from the sets. The costs are measured in `bench/README.md` ("A
#' long-tailed collection in the null", "Sets far larger than the rest").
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

# The help topic only. The code: significanceSettings.R (the settings of a
# request), significanceNull.R (permutations), significanceMultilevel.R
# (small p-values) and significanceColumns.R (NES and p).
