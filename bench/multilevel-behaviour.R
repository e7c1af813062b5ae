# Today's behaviour of the multilevel p-values at the edges of their use, on
# the bundled data: p against eps for rare signs and for eps above the
# permutation estimate, one extreme statistic, and the order of the sets.
# Sourced by bench/multilevel-accuracy.R; also runs alone from the package
# root (package installed): Rscript bench/multilevel-behaviour.R
suppressPackageStartupMessages(library(quillmore))
gmt <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))

# enrichmentTable() under seed 1, with its warnings collected, not printed.
tableAt <- function(stats, sets, ...) {
  warned <- character()
  set.seed(1)
  table <- withCallingHandlers(enrichmentTable(stats, sets, minSize = 1,
                                                maxSize = Inf, ...), warning = function(w) {
    warned <<- c(warned, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
  table$leadingEdge <- NULL
  attr(table, "warned") <- warned
  table
}
showWarnings <- function(table) {
  for (w in attr(table, "warned")) cat("  warning:", substr(w, 1, 160), "\n")
}

## Rare signs: p = tail / P(sign). With eps between the tail and p, p lies
## above eps, yet the set is floored when its tail is below eps.
cat("\n## Rare signs: pval against eps\n\n")
deep <- tableAt(myoblast, gmt, eps = 1e-100)
rare <- which(deep$nNull < 20 & !is.na(deep$pval))
ranked <- quillmore:::rankStats(myoblast)
cat("| set | size | es | p (eps = 1e-100) | tail | eps set between | pval reported |",
    "p / reported |\n")
cat("|---|---:|---:|---:|---:|---:|---:|---:|\n")
for (i in rare) {
  set.seed(1)
  tail <- quillmore:::multilevelTail(ranked, deep$size[i], deep$es[i], eps = 1e-100,
                                     warn = FALSE)$p
  eps <- sqrt(tail * deep$pval[i])
  at <- tableAt(myoblast, gmt[i], eps = eps)
  cat(sprintf("| %s | %d | %.3f | %.3g | %.3g | %.3g | %.3g | %.3g |\n", deep$set[i],
              deep$size[i], deep$es[i], deep$pval[i], tail, eps, at$pval,
              deep$pval[i] / at$pval))
}

## eps above the permutation estimate.
cat("\n## eps = 0.05 against eps = 1 (permutations only) and the default 1e-50\n\n")
perm <- tableAt(myoblast, gmt, eps = 1)
coarse <- tableAt(myoblast, gmt, eps = 0.05)
default <- tableAt(myoblast, gmt)
shown <- order(perm$pval)[1:10]
cat("| set | pval, eps = 1 | pval, eps = 0.05 | pval, eps = 1e-50 | rank at eps = 1 |",
    "rank at eps = 0.05 |\n")
cat("|---|---:|---:|---:|---:|---:|\n")
for (i in shown)
  cat(sprintf("| %s | %.3g | %.3g | %.3g | %d | %d |\n", perm$set[i], perm$pval[i],
              coarse$pval[i], default$pval[i], rank(perm$pval, ties.method = "min")[i],
              rank(coarse$pval, ties.method = "min")[i]))
showWarnings(coarse)

## One extreme statistic on a gene in no set.
cat("\n## The lowest statistic (a gene in no set) set to an extreme value\n\n")
lowest <- names(sort(myoblast))
lowest <- lowest[!lowest %in% unlist(gmt)][1]
variants <- list(as.is = myoblast)
for (v in c(-1e16, -1e20)) {
  x <- myoblast
  x[lowest] <- v
  variants[[format(v)]] <- x
}
tables <- lapply(variants, tableAt, sets = gmt)
muscle <- c("GO:0006936", "GO:0045214", "GO:0030239", "GO:0007519", "GO:0003012")
cat(sprintf("gene %s, statistic %.3g\n\n", lowest, myoblast[lowest]))
cat("| set | es (as is) | ", paste(sprintf("es, %s | pval, %s |", names(variants)[-1],
                                           names(variants)[-1]), collapse = " "),
    "pval (as is) |\n|---|---:|", paste(rep("---:|", 2 * length(variants) - 1), collapse = ""),
    "\n", sep = "")
for (s in muscle) {
  row <- vapply(tables, function(t) c(t$es[t$set == s], t$pval[t$set == s]), numeric(2))
  cat(sprintf("| %s | %.6f | %s %.3g |\n", s, row[1, 1],
              paste(sprintf("%.6f | %.3g |", row[1, -1], row[2, -1]), collapse = " "), row[2, 1]))
}
for (v in names(tables)[-1]) {
  cat(sprintf("warnings at %s:\n", v))
  showWarnings(tables[[v]])
}

## The order of the sets, and one set alone.
cat("\n## The order of the sets (seed 1)\n\n")
reversed <- tableAt(myoblast, rev(gmt))
reversed <- reversed[match(default$set, reversed$set), ]
ml <- which(default$nMoreExtreme < 10 | default$nNull < 20)
cat("| set | pval, sets in order | pval, sets reversed | pval, enrichment() alone |\n")
cat("|---|---:|---:|---:|\n")
for (i in ml) {
  set.seed(1)
  alone <- suppressWarnings(enrichment(myoblast, gmt[[default$set[i]]]))$pval
  cat(sprintf("| %s | %.3g | %.3g | %.3g |\n", default$set[i], default$pval[i],
              reversed$pval[i], alone))
}
