# Redraws the README's figure from the bundled example. From the package
# root, with the package installed:  Rscript tools/make-figure.R
library(quillmore)
sets <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
result <- enrichment(myoblast, sets["GO:0045214"])
grDevices::png("man/figures/enrichment-plot.png", width = 1400, height = 1050, res = 180)
plot(result, main = "GO:0045214 sarcomere organization, myoblasts 72 h vs 0 h")
grDevices::dev.off()
