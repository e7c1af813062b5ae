# One request, one pipeline: the time of the table entries and their tables,
# for comparing two installed versions (interleave the runs; see
# bench/README.md, "One request, one pipeline"). Each case's tables are saved
# to QM_OUT, so that the two versions' tables can be compared with identical().
# Usage: R_LIBS=<library> Rscript bench/pipeline.R <case> <out.rds>
#   case: one (the bundled myoblast GO sets, nperm = 0, 20 calls),
#         many (50 rankings x 20,000 genes x 4,000 sets of 15-500, nperm = 0),
#         null (8 rankings x 5,000 genes x 500 sets, nperm = 1000),
#         label (myoblastExpr, the GO sets, nperm = 200)
suppressPackageStartupMessages(library(quillmore))
args <- commandArgs(TRUE)
case <- args[1]
out <- args[2]
wall <- function(expr) system.time(expr)[["elapsed"]]
gmt <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
table <- NULL
seconds <- switch(case,
  one = wall(for (i in 1:20) table <- suppressMessages(enrichmentTable(myoblast, gmt, nperm = 0))),
  many = {
    set.seed(1)
    genes <- sprintf("G%05d", 1:20000)
    m <- matrix(rnorm(20000 * 50), 20000, 50,
                dimnames = list(genes, sprintf("cluster%02d", 1:50)))
    sets <- setNames(lapply(1:4000, function(i) sample(genes, sample(15:500, 1))),
                     sprintf("S%04d", 1:4000))
    wall(table <- enrichmentTable(m, sets, nperm = 0))
  },
  null = {
    set.seed(2)
    genes <- sprintf("G%04d", 1:5000)
    m <- matrix(rnorm(5000 * 8), 5000, 8, dimnames = list(genes, sprintf("r%d", 1:8)))
    sets <- setNames(lapply(1:500, function(i) sample(genes, sample(15:200, 1))),
                     sprintf("S%03d", 1:500))
    set.seed(3)
    wall(table <- suppressWarnings(enrichmentTable(m, sets, nperm = 1000)))
  },
  label = {
    set.seed(4)
    wall(table <- suppressMessages(labelEnrichmentTable(myoblastExpr, gmt, myoblastTime,
                                                        nperm = 200, minSize = 15)))
  })
saveRDS(table, out)
cat(sprintf("%s %s %.3f\n", case, Sys.getenv("QM_VERSION", "?"), seconds))
