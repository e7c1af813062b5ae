# Gene set enrichment in human myoblasts differentiating in culture (72 h
# against 0 h): 20 Gene Ontology sets against 11,802 ranked genes, with
# normalised scores, p-values and FDR.
library(quillmore)

sets <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
threads <- min(4, parallel::detectCores())
# Permutations give the p-values down to about 1e-4; below that, and for the
# falling sets whose sign random sets rarely have (two thirds of the
# statistics, and the largest ones, are positive), multilevel splitting
# estimates them, with log2err the standard deviation of log2(p).
set.seed(1)
table <- enrichmentTable(myoblast, sets, minSize = 15, maxSize = 1000, threads = threads)
descriptions <- attr(sets, "descriptions")[table$set]
table$description <- ifelse(nchar(descriptions) > 28,
                            paste0(substr(descriptions, 1, 27), "~"), descriptions)
table <- table[order(table$padj, -abs(table$nes)), ]
shown <- data.frame(set = table$set, description = format(table$description),
                    size = table$size, ES = round(table$es, 2), NES = round(table$nes, 2),
                    p = signif(table$pval, 2), padj = signif(table$padj, 2),
                    log2err = round(table$log2err, 2), nNull = table$nNull,
                    check.names = FALSE)
print(shown, row.names = FALSE)

strongest <- table$set[table$es > 0][1]
set.seed(1)
result <- enrichment(myoblast, sets[strongest], threads = threads)
print(result)

# Into the folder named by options(quillmore.demo.dir = ...), made if
# needed, so that the pictures outlive the session; otherwise into the
# session's temporary directory. Never into the working directory.
dir <- getOption("quillmore.demo.dir", tempdir())
dir.create(dir, showWarnings = FALSE, recursive = TRUE)
dir <- normalizePath(dir)
file <- file.path(dir, "myoblast-enrichment.png")
grDevices::png(file, width = 1600, height = 1200, res = 200)
plot(result, main = paste(strongest, descriptions[[strongest]]))
grDevices::dev.off()
cat("enrichment plot of", strongest, "written to", file, "\n")
top <- file.path(dir, "myoblast-top-sets.png")
grDevices::png(top, width = 1800, height = 1100, res = 200)
plot(table, top = 8, main = "Myoblasts, 72 h against 0 h: top GO sets")
grDevices::dev.off()
cat("top sets written to", top, "\n")
