# 20 calls of getEs at N = 10^7, for counting page faults and trying malloc
# settings. From the package root, with the package installed:
#   /usr/bin/time -f "%R minor page faults" Rscript bench/page-faults.R
#   GLIBC_TUNABLES=glibc.malloc.hugetlb=1 Rscript bench/page-faults.R
library(quillmore)
getEs <- quillmore:::getEs
set.seed(1)
stats <- sort(rnorm(1e7), decreasing = TRUE)
positions <- sample.int(1e7, 200)
invisible(.Call(getEs, stats, positions))
elapsed <- system.time(for (i in 1:20) .Call(getEs, stats, positions))[["elapsed"]]
cat(sprintf("%.1f ms per call\n", elapsed / 20 * 1e3))
