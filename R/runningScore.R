#' Running enrichment score of a gene set down a ranked list
#'
#' The running-sum statistic of gene set enrichment analysis (GSEA), computed
#' in compiled code. `stats` is taken in the order given, which is the rank
#' order: nothing is sorted.
#'
#' With \eqn{r_1, \dots, r_N} the statistics and \eqn{S} the \eqn{N_H}
#' positions of the set's members:
#' * \eqn{N_R = \sum_{j \in S} |r_j|}, a repeated position counting twice;
#' * the hit sum rises by \eqn{|r_j| / N_R} at each rank \eqn{j} in \eqn{S}
#'   (weight exponent 1);
#' * the miss sum rises by \eqn{1 / (N - N_H)} at each rank outside \eqn{S};
#' * the score at rank \eqn{j} is the hit sum at \eqn{j} minus the miss sum
#'   at \eqn{j}.
#'
#' Each sum is accumulated left to right in binary64, one addition per rank,
#' and the two are subtracted rank by rank, so the result is fixed to the
#' last bit. `|x|` keeps the sign of `-0`. When every member's statistic is
#' 0, \eqn{N_R = 0} and the score is `NaN` from the first member on.
#'
#' @param stats Statistics in rank order: a numeric, integer or logical
#'   vector.
#' @param positions Ranks of the set's members: whole numbers in
#'   `1..length(stats)`, in any order.
#' @return A numeric vector of `length(stats)`: the running score at every
#'   rank.
#' @seealso [enrichment()] ranks named statistics and matches gene IDs.
#' @export
#' @examples
#' runningScore(c(3, 2, -1, 0.5), c(1, 3))
#' # 0.75 0.25 0.50 0.00
runningScore <- function(stats, positions) {
  if (!is.atomic(stats) || !(is.numeric(stats) || is.logical(stats)) || is.factor(stats))
    stop(sprintf("'stats' must be a numeric, integer or logical vector, not %s",
                 describeType(stats)), call. = FALSE)
  if (!is.atomic(positions) || !is.numeric(positions) || is.factor(positions))
    stop(sprintf("'positions' must be a numeric vector of ranks, not %s",
                 describeType(positions)), call. = FALSE)
  if (is.double(positions)) {
    fractional <- which(is.finite(positions) & positions != trunc(positions))
    if (length(fractional) > 0)
      stop(sprintf("'positions' must be whole numbers; element %d is %s",
                   fractional[1], format(positions[fractional[1]], digits = 15)),
           call. = FALSE)
  }
  .Call(getEs, stats, positions)
}
