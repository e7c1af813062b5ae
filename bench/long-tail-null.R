# The permutation null across the spread of set sizes, builds side by side:
# builds named in QM_LIBS ("name=library ..."), each in its own R process,
# run one after the other, one thread each.
#   QM_LIBS="before=/path/a after=/path/b" Rscript bench/long-tail-null.R
# 1. The null alone (quillmore:::permuteSets), µs per sample, best of 3, for
#    collections of the bundled myoblast statistics: 2,000 sets with
#    log-normal sizes around 40 (sdlog 1.5, 15 to 11,000), its sizes up to
#    500 and above 500, 2,000 sizes of 15-500 with and without one of
#    11,000, every size 501-2,000, every size 2,001-3,000, and one set of
#    11,801 of the 11,802 genes; and on a list of 12,000 where 120 genes hold
#    most of the weight (1, the rest 0.001: a mean square 83 times the
#    squared mean, so that about 4% of the draws of 501 genes are too light
#    for the integer weights and are scored on their real weights), every
#    size 501-700 and 501-2,000.
# 2. enrichmentTable(nperm = 10000, threads = 1) on the log-normal
#    collection: seconds, and the table compared across builds.
args <- commandArgs(trailingOnly = TRUE)
collections <- function() {
  set.seed(42)
  lognormal <- pmin(11000, pmax(15, round(rlnorm(2000, log(40), 1.5))))
  set.seed(3)
  small <- sample(15:500, 2000, replace = TRUE)
  list("log-normal, 2,000 sets" = lognormal,
       "its sizes up to 500" = lognormal[lognormal <= 500],
       "its sizes above 500" = lognormal[lognormal > 500],
       "2,000 of 15-500" = small,
       "2,000 of 15-500 and one of 11,000" = c(small, 11000),
       "every size 501-2,000" = 501:2000,
       "every size 2,001-3,000" = 2001:3000,
       "one of 11,801" = 11801,
       "light-heavy list, every size 501-700" = structure(501:700, list = "heavy"),
       "light-heavy list, every size 501-2,000" = structure(501:2000, list = "heavy"))
}
heavyList <- function() {
  set.seed(5)
  n <- 12000
  sort(c(rep(1, 120), rep(1e-3, n - 120)) * sample(c(-1, 1), n, TRUE), decreasing = TRUE)
}
if (length(args) == 2 && args[1] == "child") {
  suppressPackageStartupMessages(library(quillmore))
  ranked <- sort(myoblast, decreasing = TRUE)
  cols <- collections()
  heavy <- heavyList()
  null <- vapply(cols, function(sz) {
    nperm <- if (length(sz) >= 1000 && min(sz) > 2000) 30L else 1000L
    list <- if (identical(attr(sz, "list"), "heavy")) heavy else ranked
    min(replicate(3, {
      set.seed(1)
      system.time(quillmore:::permuteSets(list, as.integer(sz), rep(0.3, length(sz)), nperm,
                                          "both", 1L))[["elapsed"]] / nperm * 1e6
    }))
  }, 0)
  sizes <- cols[[1]]
  set.seed(42)
  sets <- lapply(sizes, function(k) sample(names(myoblast), k))
  names(sets) <- paste0("set", seq_along(sets))
  set.seed(1)
  seconds <- system.time(tab <- suppressWarnings(
    enrichmentTable(myoblast, sets, nperm = 10000, threads = 1,
                    minSize = 1, maxSize = Inf)))[["elapsed"]]
  saveRDS(list(null = null, seconds = seconds, table = tab), args[2])
  quit(save = "no")
}
source("bench/paired-builds.R")
res <- runBuilds()
cat("| null of |", paste(names(res), collapse = " | "), "|\n|---|",
    paste(rep("---:", length(res)), collapse = "|"), "|\n", sep = "")
for (i in seq_along(res[[1]]$null))
  cat(sprintf("| %s | %s |\n", names(res[[1]]$null)[i],
              paste(vapply(res, function(r) sprintf("%.0f", r$null[i]), ""), collapse = " | ")))
cat(sprintf("\nlog-normal table, nperm = 10000, one thread: %s\n",
            paste(sprintf("%s %.1f s", names(res), vapply(res, `[[`, 0, "seconds")),
                  collapse = ", ")))
if (length(res) >= 2) {
  a <- as.data.frame(res[[1]]$table)
  b <- as.data.frame(res[[length(res)]]$table)
  for (band in list(c(1, 500), c(501, 2000), c(2001, Inf))) {
    i <- a$size >= band[1] & a$size <= band[2]
    cat(sprintf(paste("sizes %s-%s: %d sets; nMoreExtreme equal in %d, nes identical in %d,",
                      "largest |log p ratio| %.3f\n"),
                band[1], band[2], sum(i), sum(a$nMoreExtreme[i] == b$nMoreExtreme[i]),
                sum(a$nes[i] == b$nes[i], na.rm = TRUE), max(abs(log(a$pval[i] / b$pval[i])))))
  }
}
