# The weight exponent of the hits, shared by every entry point that scores:
# a hit weighs |statistic|^weight. The engine computes the weights
# (hit_weight.h) and every stage gets them in place of the statistics, with
# their signs, as the scorers read magnitudes only; ranking is always by
# the statistics themselves.

checkWeight <- function(weight) {
  checkNumber(weight, "weight", 0, .Machine$double.xmax, range = " (finite, at least 0)")
  as.double(weight)
}

# The ranked statistics as the signed weights the stages score, names kept;
# weight 1 returns them untouched. Weights whose magnitudes sum to infinity
# are refused as the statistics are (checkStats()).
hitWeights <- function(ranked, weight) {
  if (weight == 1) return(ranked)
  weighted <- engineCall("qmHitWeights", as.double(ranked), weight)
  names(weighted) <- names(ranked)
  if (!is.finite(sum(abs(weighted))))
    abortQuillmore(sprintf(paste("'stats' to the power 'weight' = %s have magnitudes that sum to",
                                 "infinity (overflow in binary64); rescale them, e.g.",
                                 "stats / max(abs(stats))"), formatValue(weight)), "overflow")
  weighted
}
