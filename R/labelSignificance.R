# Significance of the label mode from the null scores (sets x permutations):
# NES, sign-conditional p, BH, the pooled NES-based FDR and the FWER, as
# ?labelEnrichmentTable defines them.

addLabelSignificance <- function(table, null, exact) {
  es <- table$es
  # Sets are rows; vectors of one value per set recycle down the columns.
  up <- null >= 0
  nUp <- rowSums(up, na.rm = TRUE)
  nDown <- rowSums(!is.na(null)) - nUp
  sumUp <- rowSums(null * up, na.rm = TRUE)
  meanUp <- sumUp / nUp
  meanDown <- -(rowSums(null, na.rm = TRUE) - sumUp) / nDown
  positive <- !is.na(es) & es >= 0
  side <- ifelse(positive, 1, -1)
  nNull <- ifelse(positive, nUp, nDown)
  # null >= es for es >= 0, null <= es otherwise: as -null >= -es.
  nMore <- rowSums(null * side >= es * side, na.rm = TRUE)
  nNull[is.na(es)] <- NA
  nMore[is.na(es)] <- NA
  pval <- (1 + nMore) / (1 + nNull)
  nes <- es / ifelse(positive, meanUp, meanDown)
  nes[!is.finite(nes)] <- NA
  # Each null score over its own set's mean of its sign.
  nullNes <- null / meanDown
  atUp <- which(up)
  nullNes[atUp] <- null[atUp] / meanUp[(atUp - 1L) %% nrow(null) + 1L]
  nullNes[!is.finite(nullNes)] <- NA
  table$nes <- nes
  table$pval <- pval
  table$padj <- stats::p.adjust(pval, method = "BH")
  table$log2err <- if (exact) ifelse(is.na(pval), NA_real_, 0) else
    permutationLog2err(pval, nNull)
  table$nMoreExtreme <- as.integer(nMore)
  table$nNull <- as.integer(nNull)
  table$fdr <- pooledFdr(nes, nullNes)
  table$fwer <- familyWiseError(nes, nullNes)
  table
}

# For each observed NES: #{null >= t} / #{null >= 0} over #{observed >= t} /
# #{observed >= 0} for t >= 0, mirrored for t < 0; at most 1.
pooledFdr <- function(nes, nullNes) {
  fdr <- rep(NA_real_, length(nes))
  for (side in c(1, -1)) {
    pick <- !is.na(nes) & (if (side > 0) nes >= 0 else nes < 0)
    if (!any(pick)) next
    t <- side * nes[pick]
    pool <- side * nullNes[!is.na(nullNes) & (if (side > 0) nullNes >= 0 else nullNes < 0)]
    observed <- side * nes[!is.na(nes) & (if (side > 0) nes >= 0 else nes < 0)]
    shareNull <- countAtLeast(pool, t) / length(pool)
    shareObserved <- countAtLeast(observed, t) / length(observed)
    fdr[pick] <- pmin(1, shareNull / shareObserved)
  }
  fdr
}

# For each observed NES, the share of permutations whose largest null NES
# (t >= 0) reaches t, or whose smallest (t < 0) reaches t.
familyWiseError <- function(nes, nullNes) {
  most <- function(side) {
    v <- side * nullNes
    v[is.na(v) | v < 0 | (side < 0 & v == 0)] <- -Inf
    apply(v, 2, max)
  }
  fwer <- rep(NA_real_, length(nes))
  for (side in c(1, -1)) {
    pick <- !is.na(nes) & (if (side > 0) nes >= 0 else nes < 0)
    if (any(pick)) fwer[pick] <- countAtLeast(most(side), side * nes[pick]) / ncol(nullNes)
  }
  fwer
}

# #{x >= t} for every t, by one pass of findInterval() over x.
countAtLeast <- function(x, t) {
  if (length(x) == 0) return(rep(0, length(t)))
  breaks <- sort(unique(t))
  bins <- tabulate(findInterval(x, breaks), nbins = length(breaks))
  rev(cumsum(rev(bins)))[match(t, breaks)]
}
