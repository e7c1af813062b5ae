# The permutation null against exact answers: for small lists every
# k-subset of ranks is enumerated in plain R (runningScore() and peakRef()),
# which gives the null distribution itself.

# Statistics named g1..gN in decreasing order, so that rank i is gene i.
rankedStats <- function(values) {
  values <- sort(values, decreasing = TRUE)
  stats::setNames(values, paste0("g", seq_along(values)))
}

# The exact score of every k-subset for a tail: the signed score of greatest
# magnitude, the maximum, or the minimum of the running score.
enumerateScores <- function(stats, k, tail) {
  subsets <- utils::combn(length(stats), k)
  apply(subsets, 2, function(ranks) {
    score <- runningScore(unname(stats), ranks)
    if (is.na(score[length(score)])) return(NaN)
    peakRef(score, ranks, tail)$es
  })
}

# Exact p, NES and share of the side of a score against the enumerated null
# (every subset, undefined scores included), as the help page defines them,
# without the +1 of the estimate.
exactSignificance <- function(es, null, tail) {
  defined <- null[!is.na(null)]
  upper <- tail == "up" || (tail == "both" && es >= 0)
  side <- if (tail != "both") defined else if (upper) defined[defined >= 0] else defined[defined < 0]
  eps <- 1e-9
  p <- if (upper) mean(side >= es - eps) else mean(side <= es + eps)
  list(p = p, nes = es / abs(mean(side)), share = length(side) / length(null),
       nesSd = abs(es) * stats::sd(side) / mean(side)^2)
}

test_that("p and NES match enumeration of every subset, ties and zeros included", {
  cases <- list(
    integers = rankedStats(c(4, 3, 3, 1, 1, 1, 0, 0, -1, -2, -2, -3)),  # N = 12, ties, zeros
    reals = rankedStats(round(stats::qnorm(seq(0.03, 0.97, length.out = 16)) * 7 + 1, 3)),
    skewed = rankedStats(c(9:1, -1, -1, -2, 0.5, 0.5, 2, 3, 5, -4, -6, 1))  # N = 20
  )
  nperm <- 20000
  set.seed(7)
  for (name in names(cases)) for (tail in c("both", "up", "down")) for (k in 1:4) {
    stats <- cases[[name]]
    null <- enumerateScores(stats, k, tail)
    defined <- which(!is.na(null))
    # Observed sets spread over the null: the lowest score (for "up" the
    # score at rank 1, a miss), low, middle and high ones.
    picks <- defined[order(null[defined])][c(1, round(c(0.1, 0.5, 0.97) * length(defined)))]
    subsets <- utils::combn(length(stats), k)
    sets <- stats::setNames(lapply(picks, function(j) names(stats)[subsets[, j]]),
                            paste0("s", seq_along(picks)))
    table <- suppressWarnings(enrichmentTable(stats, sets, nperm = nperm, tail = tail, eps = 1,
                                              minSize = 1))
    for (i in seq_along(picks)) {
      es <- null[picks[i]]
      expect_equal(table$es[i], es, tolerance = 1e-12)
      exact <- exactSignificance(es, null, tail)
      m <- table$nNull[i]
      info <- sprintf("%s, tail %s, k = %d, set %d: exact p %.4f, estimate %.4f from %d",
                      name, tail, k, i, exact$p, table$pval[i], m)
      # The null count on the set's side is Binomial(nperm, share).
      expect_lt(abs(m - nperm * exact$share),
                4 * sqrt(nperm * exact$share * (1 - exact$share)) + 1, label = info)
      if (m < 20) {
        expect_true(is.na(table$pval[i]), label = info)
        next
      }
      # (1 + X) / (1 + m) with X ~ Binomial(m, p): 4 standard deviations.
      expect_lt(abs(table$pval[i] - exact$p), 4 * sqrt(exact$p * (1 - exact$p) / m) + 1 / m,
                label = info)
      expect_identical(table$nMoreExtreme[i], as.integer(round(table$pval[i] * (1 + m) - 1)))
      # The null mean from m values: 4 standard deviations of the ratio.
      expect_lt(abs(table$nes[i] - exact$nes), 4 * exact$nesSd / sqrt(m) + 1e-9, label = info)
    }
  }
})

test_that("p-values of random sets are uniform", {
  set.seed(2)
  n <- 2000
  stats <- stats::setNames(stats::rnorm(n), paste0("g", seq_len(n)))
  sizes <- sample(15:60, 600, replace = TRUE)
  sets <- stats::setNames(lapply(sizes, function(k) sample(names(stats), k)),
                          paste0("s", seq_along(sizes)))
  table <- enrichmentTable(stats, sets, nperm = 2000, threads = 2)
  # Binomial(600, q) shares: 4 standard deviations.
  for (q in c(0.05, 0.5)) {
    share <- mean(table$pval <= q)
    expect_lt(abs(share - q), 4 * sqrt(q * (1 - q) / 600), label = sprintf("share below %g", q))
  }
  expect_false(anyNA(table$pval))
})

test_that("negated statistics negate ES and NES and keep p", {
  set.seed(3)
  n <- 600
  stats <- stats::setNames(stats::rnorm(n) + stats::rexp(n) / 2, paste0("g", seq_len(n)))
  sets <- stats::setNames(lapply(rep(c(10, 40, 90), 8), function(k) sample(names(stats), k)),
                          paste0("s", 1:24))
  sets$top <- names(sort(stats, decreasing = TRUE))[seq(1, 120, by = 3)]
  nperm <- 4000
  for (tail in c("both", "up")) {
    mirror <- c(both = "both", up = "down")[[tail]]
    a <- enrichmentTable(stats, sets, nperm = nperm, tail = tail)
    b <- enrichmentTable(-stats, sets, nperm = nperm, tail = mirror)
    expect_equal(b$es, -a$es, tolerance = 1e-12)
    # Independent estimates: 4 standard deviations of their difference.
    sd <- sqrt(a$pval * (1 - a$pval) * (1 / a$nNull + 1 / b$nNull))
    expect_true(all(abs(a$pval - b$pval) <= 4 * sd + 2 / nperm))
    expect_equal(b$nes, -a$nes, tolerance = 0.03)
  }
})

test_that("one set in enrichment() gets what its table row gets", {
  stats <- rankedStats(c(5, 4, 2, 1, 0.5, -0.5, -1, -3, -6, -7))
  set <- c("g2", "g9", "g10")
  for (tail in c("both", "down")) {
    set.seed(5)
    e <- enrichment(stats, set, nperm = 3000, tail = tail)
    set.seed(5)
    row <- enrichmentTable(stats, list(s = set), nperm = 3000, tail = tail, minSize = 1)
    expect_identical(c(e$es, e$nes, e$pval), c(row$es, row$nes, row$pval))
    expect_identical(c(e$nMoreExtreme, e$nNull), c(row$nMoreExtreme, row$nNull))
    expect_identical(e$leadingEdge, row$leadingEdge[[1]])
  }
  expect_identical(e$leadingEdge, c("g9", "g10"))  # from the down peak on
  expect_null(enrichment(stats, set, nperm = 0)$pval)
  expect_identical(names(enrichmentTable(stats, list(s = set), nperm = 0, minSize = 1)),
                   c("set", "size", "setSize", "es", "peak", "leadingEdgeSize", "leadingEdge"))
})

test_that("the bundled example: muscle and cell-cycle sets stand out, controls do not", {
  go <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
  muscle <- c("GO:0006936", "GO:0045214", "GO:0030239", "GO:0007519")
  cycle <- c("GO:0006260", "GO:0007059", "GO:0000070", "GO:0051301")
  controls <- c("GO:0016567", "GO:0006631", "GO:0006397", "GO:0007186")
  set.seed(6)
  # Random sets of this list rarely score negative: the warning says so and
  # points to the one-tailed scores.
  expect_warning(both <- enrichmentTable(myoblast, go, nperm = 2000, threads = 2, eps = 1,
                                         minSize = 1, maxSize = Inf),
                 "NES and p are NA for [0-9]+ sets .*fewer than 20 of 2000 .*negative sign.*tail = \"up\" or \"down\"")
  padj <- stats::setNames(both$padj, both$set)
  nNull <- stats::setNames(both$nNull, both$set)
  expect_true(all(padj[muscle] < 0.01))
  expect_true(all(padj[controls] > 0.1))
  expect_true(all(is.na(padj[cycle]) | nNull[cycle] < 200))
  down <- enrichmentTable(myoblast, go, nperm = 2000, threads = 2, tail = "down",
                          minSize = 1, maxSize = Inf)
  padj <- stats::setNames(down$padj, down$set)
  expect_true(all(padj[cycle] < 0.01))
  expect_true(all(padj[controls] > 0.1))
  expect_true(all(down$es < 0))
  expect_identical(down$nNull, rep(2000L, nrow(down)))
  # With multilevel splitting the signed scores of the falling sets get
  # p-values too, far below what 2,000 permutations can show.
  set.seed(6)
  both <- enrichmentTable(myoblast, go[c(cycle, controls)], nperm = 2000, threads = 2,
                          minSize = 1, maxSize = Inf)
  padj <- stats::setNames(both$padj, both$set)
  expect_true(all(padj[cycle] < 1e-6))
  expect_true(all(padj[controls] > 0.1))
  expect_true(all(both$log2err[both$set %in% cycle] < 2))
})

test_that("a sign the null rarely gives: its probability, the tail and NES from multilevel, against enumeration", {
  # Fifteen large statistics, then fifteen small ones: random sets of 3 and 4
  # score negative with probability 0.145 and 0.087 only (fewer than 20 of
  # 60 permutations), the bottom k alone score -1.
  stats <- rankedStats(c(50 + 15:1, (15:1) / 10))
  sets <- list()
  truth <- numeric()
  nullMean <- numeric()  # E[|ES| | ES < 0] of the set's size
  for (k in 3:4) {
    null <- enumerateScores(stats, k, "both")
    subsets <- utils::combn(length(stats), k)
    negative <- which(null < 0)
    picks <- c(which.min(null), negative[order(null[negative])][round(0.01 * length(negative))])
    for (j in picks) {
      name <- sprintf("k%d_%d", k, length(sets) + 1)
      sets[[name]] <- names(stats)[subsets[, j]]
      truth[name] <- exactSignificance(null[j], null, "both")$p
      nullMean[name] <- mean(-null[negative])
    }
  }
  z <- sapply(1:10, function(seed) {
    set.seed(seed)
    table <- enrichmentTable(stats, sets, nperm = 60, threads = 2, minSize = 1)
    expect_true(all(table$nNull < 20))
    # NES from the mean of the sign's scores, within 2% of the exact one.
    expect_equal(table$nes, unname(table$es / nullMean[table$set]), tolerance = 0.02)
    (log2(table$pval) - log2(truth[table$set])) / table$log2err
  })
  expect_true(all(abs(z) < 3), info = toString(round(z, 2)))
  # Each set within 1 log2err of the truth on average over the seeds (the
  # sets of one size share their runs).
  expect_true(all(abs(rowMeans(z)) < 1), info = toString(round(rowMeans(z), 2)))
  # The chains behind NES give the same bits on any number of threads.
  byThreads <- function(threads) {
    set.seed(3)
    enrichmentTable(stats, sets, nperm = 60, threads = threads, minSize = 1)
  }
  expect_identical(byThreads(1), byThreads(2))
  # eps above the signs' probabilities (0.145 and 0.087 against 0.3): eps
  # floors p, not the sign, so the sets keep their p (floored) and NES.
  warnings <- character()
  set.seed(1)
  table <- withCallingHandlers(enrichmentTable(stats, sets, nperm = 60, eps = 0.3, minSize = 1),
                               warning = function(w) {
                                 warnings <<- c(warnings, conditionMessage(w))
                                 invokeRestart("muffleWarning")
                               })
  expect_identical(table$pval, rep(0.3, 4))
  expect_false(anyNA(table$nes))
  expect_identical(warnings, paste(
    "4 sets ('k3_1', 'k3_2', 'k4_3', 'k4_4') have p-values below 'eps' = 0.3: reported as 0.3,",
    "without an error estimate"))
})

test_that("bad significance arguments are clear errors", {
  stats <- rankedStats(c(3, 2, 1, -1))
  sets <- list(s = c("g1", "g2"))
  expect_error(enrichmentTable(stats, sets, nperm = -1), "^'nperm' must be a whole number")
  expect_error(enrichmentTable(stats, sets, nperm = 1.5), "^'nperm' must be a whole number")
  expect_error(enrichmentTable(stats, sets, tail = "two"), "^'tail' must be one of")
  expect_error(enrichmentTable(stats, sets, tail = c("up", "down")), "^'tail' must be one of")
  expect_error(enrichmentTable(stats, sets, threads = 0), "^'threads' must be a whole number")
  expect_error(enrichment(stats, sets, threads = NA), "^'threads' must be a whole number")
})

test_that("the floor eps applies to p, which never decreases as eps grows", {
  # Fifteen large statistics, then fifteen small ones: a random set of 3
  # scores negative with probability 0.145, and only the bottom 3 score -1
  # (tail 1 / choose(30, 3) = 2.5e-4, p = 1.7e-3); the top 3 alone score
  # highest (tail 2.5e-4, p = 2.9e-4).
  stats <- rankedStats(c(50 + 15:1, (15:1) / 10))
  sets <- list(bottom = names(stats)[28:30], top = names(stats)[1:3],
               mid = names(stats)[c(2, 9, 20)])
  null <- enumerateScores(stats, 3, "both")
  es <- enrichmentTable(stats, sets, nperm = 0, minSize = 1)$es
  truth <- vapply(es, function(e) exactSignificance(e, null, "both")$p, 0)
  # eps between the bottom set's tail and its p: p is estimated, not floored.
  for (seed in 1:4) {
    set.seed(seed)
    row <- enrichmentTable(stats, sets["bottom"], nperm = 2000, eps = 1e-3, minSize = 1)
    expect_gt(row$pval, 1e-3)
    expect_lte(abs(log2(row$pval / truth[1])), 3 * row$log2err)
  }
  # Under one seed p never decreases as eps grows (eps = 0.05 above the
  # permutation p included), and the refined sets' p is never below eps;
  # the set whose permutation count is large keeps its permutation p.
  grid <- c(0.5, 0.05, 1e-2, 1e-3, 1e-4, 1e-6, 1e-12)
  p <- sapply(grid, function(eps) {
    set.seed(3)
    suppressWarnings(enrichmentTable(stats, sets, nperm = 2000, eps = eps, minSize = 1))$pval
  })
  expect_true(all(t(apply(p, 1, diff)) <= 0), info = toString(signif(p, 2)))
  expect_true(all(p[1:2, ] >= rep(grid, each = 2)), info = toString(signif(p, 2)))
  set.seed(3)
  expect_identical(p[3, ], rep(enrichmentTable(stats, sets["mid"], nperm = 2000, eps = 1,
                                               minSize = 1)$pval,
                               length(grid)))
  # The warning names the floored sets.
  set.seed(3)
  expect_warning(enrichmentTable(stats, sets, nperm = 2000, eps = 5e-4, minSize = 1),
                 "^1 set \\('top'\\) has a p-value below 'eps' = 0.0005: reported as 0.0005")
})

test_that("a refined p is one unbiased estimate, not the smaller of two", {
  # Sets of 3 of 30 rounded normal statistics with exact p of 0.011 to 0.027
  # (every subset enumerated): at nperm = 200 their permutation counts are
  # almost always below 10, so the multilevel estimate is their p. Its mean over 300 seeds
  # is the exact p (a standard error of about 1.5%); the smaller of it and
  # the permutation estimate is 10% to 15% low (z of -6 to -9 here).
  set.seed(5)
  stats <- rankedStats(sort(round(stats::rnorm(30), 2), decreasing = TRUE))
  null <- enumerateScores(stats, 3, "both")
  scores <- sort(unique(null[!is.na(null) & null > 0]), decreasing = TRUE)
  exact <- vapply(scores, function(e) exactSignificance(e, null, "both")$p, 0)
  pick <- which(exact > 0.01 & exact < 0.03)
  subsets <- utils::combn(30, 3)
  sets <- lapply(scores[pick], function(e)
    names(stats)[subsets[, which(abs(null - e) < 1e-12)[1]]])
  names(sets) <- paste0("s", seq_along(sets))
  tables <- lapply(1:300, function(seed) {
    set.seed(seed)
    enrichmentTable(stats, sets, nperm = 200, minSize = 1)
  })
  expect_gt(mean(unlist(lapply(tables, `[[`, "nMoreExtreme")) < 10), 0.99)
  p <- vapply(tables, `[[`, numeric(length(sets)), "pval")
  z <- (rowMeans(p) - exact[pick]) / (apply(p, 1, stats::sd) / sqrt(300))
  expect_true(all(abs(z) < 3), info = toString(round(z, 2)))
})

test_that("many statistics of 0: the multilevel p is the tail over the sets of its sign", {
  # 2,700 zeros among 3,000 statistics: a random set of 3 has a score (a
  # member not 0) with probability 0.27 only. The top 3 and every set of the
  # top j with 3 - j zeros score 1: the tail is the sum over j of
  # choose(z, 3 - j) / choose(N, 3) (8.1e-4), and p that tail divided by
  # the probability of a positive score over all sets (0.13, from 10^6
  # random sets, 0.3% error).
  set.seed(1)
  x <- stats::rnorm(3000)
  x[sample.int(3000, 2700)] <- 0
  names(x) <- paste0("g", 1:3000)
  s <- list(top3 = names(x)[order(-x)][1:3])
  tail <- sum(choose(2700, 3 - 1:3)) / choose(3000, 3)
  set.seed(2)
  positive <- enrichmentTable(x, s, nperm = 1e6, eps = 1, minSize = 1)$nNull / 1e6
  z <- vapply(1:12, function(seed) {
    set.seed(seed)
    row <- enrichmentTable(x, s, nperm = 4000, minSize = 1)
    expect_lt(row$nMoreExtreme, 10)  # refined
    log2(row$pval / (tail / positive)) / row$log2err
  }, 0)
  # Dividing by the sign's share of the sets with a score instead puts p
  # too small by 0.27 (1.9 in log2, some 4 log2err).
  expect_true(all(abs(z) < 3), info = toString(round(z, 2)))
  expect_lt(abs(mean(z)), 1.2)
})

test_that("a set's row depends on the seed, the statistics and its own members only", {
  set.seed(2)
  n <- 2000
  stats <- stats::setNames(round(stats::rnorm(n), 2), paste0("g", seq_len(n)))
  ranked <- names(sort(stats, decreasing = TRUE))
  sets <- list(a = ranked[sample(200, 20)], b = ranked[sample(300, 20)],
               c = ranked[n + 1 - sample(300, 40)], d = sample(ranked, 30),
               e = ranked[sample(100, 25)], f = ranked[c(1:5, n - 0:9)])
  run <- function(s, f = enrichmentTable) { set.seed(9); f(stats, s, nperm = 500) }
  full <- run(sets)
  expect_true(sum(full$log2err < 1, na.rm = TRUE) >= 3)  # multilevel p-values
  cols <- setdiff(names(full), "padj")  # BH adjusts over the sets of a call
  rows <- function(table, ids) { r <- table[match(ids, table$set), ]; rownames(r) <- NULL; r }
  expect_identical(rows(run(rev(sets)), full$set), full)
  expect_identical(rows(run(sets[c("e", "b", "d")]), c("e", "b", "d"))[cols],
                   rows(full, c("e", "b", "d"))[cols])
  for (id in c("a", "c", "e")) {
    one <- run(sets[id], enrichment)
    expect_identical(c(one$es, one$nes, one$pval, one$log2err),
                     unlist(full[full$set == id, c("es", "nes", "pval", "log2err")],
                            use.names = FALSE), info = id)
  }
})

test_that("the null's progress bar counts its chunks and changes no result", {
  ranked <- sort(myoblast, decreasing = TRUE)
  run <- function(progress) {
    set.seed(5)
    quillmore:::permuteSets(ranked, c(50L, 1500L), c(0.3, -0.2), 200L, "both", 2L,
                            progress = progress)
  }
  quiet <- run(FALSE)
  shown <- NULL
  bar <- capture.output(shown <- run(TRUE), type = "message")
  expect_identical(shown, quiet)
  expect_match(paste(bar, collapse = ""), "permutations \\|=+\\| 4/4$")
})
