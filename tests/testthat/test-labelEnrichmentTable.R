# The null scores and permutations of a run, through the engine.
labelRun <- function(f, nperm, exact, threads = 1L, metric = "signal2noise", sets = f$sets) {
  input <- quillmore:::labelInput(f$x, f$classes, metric)
  quillmore:::labelNull(input, sets, list(nperm = as.integer(nperm), exact = exact),
                        as.integer(threads), keep = TRUE)
}

# ES of every set for one labelling, through the preranked mode.
esFor <- function(f, classes, sets = f$sets, metric = "signal2noise") {
  enrichmentTable(rankingMetric(f$x, classes, metric), sets, nperm = 0)$es
}

test_that("the observed and every permuted ranking score as enrichmentTable() scores them", {
  f <- labelFixture(nGenes = 60, nA = 6, nB = 5)
  set.seed(3)
  table <- labelEnrichmentTable(f$x, f$sets, f$classes, nperm = 50)
  expect_identical(table$es, esFor(f, f$classes))
  expect_s3_class(table, "quillmore_table")
  set.seed(4)
  run <- labelRun(f, 6, exact = FALSE)
  for (p in 1:6) {
    expect_identical(sort(run$permutations[, p]), 1:11)
    classes <- f$classes[run$permutations[, p]]
    expect_identical(run$null[, p], esFor(f, classes))
  }
  # Exact splits, and a numeric phenotype whose values are permuted.
  g <- labelFixture()
  run <- labelRun(g, 69, exact = TRUE)
  splits <- apply(run$permutations, 2, function(p) paste(g$classes[p], collapse = ""))
  expect_identical(length(unique(c(splits, paste(g$classes, collapse = "")))), 70L)
  for (p in c(1, 35, 69)) {
    expect_identical(run$null[, p], esFor(g, g$classes[run$permutations[, p]]))
  }
  y <- c(3.1, -1, 0.5, 2, 2, 7, -4, 1.5)
  input <- quillmore:::labelInput(g$x, y, "pearson")
  set.seed(5)
  run <- quillmore:::labelNull(input, g$sets, list(nperm = 3L, exact = FALSE), 1L, keep = TRUE)
  for (p in 1:3) {
    expect_identical(run$null[, p], enrichmentTable(rankingMetric(g$x, y[run$permutations[, p]],
                                                                  "pearson"), g$sets, nperm = 0)$es)
  }
})

test_that("exact p-values by full enumeration of 4 + 4 samples; random permutations agree", {
  f <- labelFixture()
  splits <- utils::combn(8, 4)
  es <- vapply(seq_len(ncol(splits)), function(i) {
    classes <- factor(ifelse(seq_len(8) %in% splits[, i], "A", "B"), levels = c("A", "B"))
    esFor(f, classes)
  }, numeric(length(f$sets)))
  observed <- esFor(f, f$classes)
  exactP <- ifelse(observed >= 0, rowSums(es >= observed) / rowSums(es >= 0),
                   rowSums(es <= observed) / rowSums(es < 0))
  expect_message(table <- labelEnrichmentTable(f$x, f$sets, f$classes, nperm = 1000),
                 "enumerating all 70 splits.*exact p-values")
  expect_identical(table$pval, exactP)
  expect_true(attr(table, "exact"))
  expect_identical(attr(table, "nperm"), 69L)
  expect_identical(table$log2err, rep(0, length(f$sets)))
  # Random labellings: within 4 binomial standard errors of the exact p.
  set.seed(11)
  run <- labelRun(f, 4000, exact = FALSE)
  random <- quillmore:::addLabelSignificance(table[, 1:7], run$null, exact = FALSE)
  se <- sqrt(exactP * (1 - exactP) / random$nNull)
  expect_true(all(abs(random$pval - exactP) <= 4 * se + 1 / random$nNull))
})

test_that("nes, p, fdr and fwer follow their definitions, ties and undefined scores included", {
  set.seed(2)
  null <- matrix(round(stats::rnorm(6 * 40, sd = 0.3), 1), 6, 40)
  null[2, 5] <- NaN
  table <- data.frame(set = letters[1:6], es = c(0.5, -0.4, 0.2, -0.1, 0.3, 0))
  got <- quillmore:::addLabelSignificance(table, null, exact = FALSE)
  # Plain-R transcription, one set and one permutation at a time.
  nullNes <- null
  nes <- pval <- numeric(6)
  for (s in 1:6) {
    v <- null[s, !is.na(null[s, ])]
    up <- mean(v[v >= 0])
    down <- mean(abs(v[v < 0]))
    for (p in 1:40) if (!is.na(null[s, p]))
      nullNes[s, p] <- if (null[s, p] >= 0) null[s, p] / up else null[s, p] / down
    e <- table$es[s]
    nes[s] <- if (e >= 0) e / up else e / down
    pval[s] <- if (e >= 0) (1 + sum(v >= e)) / (1 + sum(v >= 0)) else
      (1 + sum(v <= e)) / (1 + sum(v < 0))
  }
  pool <- nullNes[!is.na(nullNes)]
  fdr <- fwer <- numeric(6)
  for (s in 1:6) {
    t <- nes[s]
    if (t >= 0) {
      fdr[s] <- min(1, mean(pool[pool >= 0] >= t) / mean(nes[nes >= 0] >= t))
      fwer[s] <- mean(apply(nullNes, 2, function(col) {
        col <- col[!is.na(col) & col >= 0]
        length(col) > 0 && max(col) >= t
      }))
    } else {
      fdr[s] <- min(1, mean(pool[pool < 0] <= t) / mean(nes[nes < 0] <= t))
      fwer[s] <- mean(apply(nullNes, 2, function(col) {
        col <- col[!is.na(col) & col < 0]
        length(col) > 0 && min(col) <= t
      }))
    }
  }
  expect_equal(got$nes, nes, tolerance = 1e-14)
  expect_identical(got$pval, pval)
  expect_identical(got$padj, stats::p.adjust(pval, "BH"))
  expect_equal(got$fdr, fdr, tolerance = 1e-14)
  expect_identical(got$fwer, fwer)
  expect_identical(got$nNull[2], 39L - sum(null[2, -5] >= 0))
})

test_that("results are reproducible with set.seed() and identical for any number of threads", {
  f <- labelFixture(nGenes = 80, nA = 7, nB = 7)
  run <- function(threads, seed = 1) {
    set.seed(seed)
    labelEnrichmentTable(f$x, f$sets, f$classes, nperm = 300, threads = threads)
  }
  one <- run(1)
  expect_identical(run(3), one)
  expect_identical(run(8), one)
  expect_false(identical(run(1, seed = 2)$pval, one$pval))
  expect_false(attr(one, "exact"))
})

test_that("the table keeps its class, attributes and numerator through [ and print", {
  f <- labelFixture()
  table <- suppressMessages(labelEnrichmentTable(f$x, f$sets, f$classes, metric = "tTest"))
  expect_identical(attr(table, "classes"), c("A", "B"))
  expect_identical(attr(table, "metric"), "tTest")
  expect_true(all(c("fdr", "fwer", "nes", "pval", "padj", "nNull", "leadingEdge") %in% names(table)))
  top <- table[order(table$pval)[1:2], ]
  expect_s3_class(top, "quillmore_label_table")
  expect_identical(attr(top, "classes"), c("A", "B"))
  expect_output(print(top), "tTest, 'A' \\(numerator\\) against 'B'; 69 permutations \\(every split")
  pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_invisible(plot(top))
})

test_that("bad arguments of the label mode get clear errors", {
  f <- labelFixture()
  expect_error(labelEnrichmentTable(f$x, f$sets, f$classes, nperm = 0), "at least 1",
               class = "quillmore_error_value")
  expect_error(labelEnrichmentTable(f$x, f$sets, f$classes, threads = 0), "'threads'",
               class = "quillmore_error_value")
  expect_error(labelEnrichmentTable(f$x, list(1:3), f$classes), "named list",
               class = "quillmore_error_names")
  expect_error(labelEnrichmentTable(f$x, f$sets, f$classes[1:7]),
               "^'classes' has 7 entries for 8 samples \\(columns of 'expr'\\)",
               class = "quillmore_error_size")
})
