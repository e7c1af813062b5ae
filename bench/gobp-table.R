# The whole table on a collection of Gene Ontology size: every GO biological
# process term with 15-500 members among the bundled myoblast statistics (with
# descendants, by gene symbol; built once from Debian's r-bioc-org.hs.eg.db
# and r-bioc-go.db into bench/gobp-symbols.rds, not shipped), with
# permutations only and with multilevel p-values down to 1e-50, at 1 and 8
# threads. Run from the package root: Rscript bench/gobp-table.R
suppressPackageStartupMessages(library(quillmore))
source("bench/gobp-sets.R")
go <- goBpSets()
if (is.null(go)) quit(save = "no")
cat(sprintf("cores: %d; %s\n\n", parallel::detectCores(), R.version.string))
cat("| threads | eps | elapsed (s) | sets | multilevel sets | p < 1e-10 | at floor |\n")
cat("|---:|---:|---:|---:|---:|---:|---:|\n")
for (threads in c(1, 8)) for (eps in c(1, 1e-50)) {
  set.seed(1)
  seconds <- system.time(table <- suppressWarnings(suppressMessages(
    enrichmentTable(myoblast, go, minSize = 15, maxSize = 500, threads = threads,
                    eps = eps))))[["elapsed"]]
  refined <- sum(!is.na(table$nMoreExtreme) & table$nMoreExtreme < 10 | table$nNull < 20,
                 na.rm = TRUE)
  cat(sprintf("| %d | %g | %.1f | %d | %s | %d | %d |\n", threads, eps, seconds, nrow(table),
              if (eps < 1) format(refined) else "-", sum(table$pval < 1e-10, na.rm = TRUE),
              sum(is.na(table$log2err) & table$pval == eps, na.rm = TRUE)))
}
