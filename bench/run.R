# Speed and memory of the compiled running score against what an R user
# would write instead, and of enrichmentTable() over many sets. Needs the
# installed package and bench (Debian: r-cran-bench). From the package root:
#   Rscript bench/run.R
# Prints markdown tables and writes bench/scaling.png.
suppressPackageStartupMessages({
  library(quillmore)
  library(bench)
})
getEs <- quillmore:::getEs

plainEs <- function(stats, pos) {
  N <- length(stats); NH <- length(pos)
  a <- abs(stats[pos]); NR <- sum(a)
  hit <- numeric(N); hit[pos] <- a / NR
  miss <- rep(1 / (N - NH), N); miss[pos] <- 0
  cumsum(hit) - cumsum(miss)
}

cpu <- sub("^Model name:\\s*", "", grep("^Model name", system("lscpu", intern = TRUE), value = TRUE))
cat(sprintf("machine: %s, %d cores; %s\n\n", cpu, parallel::detectCores(), R.version.string))

set.seed(2026)
sizes <- c(1e3, 2e4, 1e5, 1e6, 1e7)
rows <- lapply(sizes, function(n) {
  stats <- sort(rnorm(n), decreasing = TRUE)
  members <- if (n < 1e4) 50L else 200L
  pos <- sample.int(n, members)
  timing <- mark(getEs = .Call(getEs, stats, pos), plainR = plainEs(stats, pos),
                 check = FALSE, min_iterations = 5, min_time = 1, filter_gc = FALSE)
  fast <- .Call(getEs, stats, pos)
  slow <- plainEs(stats, pos)
  median <- as.numeric(timing$median)
  data.frame(N = n, members = members,
             getEs_us = median[1] * 1e6, plainR_us = median[2] * 1e6,
             getEs_ns_rank = median[1] * 1e9 / n, plainR_ns_rank = median[2] * 1e9 / n,
             ratio = median[1] / median[2],
             getEs_bytes = as.numeric(timing$mem_alloc[1]),
             vectors_of_N = as.numeric(timing$mem_alloc[1]) / (8 * n),
             plainR_bytes = as.numeric(timing$mem_alloc[2]),
             plainR_vectors = as.numeric(timing$mem_alloc[2]) / (8 * n),
             differing = sum(fast != slow), max_diff = max(abs(fast - slow)))
})
table <- do.call(rbind, rows)

cat("| N | members | getEs | plain R | getEs ns/rank | plain R ns/rank | ratio | getEs mem_alloc | (× 8N bytes) | plain R mem_alloc | (× 8N bytes) | ranks differing | max difference |\n")
cat("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n")
for (i in seq_len(nrow(table))) with(table[i, ], cat(sprintf(
  "| %s | %d | %s | %s | %.2f | %.2f | %.2f | %s | %.3f | %s | %.2f | %d | %.1e |\n",
  format(N, big.mark = ",", scientific = FALSE), members,
  format(bench::as_bench_time(getEs_us / 1e6)), format(bench::as_bench_time(plainR_us / 1e6)),
  getEs_ns_rank, plainR_ns_rank, ratio,
  format(bench::as_bench_bytes(getEs_bytes)), vectors_of_N,
  format(bench::as_bench_bytes(plainR_bytes)), plainR_vectors, differing, max_diff)))

png("bench/scaling.png", width = 1200, height = 900, res = 150)
matplot(table$N, cbind(table$getEs_ns_rank, table$plainR_ns_rank), log = "xy", type = "b",
        pch = 19, lty = 1, col = c("#1b6ca8", "grey40"), xaxt = "n",
        xlab = "ranks in the list (N)", ylab = "nanoseconds per rank (median)",
        main = "Running enrichment score: cost per rank", ylim = c(0.5, 100))
axis(1, at = sizes, labels = c("1e3", "2e4", "1e5", "1e6", "1e7"))
legend("topright", bty = "n", legend = c("getEs (.Call)", "plain R"),
       col = c("#1b6ca8", "grey40"), pch = 19, lty = 1)
invisible(dev.off())
cat("\nplot: bench/scaling.png\n\n")
