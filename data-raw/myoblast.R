# Regenerates the bundled example from Debian's Bioconductor packages
# (r-bioc-hsmmsinglecell, r-bioc-org.hs.eg.db, r-bioc-go.db); they are not
# dependencies of the package. Run from the package root:
#   Rscript data-raw/myoblast.R
# Writes data/myoblast.rda, data/myoblastExpr.rda (with myoblastTime),
# data/myoblastTimes.rda and inst/extdata/myoblast-go.gmt.

suppressPackageStartupMessages({
  library(HSMMSingleCell)
  library(org.Hs.eg.db)
  library(GO.db)
})

## Per-gene statistics: myoblasts at 72 h against 0 h of differentiation.
data(HSMM_expr_matrix, HSMM_sample_sheet, HSMM_gene_annotation,
     package = "HSMMSingleCell", envir = environment())
hours <- HSMM_sample_sheet$Hours
fpkm <- HSMM_expr_matrix[, hours %in% c(0, 72)]
late <- hours[hours %in% c(0, 72)] == 72
annotation <- HSMM_gene_annotation[rownames(fpkm), ]

# Protein-coding genes expressed (FPKM > 1) in at least 10 of all 271 cells.
stopifnot(identical(rownames(HSMM_expr_matrix), rownames(annotation)))
keep <- annotation$biotype == "protein_coding" & rowSums(HSMM_expr_matrix > 1) >= 10
logExpr <- log2(fpkm[keep, ] + 1)
symbols <- annotation$gene_short_name[keep]

welch <- function(x, y) {
  (rowMeans(x) - rowMeans(y)) /
    sqrt(apply(x, 1, stats::var) / ncol(x) + apply(y, 1, stats::var) / ncol(y))
}
t <- welch(logExpr[, late], logExpr[, !late])

# One entry per symbol: where several genes share one, the most highly
# expressed of them (then the first) stands for it.
meanExpr <- rowMeans(logExpr)
ord <- order(symbols, -meanExpr)
first <- ord[!duplicated(symbols[ord])]
first <- first[is.finite(t[first]) & !is.na(symbols[first]) & symbols[first] != ""]
myoblast <- round(t[first], 6)
names(myoblast) <- symbols[first]
myoblast <- myoblast[order(names(myoblast))]

save(myoblast, file = "data/myoblast.rda", compress = "xz")
cat(sprintf("myoblast: %d genes, %d cells at 0 h, %d at 72 h\n",
            length(myoblast), sum(!late), sum(late)))

## Expression of 20 cells per time point for the same genes, for the label
## mode: the first 20 cells of each time in the sample sheet's order, log2(FPKM
## + 1) rounded to 3 decimals (data near 1 MB installed).
perTime <- 20
cells <- c(which(!late)[seq_len(perTime)], which(late)[seq_len(perTime)])
myoblastExpr <- round(logExpr[first, cells], 3)
rownames(myoblastExpr) <- symbols[first]
myoblastExpr <- myoblastExpr[names(myoblast), ]
myoblastTime <- factor(ifelse(late[cells], "72h", "0h"), levels = c("0h", "72h"))
names(myoblastTime) <- colnames(myoblastExpr)
save(myoblastExpr, myoblastTime, file = "data/myoblastExpr.rda", compress = "xz")
cat(sprintf("myoblastExpr: %d genes x %d cells\n", nrow(myoblastExpr), ncol(myoblastExpr)))

## Per-time-point statistics: each of 0, 24, 48 and 72 h against the other
## three, for the genes of `myoblast` (the same gene per symbol), rounded to
## 3 decimals to keep the data small.
logAll <- log2(HSMM_expr_matrix[keep, ][first, ] + 1)
times <- sort(unique(hours))
myoblastTimes <- vapply(times, function(h) welch(logAll[, hours == h], logAll[, hours != h]),
                        numeric(length(first)))
myoblastTimes <- round(myoblastTimes, 3)
dimnames(myoblastTimes) <- list(symbols[first], paste0(times, "h"))
myoblastTimes <- myoblastTimes[names(myoblast), ]
stopifnot(all(is.finite(myoblastTimes)))
save(myoblastTimes, file = "data/myoblastTimes.rda", compress = "xz")
cat(sprintf("myoblastTimes: %d genes x %d time points; cells per time point: %s\n",
            nrow(myoblastTimes), ncol(myoblastTimes), paste(table(hours), collapse = ", ")))

## Gene sets: GO biological-process terms with all their descendants, by symbol.
terms <- c(
  # muscle
  "GO:0006936", "GO:0045214", "GO:0030239", "GO:0007519", "GO:0014902",
  "GO:0003012",
  # cell cycle
  "GO:0006260", "GO:0007059", "GO:0051301", "GO:0000070", "GO:0006281",
  "GO:0000278",
  # unrelated controls
  "GO:0006412", "GO:0006096", "GO:0016567", "GO:0006914", "GO:0007186",
  "GO:0006631", "GO:0006397", "GO:0006955"
)
entrez <- AnnotationDbi::mget(terms, org.Hs.egGO2ALLEGS)
symbolOf <- unlist(AnnotationDbi::mget(unique(unlist(entrez)), org.Hs.egSYMBOL))
termNames <- vapply(AnnotationDbi::mget(terms, GOTERM), AnnotationDbi::Term, "")

lines <- vapply(terms, function(id) {
  members <- sort(unique(unname(symbolOf[unique(entrez[[id]])])))
  paste(c(id, termNames[[id]], members), collapse = "\t")
}, "")
gmt <- "inst/extdata/myoblast-go.gmt"
writeLines(lines, gmt)
cat(sprintf("%s: %d sets\n", gmt, length(lines)))
