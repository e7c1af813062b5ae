# Gene set enrichment in human myoblasts differentiating in culture (72 h
# against 0 h): 20 Gene Ontology sets against 11,802 ranked genes, with
# permutation p-values.
library(quillmore)

sets <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
threads <- min(4, parallel::detectCores())
# Two thirds of the statistics are positive, and the largest ones: random
# sets almost never score negative, so the signed score's p-value has few
# negative null scores to count against (the table warns and shows nNull).
# The one-tailed scores count every random set: "up" for the sets that rise,
# "down" for those that fall.
set.seed(1)
table <- enrichmentTable(myoblast, sets, minSize = 15, maxSize = 1000, threads = threads)
set.seed(1)
down <- enrichmentTable(myoblast, sets, minSize = 15, maxSize = 1000, threads = threads,
                        tail = "down")
descriptions <- attr(sets, "descriptions")[table$set]
table$description <- ifelse(nchar(descriptions) > 28,
                            paste0(substr(descriptions, 1, 27), "~"), descriptions)
table$downPadj <- down$padj
table <- table[order(table$padj, -abs(table$nes)), ]
shown <- data.frame(set = table$set, description = format(table$description),
                    size = table$size, ES = round(table$es, 2), NES = round(table$nes, 2),
                    p = signif(table$pval, 2), padj = signif(table$padj, 2),
                    nNull = table$nNull, "padj down" = signif(table$downPadj, 2),
                    check.names = FALSE)
print(shown, row.names = FALSE)

strongest <- table$set[1]
set.seed(1)
result <- enrichment(myoblast, sets[strongest], threads = threads)
print(result)

# Into the working directory when it is writable, so the picture outlives
# the session; otherwise into the session's temporary directory.
dir <- if (file.access(".", 2) == 0) getwd() else tempdir()
file <- file.path(dir, "myoblast-enrichment.png")
grDevices::png(file, width = 1600, height = 1200, res = 200)
plot(result, main = paste(strongest, descriptions[[strongest]]))
grDevices::dev.off()
cat("enrichment plot of", strongest, "written to", file, "\n")
