# A sparse dgCMatrix as `expr`: the cost of making it dense against the
# metric itself, for a single-cell sized matrix (20,000 genes x 2,000 cells,
# 10% non-zero, log-like values), and that the metric is identical.
# Rscript bench/sparse-input.R (package installed; about a minute)
suppressPackageStartupMessages({ library(quillmore); library(Matrix) })
set.seed(1)
genes <- 20000; cells <- 2000
sparse <- Matrix::rsparsematrix(genes, cells, density = 0.1,
                                rand.x = function(n) round(log2(1 + stats::rexp(n, 0.1)), 3))
dimnames(sparse) <- list(paste0("g", seq_len(genes)), paste0("c", seq_len(cells)))
sparse <- abs(sparse)
dense <- as.matrix(sparse)
classes <- rep(c("a", "b"), each = cells / 2)
wall <- function(expr) system.time(expr)[["elapsed"]]
times <- list(convert = numeric(), sparse = numeric(), dense = numeric())
for (round in 1:3) {  # interleaved: the machine is shared
  times$convert[round] <- wall(asExpressionMatrix(sparse))
  times$sparse[round] <- wall(fromSparse <- rankingMetric(sparse, classes))
  times$dense[round] <- wall(fromDense <- rankingMetric(dense, classes))
}
stopifnot(identical(fromSparse, fromDense))
cat(sprintf("sparse: %.1f MB, dense: %.1f MB\n", object.size(sparse) / 1e6,
            object.size(dense) / 1e6))
cat("| step | median s (3 runs) |\n|---|---:|\n")
for (n in names(times)) cat(sprintf("| %s | %.2f |\n", c(convert = "asExpressionMatrix(sparse)",
    sparse = "rankingMetric(sparse)", dense = "rankingMetric(dense)")[[n]], median(times[[n]])))
cat("identical metrics: TRUE\nload after:", system("uptime", intern = TRUE), "\n")
