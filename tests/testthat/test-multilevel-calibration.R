# Multilevel p-values on real data against a long plain permutation run: a
# set of the bundled example whose tail probability (about 6e-4) 400,000
# random sets resolve to about 7%.
test_that("multilevel tails on the bundled data agree with plain sampling, spread as stated", {
  go <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
  set.seed(11)
  one <- enrichment(myoblast, go["GO:0045214"], nperm = 400000, eps = 1, threads = 2)
  truth <- one$nMoreExtreme / one$nperm          # P(ES >= es), unconditional
  expect_gt(one$nMoreExtreme, 150)
  ranked <- quillmore:::rankStats(myoblast)
  # One call per run: sets of one size and side share a run.
  runs <- do.call(rbind, lapply(1:60, function(i)
    quillmore:::multilevelTail(ranked, one$size, one$es)))
  diff <- log2(runs$p / truth)
  # The mean of 60 runs has a standard error of about 0.07, the truth about
  # 0.1 (log2 units).
  expect_lt(abs(mean(diff)), 0.5)
  # Runs on this small set (34 members) spread somewhat more than log2err
  # says (about 1.4 times here), as chains started from copies stay a little
  # correlated; far more would mean the chain does not mix.
  expect_lt(sd(diff), 1.8 * runs$log2err[1])
})
