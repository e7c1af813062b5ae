# Gene set enrichment in human myoblasts differentiating in culture (72 h
# against 0 h): 20 Gene Ontology sets against 11,802 ranked genes.
library(quillmore)

sets <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
table <- enrichmentTable(myoblast, sets, minSize = 15, maxSize = 1000)
descriptions <- attr(sets, "descriptions")[table$set]
table$description <- ifelse(nchar(descriptions) > 36,
                            paste0(substr(descriptions, 1, 35), "~"), descriptions)
table <- table[order(-abs(table$es)), ]
shown <- data.frame(set = table$set, description = format(table$description),
                    size = table$size, ES = round(table$es, 3), peak = table$peak,
                    edge = table$leadingEdgeSize)
print(shown, row.names = FALSE)

strongest <- table$set[1]
result <- enrichment(myoblast, sets[strongest])
print(result)

# Into the working directory when it is writable, so the picture outlives
# the session; otherwise into the session's temporary directory.
dir <- if (file.access(".", 2) == 0) getwd() else tempdir()
file <- file.path(dir, "myoblast-enrichment.png")
grDevices::png(file, width = 1600, height = 1200, res = 200)
plot(result, main = paste(strongest, descriptions[[strongest]]))
grDevices::dev.off()
cat("enrichment plot of", strongest, "written to", file, "\n")
