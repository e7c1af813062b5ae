# NES of sets whose sign random sets rarely give: the null mean E[|ES| | sign]
# from the chains held at score 0 after the sign's multilevel run, against a
# reference from permutations alone (4 million random sets of the size), on
# the bundled myoblast statistics. Also the cost of the chains per set size.
# Run from the package root: Rscript bench/rare-sign-nes.R  (about a minute)
suppressPackageStartupMessages(library(quillmore))
ranked <- sort(myoblast, decreasing = TRUE)
threads <- min(8L, parallel::detectCores())
cat(sprintf("cores: %d; reference on %d threads; %s\n\n", parallel::detectCores(), threads,
            R.version.string))
cat("| size | P(ES < 0) | reference mean of -ES over negative ES | reference scores | seeds | rms relative error | max | mean stated se | sd z | s per run |\n")
cat("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n")
edge <- -.Machine$double.xmin
for (k in c(243L, 350L)) {
  set.seed(k)
  ref <- quillmore:::engineCall("qmPermuteSets", as.double(ranked), k, -0.1, 4000000L, 0L,
                                threads, FALSE)
  seeds <- 20
  runs <- sapply(seq_len(seeds), function(s) {
    set.seed(100 + s)
    seconds <- system.time(r <- quillmore:::multilevelRun(
      ranked, k, edge, warn = FALSE, meanSweeps = quillmore:::signSweeps))[["elapsed"]]
    c(r$regionMean, r$regionMeanSe, seconds)
  })
  rel <- runs[1, ] / ref$nullMean - 1
  # The reference's own standard error, from the spread of the conditional
  # scores, is not returned by the engine: rms error includes it.
  cat(sprintf("| %d | %.2e | %.5f | %d | %d | %.2f%% | %.2f%% | %.2f%% | %.2f | %.2f |\n",
              k, ref$nNull / ref$nDefined, ref$nullMean, as.integer(ref$nNull), seeds,
              100 * sqrt(mean(rel^2)), 100 * max(abs(rel)), 100 * mean(runs[2, ]) / ref$nullMean,
              stats::sd((runs[1, ] - ref$nullMean) / runs[2, ]), mean(runs[3, ])))
}
