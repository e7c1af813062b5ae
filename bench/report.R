# writeReport() on a table of 10,000 sets: time, folder size, and the memory
# the table keeps for its plots (the ranked statistics and the member ranks).
# From the package root, package installed:  Rscript bench/report.R [threads]
suppressPackageStartupMessages(library(quillmore))
args <- commandArgs(trailingOnly = TRUE)
threads <- if (length(args) > 0) as.integer(args[1]) else 4L
go <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
set.seed(1)
genes <- names(myoblast)
random <- lapply(sample(15:500, 10000 - length(go), replace = TRUE), function(k) sample(genes, k))
names(random) <- sprintf("random%04d", seq_along(random))
sets <- c(go, random)
attr(sets, "descriptions") <- c(attr(go, "descriptions"),
                                stats::setNames(rep("random set", length(random)), names(random)))
built <- system.time(table <- enrichmentTable(myoblast, sets, nperm = 1000, threads = threads,
                                              minSize = 1, maxSize = Inf))
cat(sprintf("table: %d sets in %.1f s (%d threads)\n", nrow(table), built[["elapsed"]], threads))

ranks <- attr(table, "memberRanks")
stats <- attr(table, "stats")
cat(sprintf("kept for plots: memberRanks %.1f MB (%d member ranks), stats %.2f MB of numbers and name pointers (the names' strings are R's shared ones)\n",
            as.numeric(utils::object.size(ranks)) / 2^20, sum(lengths(ranks)),
            16 * length(stats) / 2^20))
cat(sprintf("whole table: %.1f MB\n", as.numeric(utils::object.size(table)) / 2^20))

# QUILLMORE_KEEP_REPORT=folder keeps the report there (a new folder), to open it.
keep <- Sys.getenv("QUILLMORE_KEEP_REPORT")
dir <- file.path(if (nzchar(keep)) keep else tempfile("report-bench-"), "report")
dir.create(dirname(dir))
written <- system.time(writeReport(table, dir, top = 50))
files <- list.files(dir, recursive = TRUE, full.names = TRUE)
cat(sprintf("writeReport(top = 50): %.1f s; %d files, %.1f MB in all, index.html %.1f MB\n",
            written[["elapsed"]], length(files), sum(file.size(files)) / 2^20,
            file.size(file.path(dir, "index.html")) / 2^20))
if (nzchar(keep)) cat("kept:", dir, "\n") else unlink(dirname(dir), recursive = TRUE)
