# Multilevel splitting: cost of a chain step against the set size for the
# incremental scorer (used) and the exact sequential one (the reference), and
# a run over Gene Ontology biological-process terms.
# Run from the package root, after installing the package:
#   mkdir -p /tmp/mls-lib && R CMD INSTALL -l /tmp/mls-lib .
#   R_LIBS=/tmp/mls-lib Rscript bench/multilevel.R
# The GO part needs Debian's r-bioc-org.hs.eg.db and r-bioc-go.db; it builds
# the collection once into bench/gobp-symbols.rds (not committed).
suppressPackageStartupMessages(library(quillmore))
multilevelTail <- quillmore:::multilevelTail
ranked <- quillmore:::rankStats(myoblast)
cat(sprintf("parallel::detectCores() = %d\n\n", parallel::detectCores()))

## 1. Chain-step cost against k. An unreachable score (0.99) with a floor of
## 2^-8 makes every run take exactly 7 levels, the chain at the same depth
## for every k; ns per proposal = time / proposals, one thread.
cat("## Chain step cost (ns per proposal, one thread, 7 levels)\n\n")
cat("| k | incremental (used) | exact sequential | ratio |\n|---:|---:|---:|---:|\n")
for (k in c(15, 25, 50, 100, 200, 350, 500)) {
  sets <- max(1, round(2000 / k))
  cost <- vapply(c(FALSE, TRUE), function(exact) {
    # One call per set: sets of one size and side would share a run.
    set.seed(1)
    seconds <- system.time(r <- do.call(rbind, lapply(seq_len(sets), function(i)
      suppressWarnings(multilevelTail(ranked, k, 0.99, eps = 2^-8, exact = exact,
                                      fresh = FALSE)))))[["elapsed"]]
    seconds / sum(r$steps) * 1e9
  }, 0)
  cat(sprintf("| %d | %.0f | %.0f | %.2f |\n", k, cost[1], cost[2], cost[2] / cost[1]))
}

## 2. GO biological process, 15..500 members in the list, all observed ES.
source("bench/gobp-sets.R")
go <- goBpSets()
if (is.null(go)) quit(save = "no")
table <- suppressMessages(enrichmentTable(myoblast, go, minSize = 15, maxSize = 500))
cat(sprintf("\n## GO BP on myoblast: %d terms with 15..500 members in the list of %d\n\n",
            nrow(table), length(myoblast)))
# Sets of one size and side share a run; a set's steps are those of its run
# up to its own score, so the proposals made are the largest per run.
runKey <- paste(table$size, table$es < 0)
cat("| fresh draws | threads | elapsed (s) | runs | proposals and draws | sets p < 1e-10 | sets at floor | sets atBound |\n")
cat("|---|---:|---:|---:|---:|---:|---:|---:|\n")
for (fresh in c(FALSE, TRUE)) for (threads in c(1, 8)) {
  set.seed(1)
  seconds <- system.time(r <- suppressWarnings(multilevelTail(
    ranked, table$size, table$es, eps = 1e-50, threads = threads, fresh = fresh)))[["elapsed"]]
  cat(sprintf("| %s | %d | %.1f | %d | %.3g | %d | %d | %d |\n", if (fresh) "yes" else "no", threads, seconds,
              length(unique(runKey)), sum(tapply(r$steps, runKey, max)),
              sum(r$p < 1e-10), sum(r$atFloor), sum(r$atBound)))
}
work <- r$steps * table$size
slow <- order(-work)[1:5]
cat("\nCostliest sets (member-operations = proposals x k):\n\n")
print(data.frame(set = table$set[slow], k = table$size[slow], es = round(table$es[slow], 3),
                 p = signif(r$p[slow], 3), levels = r$levels[slow],
                 proposalsPerLevel = round(r$steps[slow] / pmax(r$levels[slow], 1)),
                 shareOfWork = round(work[slow] / sum(work), 3)), row.names = FALSE)
bySize <- cut(table$size, c(14, 30, 60, 100, 200, 300, 500))
cat("\nShare of the work by set size:\n")
print(round(tapply(work, bySize, sum) / sum(work), 3))
cat(sprintf("\nlevels in all: %d; mean time per level (one thread would be): see above / %d\n",
            sum(r$levels), sum(r$levels)))

## 3. The chain length against a longer chain on the GO sets with small
## tails, one set per shared run, in two groups (below 100 members, and 100
## and more): 8 calls each with the default (100 accepted swaps per level, a
## quarter of the members beyond 400) and with twice it, against 12 calls
## with eight times it (800); z = difference from the reference's mean over
## log2err, scaled for the reference's own error. Nominal: sd 1.
chainLength <- function(big, label) {
  big <- big[!duplicated(runKey[big])]
  runs <- function(moves, reps = 8) t(vapply(seq_len(reps), function(seed) {
    set.seed(seed)
    log2(suppressWarnings(multilevelTail(ranked, table$size[big], table$es[big], threads = 8,
                                         moves = moves))$p)
  }, numeric(length(big))))
  seconds <- system.time(ref <- runs(8, 12))[["elapsed"]]
  centre <- colMeans(ref)
  err <- sqrt((floor(-centre) + 1) * (trigamma(51) - trigamma(102))) / log(2)
  zRef <- sweep(ref, 2, centre) / rep(err, each = 12) * sqrt(12 / 11)
  cat(sprintf("\n## Chain length on %d GO runs of %s members (%d to %d) with p < 1e-8\n\n",
              length(big), label, min(table$size[big]), max(table$size[big])))
  cat("| moves | accepted swaps per level (k <= 400) | elapsed, 8 threads (s) | mean z | sd z | sd z, k >= 150 | max abs z |\n")
  cat("|---:|---:|---:|---:|---:|---:|---:|\n")
  wide <- table$size[big] >= 150
  sdWide <- function(z) if (any(wide)) sprintf("%.2f", sd(as.vector(z[, wide]))) else "-"
  cat(sprintf("| 8 (reference, 12 calls) | 800 | %.1f | 0 | %.2f | %s | %.2f |\n", seconds,
              sd(as.vector(zRef)), sdWide(zRef), max(abs(zRef))))
  for (moves in c(1, 2)) {
    seconds <- system.time(fast <- runs(moves))[["elapsed"]]
    z <- sweep(fast, 2, centre) / rep(err, each = 8) / sqrt(1 + 1 / 12)
    cat(sprintf("| %g%s | %d | %.1f | %.2f | %.2f | %s | %.2f |\n", moves,
                if (moves == 1) " (default)" else "", 100 * moves, seconds, mean(z),
                sd(as.vector(z)), sdWide(z), max(abs(z))))
  }
}
chainLength(which(table$size >= 100 & r$p < 1e-8), "100 and more")
chainLength(which(table$size < 100 & r$p < 1e-8), "fewer than 100")
