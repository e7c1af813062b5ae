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

# A small fixed-seed version of bench/null-calibration.R: random sets of the
# bundled data are null, so P(p <= a) is a, within binomial error. At
# nperm = 100 most sets with p below 0.1 are refined; taking the smaller of
# the permutation and multilevel estimates gave P(p <= 0.05) = 0.0565 here
# (z = +4.2).
test_that("p of random sets of the bundled data: P(p <= a) is a where the multilevel stage decides", {
  genes <- names(myoblast)
  p <- unlist(lapply(1:20, function(call) {
    set.seed(call)
    sets <- lapply(sample(15:200, 1000, replace = TRUE), function(k) sample(genes, k))
    names(sets) <- paste0("r", seq_along(sets))
    enrichmentTable(myoblast, sets, nperm = 100, threads = 2)$pval
  }))
  for (a in c(0.01, 0.05)) {
    z <- (mean(p <= a) - a) / sqrt(a * (1 - a) / length(p))
    expect_lt(abs(z), 2.5, label = sprintf("z at a = %g", a))
  }
})
