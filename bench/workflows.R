# From the objects of common workflows to a plot, in at most three calls each,
# with the messages quillmore prints: a limma table, a DESeqDataSet, a Seurat
# FindAllMarkers() table and a time-course matrix.
# Rscript bench/workflows.R [outdir]  (needs limma, DESeq2, Seurat; writes PNGs
# into outdir, a temporary folder by default)
suppressPackageStartupMessages({
  library(quillmore)
  library(limma)
  library(DESeq2)
  library(Seurat)
})
out <- commandArgs(trailingOnly = TRUE)[1]
if (is.na(out)) out <- tempfile("workflows-")
dir.create(out, showWarnings = FALSE, recursive = TRUE)
step <- function(title, code) {
  cat(sprintf("\n## %s\n", title))
  withCallingHandlers(code, message = function(m) {
                        cat("message:", conditionMessage(m))
                        invokeRestart("muffleMessage")
                      },
                      warning = function(w) {
                        cat("warning:", conditionMessage(w), "\n")
                        invokeRestart("muffleWarning")
                      })
}
png <- function(name) grDevices::png(file.path(out, name), 900, 700)
randomSets <- function(genes, n, size, seed) {
  set.seed(seed)
  stats::setNames(lapply(seq_len(n), function(i) sample(genes, size)), sprintf("set%02d", seq_len(n)))
}

# limma: a planted shift in the first 100 genes of 3 + 3 samples.
set.seed(1)
y <- matrix(stats::rnorm(6000), 1000, dimnames = list(sprintf("gene%04d", 1:1000), NULL))
group <- factor(rep(c("control", "treated"), each = 3))
y[1:100, group == "treated"] <- y[1:100, group == "treated"] + 1
sets <- c(list(shifted = rownames(y)[1:60]), randomSets(rownames(y), 19, 40, 2))
step("limma topTable()", {
  fit <- eBayes(lmFit(y, model.matrix(~group)))
  table <- enrichmentTable(topTable(fit, coef = 2, number = Inf), sets, minSize = 15)
  png("limma.png"); plot(table); grDevices::dev.off()
  print(head(table[order(table$padj), c("set", "size", "nes", "padj")], 3))
})

# DESeq2: its example data set, results() in, and the label mode on the counts.
step("DESeq2 results()", {
  dds <- DESeq(makeExampleDESeqDataSet(n = 1000, m = 6, betaSD = 1), quiet = TRUE)
  dsets <- randomSets(rownames(dds), 20, 40, 3)
  table <- enrichmentTable(results(dds), dsets, minSize = 15)
  png("deseq2.png"); plot(table); grDevices::dev.off()
  print(head(table[order(table$padj), c("set", "size", "nes", "padj")], 3))
})

# The same DESeqDataSet in the label mode: its counts get a warning; the
# variance-stabilised values are what signal2noise should rank.
step("DESeqDataSet in the label mode", {
  dds <- makeExampleDESeqDataSet(n = 1000, m = 6, betaSD = 1)
  dsets <- randomSets(rownames(dds), 20, 40, 3)
  set.seed(1)
  counts <- labelEnrichmentTable(dds, dsets, "condition", nperm = 100)
  set.seed(1)
  table <- labelEnrichmentTable(varianceStabilizingTransformation(dds), dsets, "condition",
                                nperm = 100)
  png("deseq2-label.png"); plot(table); grDevices::dev.off()
  print(head(table[order(table$pval), c("set", "size", "nes", "pval", "fdr", "fwer")], 3))
})

# Seurat: FindAllMarkers() on its small example, one ranking per cluster.
step("Seurat FindAllMarkers()", {
  markers <- FindAllMarkers(SeuratObject::pbmc_small, logfc.threshold = 0, min.pct = 0,
                            verbose = FALSE)
  ssets <- randomSets(rownames(SeuratObject::pbmc_small), 10, 20, 4)
  table <- enrichmentTable(markers, ssets, minSize = 10, nperm = 2000)
  png("seurat.png"); plot(table); grDevices::dev.off()
  print(head(table[order(table$padj), c("ranking", "set", "size", "nes", "padj")], 3))
})

# A time course: the bundled genes x time points matrix of rankings.
step("time-course matrix", {
  go <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
  table <- enrichmentTable(myoblastTimes, go, minSize = 15, nperm = 2000)
  png("time-course.png"); plot(table); grDevices::dev.off()
  print(head(table[order(table$padj), c("ranking", "set", "size", "nes", "padj")], 3))
})
cat("\npictures in", out, "\n")
