# The profile of the multilevel stage on the GO BP table (bench/README.md,
# "Profile of the multilevel stage on the GO BP table"). Needs a build with
# bench/gobp-profile.patch applied and QM_TRACE defined, in a copy of the tree:
#   git apply bench/gobp-profile.patch
#   echo 'CXXFLAGS += -DQM_TRACE' > /tmp/trace.mk
#   R_MAKEVARS_USER=/tmp/trace.mk R CMD INSTALL --library=LIB .
# then, from the package root: Rscript bench/gobp-profile.R LIB
# Each run of the stage writes one line to stderr: size, sign, sets, start and
# end on the pool's clock, levels, fresh levels, proposals, accepted moves,
# fresh draws, and the time in chains, fresh draws, sweeps and the rest.
lib <- commandArgs(TRUE)[1]
trace <- function(threads) {
  code <- sprintf(paste0(
    'suppressPackageStartupMessages(library(quillmore, lib.loc = "%s")); ',
    'source("bench/gobp-sets.R"); go <- goBpSets(); set.seed(1); ',
    's <- system.time(t <- suppressWarnings(suppressMessages(enrichmentTable(myoblast, go, ',
    'minSize = 15, maxSize = 500, threads = %d))))[["elapsed"]]; ',
    'cat("ELAPSED", s, "\\n", file = stderr())'), lib, threads)
  err <- tempfile()
  system2("Rscript", c("-e", shQuote(code)), stderr = err)
  lines <- readLines(err)
  x <- read.table(text = grep("^QMTRACE", lines, value = TRUE))[, -1]
  names(x) <- c("call", "threads", "task", "worker", "k", "sign", "count", "start", "end",
                "levels", "fresh", "proposals", "accepted", "draws", "chainNs", "freshNs",
                "sweepNs", "levelsNs", "moves")
  x$ms <- (x$end - x$start) / 1e6
  attr(x, "elapsed") <- as.numeric(sub("ELAPSED ", "", grep("^ELAPSED", lines, value = TRUE)))
  x
}
cat(sprintf("cores: %d; load: %s\n", parallel::detectCores(), system("uptime", intern = TRUE)))
a <- trace(1)
b <- trace(8)
cat(sprintf("table: %.2f s on one thread, %.2f s on eight\n", attr(a, "elapsed"), attr(b, "elapsed")))
for (cl in unique(a$call)) {
  y <- a[a$call == cl, ]
  cat(sprintf(paste("call %d (%s): %d runs, %d sets, %.0f ms (chains %.0f, fresh draws %.0f,",
                    "sweeps %.0f, the rest %.0f); %.3g proposals, %.0f%% accepted\n"),
              cl, if (cl == 1) "rare signs" else "tails", nrow(y), sum(y$count), sum(y$ms),
              sum(y$chainNs) / 1e6, sum(y$freshNs) / 1e6, sum(y$sweepNs) / 1e6,
              sum(y$levelsNs) / 1e6, sum(y$proposals), 100 * sum(y$accepted) / sum(y$proposals)))
}
y <- a[a$call == max(a$call), ]
y$chainLevels <- y$levels - y$fresh
bin <- cut(y$k, c(14, 30, 60, 120, 250, 500))
agg <- function(f) as.vector(tapply(seq_len(nrow(y)), bin, f))
tab <- data.frame(
  sizes = levels(bin), runs = as.vector(table(bin)),
  levels = agg(function(i) sprintf("%.0f (%d-%d)", mean(y$levels[i]), min(y$levels[i]),
                                   max(y$levels[i]))),
  fresh = agg(function(i) sprintf("%.1f", mean(y$fresh[i]))),
  proposals = agg(function(i) sprintf("%.0f", sum(y$proposals[i]) / sum(y$chainLevels[i]))),
  accepted = agg(function(i) sprintf("%.2f", sum(y$accepted[i]) / sum(y$proposals[i]))),
  ns = agg(function(i) sprintf("%.0f", sum(y$chainNs[i]) / sum(y$proposals[i]))),
  msLevel = agg(function(i) sprintf("%.2f", sum(y$ms[i]) / sum(y$levels[i]))),
  msRun = agg(function(i) sprintf("%.1f (max %.1f)", mean(y$ms[i]), max(y$ms[i]))),
  share = agg(function(i) sprintf("%.0f%%", 100 * sum(y$ms[i]) / sum(y$ms))))
cat("\n| sizes | runs | levels | fresh levels | proposals per chain level | accepted | ns per proposal | ms per level | ms per run | share |\n")
cat("|---|---:|---|---:|---:|---:|---:|---:|---|---:|\n")
cat(sprintf("| %s |\n", apply(tab, 1, paste, collapse = " | ")), sep = "")
cat(sprintf("\ncorrelation of a run's time with k: %.2f, with k x levels: %.2f\n",
            cor(y$ms, y$k), cor(y$ms, y$k * y$levels)))
lpt <- function(t, m = 8) {
  load <- rep(0, m)
  for (x in sort(t, decreasing = TRUE)) load[which.min(load)] <- load[which.min(load)] + x
  max(load)
}
for (cl in unique(b$call)) {
  z <- b[b$call == cl, ]
  wall <- max(z$end) / 1e6
  busy <- tapply(z$ms, z$worker, sum)
  last <- z[which.max(z$start), ]
  longest <- z[order(-z$ms), ][1:3, ]
  cat(sprintf(paste("\n8 threads, call %d: %.0f ms from the pool's start to its last run's end;",
                    "busy per worker %s ms (%.0f%% of 8 x that); workers idle at the end %s ms;",
                    "the last run started at %.0f ms (k %d, %.0f ms); longest %s;",
                    "LPT of these times would take %.0f ms, bound max(sum / 8, longest) %.0f ms\n"),
              cl, wall, paste(round(busy), collapse = " "), 100 * sum(busy) / (8 * wall),
              paste(round(wall - tapply(z$end, z$worker, max) / 1e6), collapse = " "),
              last$start / 1e6, last$k, last$ms,
              paste(sprintf("k %d sign %+d %.0f ms started at %.0f ms", longest$k, longest$sign,
                            longest$ms, longest$start / 1e6), collapse = ", "),
              lpt(z$ms), max(sum(z$ms) / 8, max(z$ms))))
}
cat(sprintf("load after: %s\n", system("uptime", intern = TRUE)))
