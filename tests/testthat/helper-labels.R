# Plain-R references and small fixtures for the label mode.

# The ranking metrics as the GSEA user guide defines them, with R's mean()
# and sd(); the minimum-sigma rule for signal2noise and tTest. Class A, the
# numerator, is the second level: the first is the reference.
metricRef <- function(x, classes, metric) {
  if (metric == "pearson") {
    y <- if (is.numeric(classes)) classes else as.double(classes == levels(classes)[2])
    return(apply(x, 1, function(g) if (stats::var(g) == 0) 0 else stats::cor(g, y)))
  }
  inA <- classes == levels(classes)[2]
  muA <- rowMeans(x[, inA, drop = FALSE])
  muB <- rowMeans(x[, !inA, drop = FALSE])
  least <- function(s, mu) pmax(s, ifelse(mu == 0, 0.2, 0.2 * abs(mu)))
  sdA <- least(apply(x[, inA, drop = FALSE], 1, stats::sd), muA)
  sdB <- least(apply(x[, !inA, drop = FALSE], 1, stats::sd), muB)
  switch(metric,
         signal2noise = (muA - muB) / (sdA + sdB),
         tTest = (muA - muB) / sqrt(sdA^2 / sum(inA) + sdB^2 / sum(!inA)),
         diffOfClasses = muA - muB,
         ratioOfClasses = muA / muB,
         log2RatioOfClasses = log2(muA / muB))
}

# A small positive expression matrix of 4 + 4 samples with the awkward genes
# of the minimum-sigma rule: constant in both classes, all zero, zero in one
# class only, nearly constant, and a gene repeated under another name (tied
# metric); `sets` over its genes. Class "A", the first samples, is the
# numerator: the second level, after the reference "B".
labelFixture <- function(nGenes = 40, nA = 4, nB = 4, seed = 7) {
  set.seed(seed)
  m <- nA + nB
  x <- matrix(round(exp(stats::rnorm(nGenes * m, 1, 0.6)), 3), nGenes, m)
  x[1, ] <- 3
  x[2, ] <- 0
  x[3, seq_len(nA)] <- 0
  x[4, ] <- 5 + rep_len(c(1e-9, 0, -1e-9, 0, 2e-9, 0, 0, 1e-9), m)
  x[5, ] <- x[6, ]
  x[7:10, seq_len(nA)] <- x[7:10, seq_len(nA)] + 2
  ids <- sprintf("g%02d", seq_len(nGenes))
  dimnames(x) <- list(ids, sprintf("c%d", seq_len(m)))
  classes <- factor(rep(c("A", "B"), c(nA, nB)), levels = c("B", "A"))
  sets <- list(up = ids[c(6:12, 20)], mixed = ids[c(1:5, 30:33)], rest = ids[15:40],
               small = ids[c(2, 9, 25, 26, 27)])
  list(x = x, classes = classes, sets = sets)
}
