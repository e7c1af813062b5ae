# Redraws man/figures/rankings-dotplot.png, the dot plot of the myoblast time
# course in the README. From the package root, with the package installed:
#   Rscript tools/make-rankings-figure.R
library(quillmore)
sets <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
threads <- min(4, parallel::detectCores())
set.seed(1)
course <- enrichmentTable(myoblastTimes, sets, minSize = 15, maxSize = 500, threads = threads)
grDevices::png("man/figures/rankings-dotplot.png", width = 1500, height = 1100, res = 180)
plot(course, top = 16, main = "Myoblasts: each time point against the rest")
grDevices::dev.off()
