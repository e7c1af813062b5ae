# The label mode under a true null: expression of independent normal genes,
# classes assigned at random, random gene sets; how often any set of a call
# gets fwer <= 0.05 (FWER control asks for at most 0.05) and any fdr <= 0.05
# (the desktop-style q-value, which does not control it), over many calls.
# Small classes are enumerated (exact); 10 + 10 uses random permutations, with
# independent genes and with correlated ones (blocks of 25 genes sharing a
# normal factor: correlation 0.5 within a block).
#
# Rscript bench/label-null-calibration.R [calls] [threads]  (defaults 400, 4;
# run from the package root after installing the package)
suppressPackageStartupMessages(library(quillmore))
args <- as.numeric(commandArgs(trailingOnly = TRUE))
calls <- if (length(args) >= 1) args[1] else 400
threads <- if (length(args) >= 2) args[2] else 4
designs <- list(list(n = c(3, 4), rho = 0), list(n = c(4, 4), rho = 0),
                list(n = c(10, 10), rho = 0), list(n = c(10, 10), rho = 0.5))
cat(sprintf("cores %d; %s\n\n", parallel::detectCores(), trimws(system("uptime", intern = TRUE))))
cat("| samples | genes | exact | calls | P(any fwer <= 0.05) | se | P(any fdr <= 0.05) | se | seconds |\n")
cat("|---|---|---|---:|---:|---:|---:|---:|---:|\n")
for (design in designs) {
  d <- design$n
  seconds <- system.time(hits <- vapply(seq_len(calls), function(call) {
    set.seed(call)
    m <- sum(d)
    x <- matrix(stats::rnorm(500 * m), 500, dimnames = list(paste0("g", 1:500), NULL))
    if (design$rho > 0) {
      block <- matrix(stats::rnorm(20 * m), 20)[rep(1:20, each = 25), ]
      x <- sqrt(1 - design$rho) * x + sqrt(design$rho) * block
    }
    sets <- lapply(setNames(1:20, paste0("s", 1:20)), function(i) sample(rownames(x), 25))
    classes <- factor(rep(c("A", "B"), d))
    t <- suppressMessages(labelEnrichmentTable(x, sets, classes, nperm = 1000,
                                               threads = threads))
    c(any(t$fwer <= 0.05, na.rm = TRUE), any(t$fdr <= 0.05, na.rm = TRUE),
      isTRUE(attr(t, "exact")))
  }, numeric(3)))[["elapsed"]]
  p <- rowMeans(hits[1:2, , drop = FALSE])
  se <- sqrt(p * (1 - p) / calls)
  cat(sprintf("| %d + %d | %s | %s | %d | %.3f | %.3f | %.3f | %.3f | %.0f |\n", d[1], d[2],
              if (design$rho > 0) sprintf("correlated (%.1f)", design$rho) else "independent",
              if (all(hits[3, ] == 1)) "yes" else "no", calls, p[1], se[1], p[2], se[2], seconds))
}
