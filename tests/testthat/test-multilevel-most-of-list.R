# Sets of most of the list in the multilevel stage: scored through their
# non-members, to the bit of the member-order scorer, and right against
# every subset enumerated.

multilevelTail <- quillmore:::multilevelTail
multilevelRun <- quillmore:::multilevelRun

# The run with the member-order scorer (the test hook) and without, with
# the mean of the scores at the last set's (the chains' time averages).
bothScorers <- function(ranked, sizes, es, ...) {
  set.seed(3)
  fast <- multilevelRun(ranked, sizes, es, ..., meanSweeps = 2L)
  Sys.setenv(QUILLMORE_MEMBER_ORDER_CHAIN = "1")
  on.exit(Sys.unsetenv("QUILLMORE_MEMBER_ORDER_CHAIN"))
  set.seed(3)
  list(fast = fast, memberOrder = multilevelRun(ranked, sizes, es, ..., meanSweeps = 2L))
}

test_that("the non-member scorer makes the member-order scorer's runs, to the bit", {
  # Distinct, tied (integers, so blocks of equal weights) and planted-top
  # lists; sizes with 1 to 37 non-members of 600, both sides, chains and
  # fresh draws.
  set.seed(1)
  lists <- list(distinct = sort(rnorm(600), decreasing = TRUE),
                tied = sort(round(rnorm(600) * 3), decreasing = TRUE),
                top = sort(c(rt(590, 4), 8 + 1:10), decreasing = TRUE))
  sizes <- c(599, 590, 580, 563)
  for (name in names(lists)) {
    ranked <- lists[[name]]
    # Scores at the far ends of 400 random subsets of each size: a few
    # levels deep on each side.
    es <- unlist(lapply(sizes, function(k) range(scoreColumns(ranked, replicate(400, sort(
      sample(600, k)))))))
    for (fresh in c(TRUE, FALSE)) {
      runs <- bothScorers(ranked, rep(sizes, each = 2), es, eps = 1e-12, fresh = fresh)
      expect_identical(runs$fast, runs$memberOrder, info = paste(name, fresh))
      expect_true(all(runs$fast$levels >= 4), info = paste(name, fresh))
      expect_true(sum(!is.na(runs$fast$regionMean)) >= 2, info = paste(name, fresh))
    }
  }
})

test_that("every subset of all but one or two of 300 enumerated: p within 3 log2err", {
  set.seed(2)
  ranked <- sort(c(rt(290, 5), 6 + 1:10), decreasing = TRUE)
  n <- length(ranked)
  drop1 <- matrix(seq_len(n), n, n)[-seq(1, n * n, by = n + 1)]  # column j: all but j
  pairs <- combn(n, 2)
  cases <- list(list(k = n - 1, columns = matrix(drop1, n - 1)),
                list(k = n - 2, columns = apply(pairs, 2, function(p) seq_len(n)[-p])))
  for (case in cases) {
    all <- scoreColumns(ranked, case$columns)
    es <- c(sort(all)[c(3, 30)], sort(all, decreasing = TRUE)[c(5, 40)])
    exact <- vapply(es, function(e) mean(if (e >= 0) all >= e else all <= e), 0)
    set.seed(4)
    r <- multilevelTail(ranked, rep(case$k, 4), es, eps = 1e-12)
    expect_true(all(abs(log2(r$p / exact)) <= 3 * r$log2err), info = case$k)
  }
})
