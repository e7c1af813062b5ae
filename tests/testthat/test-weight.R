# The weight exponent of the hits, |statistic|^weight, against plain R: the
# running score and ES from their definitions, the unweighted score as the
# Kolmogorov-Smirnov-style statistic, permutation p against enumeration of
# every subset, multilevel tails against closed forms, and the label and
# many-rankings modes against their one-ranking route.

weights <- c(0, 0.5, 1, 1.5, 2)

# A hit's weight with the sign of its statistic, written from the
# definition: 1 for weight 0, x * x for 2 (R's `^` does the same), else
# |x|^weight.
signedWeightRef <- function(x, weight) {
  m <- vapply(x, magnitudeRef, 0)
  w <- if (weight == 0) rep(1, length(x)) else m^weight
  ifelse(x < 0, -w, w)
}

# Statistics named g1..gN in decreasing order, so that rank i is gene i.
rankedList <- function(values) {
  values <- sort(values, decreasing = TRUE)
  stats::setNames(values, paste0("g", seq_along(values)))
}

tiedCases <- list(
  ties = list(stats = c(g1 = 3, g2 = 3, g3 = 2, g4 = 0.5, g5 = 0.5, g6 = 0, g7 = -1, g8 = -1,
                        g9 = -2.5, g10 = -4), sets = list(c(2, 5, 9), c(1, 2), c(6, 7, 8, 10))),
  zeros = list(stats = c(g1 = 1.5, g2 = 0, g3 = 0, g4 = 0, g5 = -0.25, g6 = -3),
               sets = list(c(2, 3), c(1, 6), 5)),
  integers = list(stats = stats::setNames(c(5L, 4L, 4L, 1L, 1L, 1L, -1L, -3L, -3L),
                                          paste0("g", 1:9)), sets = list(c(2, 3, 7), c(4, 9)))
)

test_that("running score and ES follow their definitions for weights 0 to 2, ties included", {
  for (name in names(tiedCases)) for (weight in weights) for (ranks in tiedCases[[name]]$sets) {
    stats <- tiedCases[[name]]$stats
    info <- sprintf("%s, weight %s, ranks %s", name, weight, toString(ranks))
    score <- runningScore(unname(stats), ranks, weight = weight)
    reference <- getEsRef(signedWeightRef(as.double(stats), weight), ranks)
    # 0, 1 and 2 take no libm call: the same bits as plain R; other
    # exponents follow the platform's pow().
    if (weight %in% 0:2) expect_bits(score, reference) else
      expect_equal(score, reference, tolerance = 1e-14, info = info)
    # Members all of statistic 0 have no score but at weight 0.
    undefined <- weight > 0 && all(stats[ranks] == 0)
    quietly <- function(expr) if (undefined) suppressWarnings(expr) else expr
    expect_identical(is.na(score[length(score)]), undefined)
    e <- quietly(enrichment(stats, names(stats)[ranks], nperm = 0, weight = weight))
    expect_bits(unname(e$score), score)
    want <- peakRef(score, sort(ranks))
    expect_identical(c(e$es, e$peak), c(want$es, want$peak), info = info)
    expect_identical(e$leadingEdge, names(stats)[want$leadingEdge], info = info)
    expect_identical(e$stats, stats[order(-stats, seq_along(stats))], info = info)
    table <- quietly(enrichmentTable(stats, list(s = names(stats)[ranks]), nperm = 0,
                                     weight = weight, minSize = 1))
    expect_identical(c(table$es, table$peak), c(e$es, e$peak), info = info)
    expect_identical(attr(table, "weight"), if (weight == 1) NULL else weight)
  }
})

test_that("weight 0 is the Kolmogorov-Smirnov-style score of hits and misses", {
  # D(i) = (hits at or before i) / k - (misses at or before i) / (N - k),
  # the largest deviation of either sign, from integer counts.
  ksRef <- function(n, ranks) {
    hit <- seq_len(n) %in% ranks
    k <- length(ranks)
    d <- (cumsum(hit) * (n - k) - cumsum(!hit) * k) / (k * (n - k))
    c(up = max(d), down = min(d), both = if (max(d) >= -min(d)) max(d) else min(d))
  }
  set.seed(4)
  stats <- rankedList(c(round(stats::rnorm(58), 1), 0, 0))  # ties and zeros
  for (k in c(1, 2, 7, 20)) for (draw in 1:5) {
    ranks <- sort(sample(60, k))
    want <- ksRef(60, ranks)
    if (abs(want[["up"]] + want[["down"]]) < 1e-9) next  # an exact tie of the two signs
    for (tail in c("both", "up", "down")) {
      e <- enrichment(stats, names(stats)[ranks], nperm = 0, tail = tail, weight = 0)
      expect_equal(e$es, want[[tail]], tolerance = 1e-12,
                   info = sprintf("k = %d, ranks %s, %s", k, toString(ranks), tail))
    }
  }
  # Members whose statistic is 0 weigh 1: the score is defined.
  zeros <- which(stats == 0)
  e <- enrichment(stats, names(stats)[zeros], nperm = 0, weight = 0)
  expect_equal(e$es, ksRef(60, zeros)[["both"]], tolerance = 1e-12)
})

# The exact signed score of every k-subset at a weight (NaN: undefined).
enumerateWeighted <- function(stats, k, weight) {
  subsets <- utils::combn(length(stats), k)
  apply(subsets, 2, function(ranks) {
    score <- runningScore(unname(stats), ranks, weight = weight)
    if (is.na(score[length(score)])) return(NaN)
    peakRef(score, ranks)$es
  })
}

test_that("permutation p and NES at weights 0 and 2 match enumeration of every subset", {
  stats <- rankedList(c(4, 3, 3, 1.5, 1, 1, 0, 0, -0.5, -2, -2, -3.5))
  nperm <- 20000
  set.seed(12)
  for (weight in c(0, 2)) for (k in 2:4) {
    null <- enumerateWeighted(stats, k, weight)
    subsets <- utils::combn(length(stats), k)
    defined <- which(!is.na(null))
    picks <- defined[order(null[defined])][round(c(0.03, 0.3, 0.8, 0.96) * length(defined))]
    sets <- stats::setNames(lapply(picks, function(j) names(stats)[subsets[, j]]),
                            paste0("s", seq_along(picks)))
    table <- enrichmentTable(stats, sets, nperm = nperm, eps = 1, weight = weight, minSize = 1)
    for (i in seq_along(picks)) {
      es <- null[picks[i]]
      side <- if (es >= 0) null[defined][null[defined] >= 0] else null[defined][null[defined] < 0]
      p <- if (es >= 0) mean(side >= es - 1e-9) else mean(side <= es + 1e-9)
      m <- table$nNull[i]
      info <- sprintf("weight %s, k = %d, set %d: exact p %.4f, estimate %.4f from %d", weight,
                      k, i, p, table$pval[i], m)
      expect_equal(table$es[i], es, tolerance = 1e-12, info = info)
      expect_lt(abs(table$pval[i] - p), 4 * sqrt(p * (1 - p) / m) + 1 / m, label = info)
      nes <- es / abs(mean(side))
      nesSd <- abs(es) * stats::sd(side) / mean(side)^2
      expect_lt(abs(table$nes[i] - nes), 4 * nesSd / sqrt(m) + 1e-9, label = info)
    }
  }
})

test_that("multilevel tails of top-k and bottom-k sets at weights 0 and 2: 1 / choose(N, k)", {
  # The top (bottom) k alone score 1 (-1) at any weight: the tail is
  # 1 / choose(N, k) whatever the weights.
  ranked <- sort(stats::qnorm(stats::ppoints(1000)), decreasing = TRUE)
  for (weight in c(0, 2)) {
    weighted <- quillmore:::hitWeights(ranked, weight)
    k <- c(4, 7)
    es <- c(vapply(k, function(kk) runningScore(weighted, seq_len(kk))[kk], 0),
            vapply(k, function(kk) min(runningScore(weighted, 1001 - seq_len(kk))), 0))
    truth <- -lchoose(1000, c(k, k)) / log(2)  # about 2e-11 and 2e-18
    for (seed in 1:2) {
      set.seed(seed)
      r <- suppressWarnings(quillmore:::multilevelTail(weighted, c(k, k), es, threads = 2))
      d <- log2(r$p) - truth
      expect_true(all(abs(d) <= 3 * r$log2err),
                  info = sprintf("weight %s, seed %d: %s", weight, seed, toString(round(d, 2))))
    }
  }
  # One statistic of -2000: at weight 1 the integer weights hold; squared
  # (-4e6) it would leave the others too few bits, so the runs score
  # exactly, with the same law.
  extreme <- quillmore:::hitWeights(replace(ranked, 1000, -2000), 2)
  top <- vapply(k, function(kk) runningScore(extreme, seq_len(kk))[kk], 0)
  for (seed in 1:2) {
    set.seed(seed)
    r <- suppressWarnings(quillmore:::multilevelTail(extreme, k, top, threads = 2))
    d <- log2(r$p) - truth[seq_along(k)]
    expect_true(all(abs(d) <= 3 * r$log2err),
                info = sprintf("extreme, seed %d: %s", seed, toString(round(d, 2))))
  }
  # Through enrichmentTable(): p is that tail over the sign's share.
  stats <- stats::setNames(ranked, paste0("g", 1:1000))
  set.seed(5)
  table <- enrichmentTable(stats, list(top = paste0("g", 1:6)), nperm = 2000, weight = 2,
                           minSize = 1)
  share <- table$nNull / 2000
  expect_true(abs(log2(table$pval) - (-lchoose(1000, 6) / log(2) - log2(share))) <=
                3 * table$log2err)
})

test_that("a rare sign at weight 2: its probability, p and NES from multilevel, against enumeration", {
  # Squared, fifteen large statistics outweigh fifteen small ones still
  # more: random sets of 3 score negative rarely; the bottom 3 alone score -1.
  stats <- rankedList(c(5 + (15:1) / 5, (15:1) / 10))
  null <- enumerateWeighted(stats, 3, 2)
  negative <- which(null < 0)
  expect_lt(length(negative) / length(null), 20 / 60)
  subsets <- utils::combn(length(stats), 3)
  j <- which.min(null)
  set <- list(bottom = names(stats)[subsets[, j]])
  truth <- mean(null[negative] <= null[j] + 1e-9)
  z <- vapply(1:6, function(seed) {
    set.seed(seed)
    table <- enrichmentTable(stats, set, nperm = 60, weight = 2, minSize = 1)
    expect_lt(table$nNull, 20)
    expect_equal(table$nes, table$es / mean(-null[negative]), tolerance = 0.03)
    (log2(table$pval) - log2(truth)) / table$log2err
  }, 0)
  expect_true(all(abs(z) < 3), info = toString(round(z, 2)))
})

test_that("a row depends on its own set only, and not on the threads, at a pow() weight", {
  set.seed(8)
  stats <- stats::setNames(round(stats::rnorm(300), 2), paste0("g", 1:300))
  sets <- stats::setNames(lapply(c(10, 25, 25, 60), function(k) sample(names(stats), k)),
                          paste0("s", 1:4))
  sets$top <- names(sort(stats, decreasing = TRUE))[seq(1, 40, by = 2)]
  run <- function(sets, threads) {
    set.seed(1)
    enrichmentTable(stats, sets, nperm = 500, threads = threads, weight = 1.5, minSize = 1)
  }
  whole <- run(sets, 1)
  expect_identical(run(sets, 3), whole)
  reversed <- run(rev(sets), 2)
  columns <- c("es", "peak", "nes", "pval", "log2err", "nMoreExtreme", "nNull")
  expect_identical(as.list(reversed[rev(seq_along(sets)), columns]),
                   as.list(whole[, columns]))
  set.seed(1)
  one <- enrichment(stats, sets["top"], nperm = 500, weight = 1.5)
  top <- whole[whole$set == "top", ]
  expect_identical(c(one$es, one$nes, one$pval, one$log2err), c(top$es, top$nes, top$pval, top$log2err))
  expect_identical(one$weight, 1.5)
})

test_that("the label null at a weight scores as enrichmentTable() scores each permutation", {
  f <- labelFixture(nGenes = 60, nA = 6, nB = 5)
  input <- quillmore:::labelInput(f$x, f$classes, "signal2noise")
  for (weight in c(0, 2, 0.5)) {
    set.seed(3)
    table <- labelEnrichmentTable(f$x, f$sets, f$classes, nperm = 200, weight = weight, minSize = 1)
    expect_identical(table$es, enrichmentTable(rankingMetric(f$x, f$classes), f$sets, nperm = 0,
                                               weight = weight, minSize = 1)$es)
    expect_identical(attr(table, "weight"), weight)
    set.seed(4)
    run <- quillmore:::labelNull(input, f$sets, list(nperm = 5L, exact = FALSE), 2L,
                                 keep = TRUE, weight = weight)
    for (p in 1:5) {
      metric <- rankingMetric(f$x, f$classes[run$permutations[, p]])
      expect_identical(run$null[, p], enrichmentTable(metric, f$sets, nperm = 0,
                                                      weight = weight, minSize = 1)$es,
                       info = sprintf("weight %s, permutation %d", weight, p))
    }
  }
})

test_that("each of many rankings at a weight gives the rows of a call with it alone", {
  set.seed(11)
  genes <- sprintf("g%03d", 1:200)
  m <- matrix(round(stats::rnorm(600), 3), 200, 3, dimnames = list(genes, c("a", "b", "c")))
  sets <- stats::setNames(lapply(c(10, 20, 40), function(k) sample(genes, k)), paste0("S", 1:3))
  many <- enrichmentTable(m, sets, nperm = 200, eps = 1, weight = 2)
  expect_identical(attr(many, "weight"), 2)
  expect_identical(attr(many[1:2, ], "weight"), 2)
  for (id in colnames(m)) {
    one <- quillmore:::withEngineSeed(attr(many, "seeds")[[id]],
      enrichmentTable(m[, id], sets, nperm = 200, eps = 1, weight = 2))
    rows <- many[many$ranking == id, ]
    expect_identical(rows$es, one$es)
    expect_identical(rows$pval, one$pval)
    expect_identical(rows$nes, one$nes)
  }
})

test_that("a weight other than 1 shows in print, and the plot draws its score", {
  stats <- c(a = 3, b = 2, c = -1, d = 0.5, e = -2)
  e <- enrichment(stats, c("a", "c"), nperm = 0, weight = 2)
  expect_output(print(e), "weight: members weigh \\|statistic\\|\\^2")
  expect_false(any(grepl("weight", utils::capture.output(print(enrichment(stats, "a", nperm = 0))))))
  path <- tempfile(fileext = ".png")
  grDevices::png(path)
  expect_identical(plot(e), e)
  grDevices::dev.off()
  expect_gt(file.size(path), 1000)
})

test_that("bad weights are clear, classed errors naming the argument and the value", {
  stats <- c(a = 3, b = 2, c = -1)
  for (bad in list(-1, NA_real_, Inf, NaN)) {
    expect_error(enrichment(stats, "a", weight = bad), class = "quillmore_error_value")
    expect_error(enrichmentTable(stats, list(s = "a"), weight = bad),
                 "'weight' must be a single number \\(finite, at least 0\\)")
    expect_error(runningScore(stats, 1, weight = bad), class = "quillmore_error_value")
  }
  for (bad in list("1", c(1, 2), NULL, TRUE)) {
    expect_error(enrichment(stats, "a", weight = bad), class = "quillmore_error_type")
    expect_error(labelEnrichmentTable(matrix(1, 2, 4, dimnames = list(c("a", "b"), NULL)),
                                      list(s = "a"), factor(c(1, 1, 2, 2)), weight = bad),
                 class = "quillmore_error_type")
  }
  expect_error(enrichment(stats, "a", weight = -1), "not -1")
  # Squares beyond the largest double: an overflow, as for the statistics.
  expect_error(enrichment(c(a = 1e200, b = 1), "a", weight = 2),
               class = "quillmore_error_overflow")
  expect_error(enrichmentTable(c(a = 1e200, b = 1), list(s = "a"), weight = 2),
               "'stats' to the power 'weight' = 2")
})
