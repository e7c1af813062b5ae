# The workloads of bench/sample-scores.R and bench/sample-scores-paired.R:
# random normal matrices (no ties; set sizes log-uniform in 10..500) and the
# bundled expression data with its GO sets (ties by row order, GSVA's rule).
randomWorkload <- function(nGenes, nSamples, nSets, seed = 27) {
  set.seed(seed)
  ids <- sprintf("g%05d", seq_len(nGenes))
  x <- matrix(stats::rnorm(nGenes * nSamples), nGenes, nSamples,
              dimnames = list(ids, sprintf("s%03d", seq_len(nSamples))))
  sizes <- round(exp(stats::runif(nSets, log(10), log(500))))
  sets <- stats::setNames(lapply(sizes, function(k) sample(ids, k)),
                          sprintf("set%04d", seq_len(nSets)))
  list(x = x, sets = sets, ties = "average")
}

bundledWorkload <- function() {
  sets <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
  list(x = myoblastExpr, sets = sets, ties = "rowOrder")
}
