#' Running enrichment score of a gene set down a ranked list
#'
#' The running-sum statistic of gene set enrichment analysis (GSEA), computed
#' in compiled code. `stats` is taken in the order given, which is the rank
#' order: nothing is sorted.
#'
#' With \eqn{r_1, \dots, r_N} the statistics, \eqn{S} the \eqn{N_H}
#' positions of the set's members and \eqn{w_j = |r_j|^p} the hit weights,
#' \eqn{p} = `weight`:
#' * \eqn{N_R = \sum_{j \in S} w_j}, a repeated position counting twice;
#' * the hit sum rises by \eqn{w_j / N_R} at each rank \eqn{j} in \eqn{S};
#' * the miss sum rises by \eqn{1 / (N - N_H)} at each rank outside \eqn{S};
#' * the score at rank \eqn{j} is the hit sum at \eqn{j} minus the miss sum
#'   at \eqn{j}.
#'
#' Each sum is accumulated left to right in binary64, one addition per rank,
#' and the two are subtracted rank by rank, so the result is fixed to the
#' last bit. `|x|` keeps the sign of `-0`. When every member's statistic is
#' 0, \eqn{N_R = 0} and the score is `NaN` from the first member on.
#'
#' A repeated position counts twice in \eqn{N_R} and \eqn{N_H} but marks
#' one rank, whose hit weight counts once; the result follows these
#' definitions, with a warning of class `quillmore_warning_repeated`.
#'
#' @section Overflow: the arithmetic is plain IEEE 754 binary64, with no
#'   check for overflow. When the members' magnitudes sum beyond the largest
#'   double (about `1.8e308`), \eqn{N_R} is `Inf`: every finite hit then
#'   rises by `|r| / Inf = 0` and an infinite one by `NaN`, so the score
#'   only falls and says nothing about the set. For example
#'   `runningScore(c(1e308, 1e308, 1, -1), 1:2)` is `0 0 -0.5 -1`.
#'   [enrichment()] and [enrichmentTable()] reject such statistics; here,
#'   rescale them first, e.g. `stats / max(abs(stats))`.
#'
#' @section The compiled entry point: call `runningScore()`, which checks its
#'   arguments and gives classed errors. The compiled routine behind it,
#'   `quillmore:::getEs`, is found by symbol name and not registered, so R
#'   cannot check how many arguments a `.Call()` passes to it: it must be
#'   called with exactly two, `.Call(quillmore:::getEs, stats, positions)`;
#'   any other number crashes R.
#'
#' @param stats Statistics in rank order: a numeric, integer or logical
#'   vector.
#' @param positions Ranks of the set's members: whole numbers in
#'   `1..length(stats)`, in any order.
#' @param weight The weight exponent \eqn{p} (see [enrichment()], section
#'   "Weight"): 1 (default) for \eqn{|r_j|}, 0 for the unweighted score.
#'   For `weight != 1` the statistics are first made the signed weights
#'   \eqn{sign(r_j) |r_j|^p} (`NaN` stays `NaN`), by the engine's one
#'   definition of them, so the score is the one [enrichment()] computes,
#'   bit for bit.
#' @param ... None: any other argument is an error (class
#'   `quillmore_error_argument`) that names the closest known one.
#' @return A numeric vector of `length(stats)`: the running score at every
#'   rank.
#' @seealso [enrichment()] ranks named statistics and matches gene IDs.
#' @export
#' @examples
#' runningScore(c(3, 2, -1, 0.5), c(1, 3))
#' # 0.75 0.25 0.50 0.00
runningScore <- function(stats, positions, weight = 1, ...) {
  checkDots("runningScore", dotNames(...), known = names(formals(runningScore)))
  if (!is.atomic(stats) || !(is.numeric(stats) || is.logical(stats)) || is.factor(stats))
    abortQuillmore(sprintf("'stats' must be a numeric, integer or logical vector, not %s",
                           describeObject(stats)), "type")
  if (!is.atomic(positions) || !is.numeric(positions) || is.factor(positions))
    abortQuillmore(sprintf("'positions' must be a numeric vector of ranks, not %s",
                           describeObject(positions)), "type")
  # Lengths before values: a compact sequence such as seq_len(2^31) costs
  # nothing until its values are read, and reading them takes 16 GB.
  checkLength(stats, "'stats'")
  checkLength(positions, "'positions'")
  if (is.double(positions)) {
    fractional <- which(is.finite(positions) & positions != trunc(positions))
    if (length(fractional) > 0)
      abortQuillmore(sprintf("'positions' must be whole numbers; element %d is %s",
                             fractional[1], formatValue(positions[fractional[1]])), "value")
  }
  # The compiled code checks the range too, for memory safety; here the
  # error gets the package's class.
  n <- length(stats)
  outside <- which(is.na(positions) | positions < 1 | positions > n)
  if (length(outside) > 0) {
    where <- if (n == 0) "must be empty when 'stats' has length 0" else
      sprintf("must lie in 1..%d", n)
    abortQuillmore(sprintf("'positions' %s; element %d is %s", where, outside[1],
                           formatValue(positions[outside[1]])), "value")
  }
  weight <- checkWeight(weight)
  if (weight != 1) stats <- engineCall("qmHitWeights", as.double(stats), weight)
  score <- .Call(getEs, stats, positions)
  repeated <- anyDuplicated(positions)
  if (repeated > 0) {
    condition <- warningCondition(sprintf(paste(
      "'positions' repeats rank %s (element %d): a repeated position counts twice in NR",
      "and NH but marks one rank"), formatValue(positions[repeated]), repeated),
      class = c("quillmore_warning_repeated", "quillmore_warning"), call = NULL)
    warning(condition)
  }
  score
}

checkLength <- function(x, what) {
  if (length(x) > .Machine$integer.max)
    abortQuillmore(sprintf("%s has %.0f elements; at most %d are supported", what, length(x),
                           .Machine$integer.max), "size")
}
