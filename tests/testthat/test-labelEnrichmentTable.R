# The null scores and permutations of a run, through the engine.
labelRun <- function(f, nperm, exact, threads = 1L, metric = "signal2noise", sets = f$sets) {
  input <- quillmore:::labelInput(f$x, f$classes, metric)
  quillmore:::labelNull(input, sets, list(nperm = as.integer(nperm), exact = exact),
                        as.integer(threads), keep = TRUE)
}

# ES of every set for one labelling, through the preranked mode.
esFor <- function(f, classes, sets = f$sets, metric = "signal2noise") {
  enrichmentTable(rankingMetric(f$x, classes, metric), sets, nperm = 0, minSize = 1)$es
}

test_that("the observed and every permuted ranking score as enrichmentTable() scores them", {
  f <- labelFixture(nGenes = 60, nA = 6, nB = 5)
  set.seed(3)
  table <- labelEnrichmentTable(f$x, f$sets, f$classes, nperm = 200, minSize = 1)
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
                                                                  "pearson"), g$sets, nperm = 0,
                                                     minSize = 1)$es)
  }
})

test_that("exact p-values by full enumeration of 4 + 4 samples; random permutations agree", {
  f <- labelFixture()
  splits <- utils::combn(8, 4)
  es <- vapply(seq_len(ncol(splits)), function(i) {
    classes <- factor(ifelse(seq_len(8) %in% splits[, i], "A", "B"), levels = c("B", "A"))
    esFor(f, classes)
  }, numeric(length(f$sets)))
  observed <- esFor(f, f$classes)
  exactP <- ifelse(observed >= 0, rowSums(es >= observed) / rowSums(es >= 0),
                   rowSums(es <= observed) / rowSums(es < 0))
  expect_message(table <- labelEnrichmentTable(f$x, f$sets, f$classes, nperm = 1000, minSize = 1),
                 "enumerating all 70 splits.*exact p-values")
  expect_identical(table$pval, exactP)
  expect_true(attr(table, "exact"))
  expect_identical(attr(table, "nperm"), 69L)
  expect_identical(table$log2err, rep(0, length(f$sets)))
  # pearson draws random permutations, even of two classes (as its help says).
  expect_no_message(p <- labelEnrichmentTable(f$x, f$sets, f$classes, "pearson", nperm = 100,
                                              minSize = 1))
  expect_false(attr(p, "exact"))
  # Random labellings: within 4 binomial standard errors of the exact p.
  set.seed(11)
  run <- labelRun(f, 4000, exact = FALSE)
  random <- quillmore:::addLabelSignificance(table[, 1:7], run$null, exact = FALSE,
                                              nGenes = nrow(f$x))
  se <- sqrt(exactP * (1 - exactP) / random$nNull)
  expect_true(all(abs(random$pval - exactP) <= 4 * se + 1 / random$nNull))
})

# The columns as ?labelEnrichmentTable defines them, one set and one
# permutation at a time: `null` holds the null scores (sets x permutations);
# `plusOne` counts the observed labelling as the +1 of p and FWER (random
# permutations), else `null` holds every split, the observed one included.
labelColumnsRef <- function(es, null, plusOne) {
  nullNes <- null
  nes <- pval <- fdr <- fwer <- numeric(length(es))
  for (s in seq_along(es)) {
    v <- null[s, !is.na(null[s, ])]
    up <- mean(v[v >= 0])
    down <- mean(abs(v[v < 0]))
    for (p in seq_len(ncol(null))) if (!is.na(null[s, p]))
      nullNes[s, p] <- if (null[s, p] >= 0) null[s, p] / up else null[s, p] / down
    e <- es[s]
    nes[s] <- if (e >= 0) e / up else e / down
    pval[s] <- if (e >= 0) (plusOne + sum(v >= e)) / (plusOne + sum(v >= 0)) else
      (plusOne + sum(v <= e)) / (plusOne + sum(v < 0))
  }
  pool <- nullNes[!is.na(nullNes)]
  for (s in seq_along(es)) {
    t <- nes[s]
    up <- t >= 0
    side <- function(x) if (up) x[x >= 0] else x[x < 0]
    beyond <- function(x) if (up) x >= t else x <= t
    fdr[s] <- min(1, mean(beyond(side(pool))) / mean(beyond(side(nes))))
    reach <- sum(apply(nullNes, 2, function(col) any(beyond(side(col[!is.na(col)])))))
    fwer[s] <- (plusOne + reach) / (plusOne + ncol(null))
  }
  list(nes = nes, pval = pval, fdr = fdr, fwer = fwer)
}

test_that("nes, p, fdr and fwer follow their definitions, ties and undefined scores included", {
  set.seed(2)
  null <- matrix(round(stats::rnorm(6 * 80, sd = 0.3), 1), 6, 80)
  null[2, 5] <- NaN
  table <- data.frame(set = letters[1:6], es = c(0.5, -0.4, 0.2, -0.1, 0.3, 0))
  got <- quillmore:::addLabelSignificance(table, null, exact = FALSE, nGenes = 40)
  ref <- labelColumnsRef(table$es, null, plusOne = TRUE)
  expect_equal(got$nes, ref$nes, tolerance = 1e-14)
  expect_identical(got$pval, ref$pval)
  expect_identical(got$padj, stats::p.adjust(ref$pval, "BH"))
  expect_equal(got$fdr, ref$fdr, tolerance = 1e-14)
  expect_identical(got$fwer, ref$fwer)
  expect_identical(got$nNull[2], 79L - sum(null[2, -5] >= 0))
})

test_that("every split enumerated: the observed one is in the null of nes, p, fdr and fwer", {
  # 3 + 3 samples (20 splits), ten genes shifted in the first class: the
  # observed split is the most extreme of the up set, so its fwer is 1/20,
  # not 0, and its fdr is not 0.
  set.seed(1)
  x <- matrix(stats::rnorm(600), 100, dimnames = list(paste0("g", 1:100), NULL))
  x[1:10, 1:3] <- x[1:10, 1:3] + 3
  f <- list(x = x, classes = factor(rep(c("A", "B"), each = 3), levels = c("B", "A")),
            sets = list(up = paste0("g", 1:10), other = paste0("g", 11:30),
                        third = paste0("g", c(5:8, 40:60))))
  splits <- utils::combn(6, 3)
  null <- vapply(seq_len(ncol(splits)), function(i) {
    classes <- factor(ifelse(1:6 %in% splits[, i], "A", "B"), levels = c("B", "A"))
    esFor(f, classes)
  }, numeric(length(f$sets)))
  expect_message(table <- labelEnrichmentTable(f$x, f$sets, f$classes, nperm = 1000, minSize = 1),
                 "enumerating all 20 splits")
  ref <- labelColumnsRef(table$es, null, plusOne = FALSE)
  expect_identical(table$fwer[1], 1 / 20)
  expect_gt(table$fdr[1], 0)
  expect_equal(table$nes, ref$nes, tolerance = 1e-14)
  expect_identical(table$pval, ref$pval)
  expect_equal(table$fdr, ref$fdr, tolerance = 1e-14)
  expect_identical(table$fwer, ref$fwer)
  expect_identical(table$nMoreExtreme + 1L, as.integer(ifelse(
    table$es >= 0, rowSums(null >= table$es), rowSums(null <= table$es))))
})

test_that("degenerate sets and few permutations: p of a set of every gene is 1, NES needs 20", {
  # Every labelling scores a set of every gene 1 up to rounding: equal
  # scores, counted as equal within the tolerance of the gene-set null.
  set.seed(4)
  w <- matrix(stats::rnorm(3200), 400, dimnames = list(paste0("g", 1:400), NULL))
  sets <- list(all = rownames(w), some = rownames(w)[1:30])
  for (nperm in c(1000, 50)) {
    table <- suppressMessages(labelEnrichmentTable(w, sets, rep(c("A", "B"), each = 4),
                                                   nperm = nperm, minSize = 1))
    expect_identical(table$pval[1], 1, label = sprintf("nperm = %d", nperm))
  }
  # Fewer than 20 scores of a sign: NES and FDR NA with a warning naming
  # the sets; p and FWER keep their +1, so neither is ever 0.
  set.seed(11)
  y <- matrix(stats::rnorm(4000), 200, dimnames = list(paste0("g", 1:200), NULL))
  sets <- lapply(stats::setNames(1:10, paste0("s", 1:10)), function(i) sample(rownames(y), 20))
  for (nperm in c(1, 3)) {
    expect_warning(table <- labelEnrichmentTable(y, sets, rep(c("A", "B"), each = 10),
                                                 nperm = nperm, minSize = 1),
                   sprintf("NES and FDR are NA for 10 sets \\('s1', .*fewer than 20 of %d", nperm))
    expect_true(all(is.na(table$nes)) && all(is.na(table$fdr)))
    # (fwer is NA where no permutation gave the set's sign: no NES to reach.)
    expect_true(all(table$fwer >= 1 / (1 + nperm), na.rm = TRUE))
    expect_true(all(table$pval >= 1 / (1 + nperm)))
  }
})

test_that("results are reproducible with set.seed() and identical for any number of threads", {
  f <- labelFixture(nGenes = 80, nA = 7, nB = 7)
  run <- function(threads, seed = 1) {
    set.seed(seed)
    labelEnrichmentTable(f$x, f$sets, f$classes, nperm = 300, threads = threads, minSize = 1)
  }
  one <- run(1)
  expect_identical(run(3), one)
  expect_identical(run(8), one)
  expect_false(identical(run(1, seed = 2)$pval, one$pval))
  expect_false(attr(one, "exact"))
})

test_that("the table keeps its class, attributes and numerator through [ and print", {
  f <- labelFixture()
  table <- suppressMessages(labelEnrichmentTable(f$x, f$sets, f$classes, metric = "tTest",
                                                 minSize = 1))
  expect_identical(attr(table, "classes"), c("A", "B"))
  expect_identical(attr(table, "metric"), "tTest")
  expect_true(all(c("fdr", "fwer", "nes", "pval", "padj", "nNull", "leadingEdge") %in% names(table)))
  top <- table[order(table$pval)[1:2], ]
  expect_s3_class(top, "quillmore_label_table")
  expect_identical(attr(top, "classes"), c("A", "B"))
  expect_output(print(top), paste("tTest, positive NES: higher in 'A' than in 'B'; 69 permutations",
                                  "\\(every split"))
  pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_invisible(plot(top))
})

test_that("bad arguments of the label mode get clear errors", {
  f <- labelFixture()
  expect_error(labelEnrichmentTable(f$x, f$sets, f$classes, nperm = 0, minSize = 1), "at least 1",
               class = "quillmore_error_value")
  expect_error(labelEnrichmentTable(f$x, f$sets, f$classes, threads = 0, minSize = 1), "'threads'",
               class = "quillmore_error_value")
  expect_error(labelEnrichmentTable(f$x, list(1:3), f$classes, minSize = 1), "named list",
               class = "quillmore_error_names")
  expect_error(labelEnrichmentTable(f$x, f$sets, f$classes[1:7], minSize = 1),
               "^'classes' has 7 entries for 8 samples \\(columns of 'expr'\\)",
               class = "quillmore_error_size")
})

test_that("the first level is the reference: the tables of the reversed levels before, to the bit", {
  # fixtures/label-reversed.rds: tables and metrics made when the first level
  # was the numerator, of the fixture with its levels reversed (B, A), under
  # these seeds. Now the levels A, B give them, exact enumeration included.
  # valgrind computes long double (the NES means' sums) as double.
  skip_if(nzchar(Sys.getenv("QUILLMORE_VALGRIND")), "bits of long double sums under valgrind")
  old <- readRDS(test_path("fixtures", "label-reversed.rds"))
  f <- labelFixture()
  ab <- factor(f$classes, levels = c("A", "B"))
  run <- function(seed, ...) {
    set.seed(seed)
    suppressMessages(labelEnrichmentTable(f$x, f$sets, ..., minSize = 1, maxSize = Inf))
  }
  expect_identical(run(1, ab, nperm = 50), old$random)
  expect_identical(run(2, ab, "tTest", nperm = 60, threads = 2), old$tTest)
  expect_identical(run(3, ab, nperm = 1000), old$exact)
  expect_true(attr(old$exact, "exact"))
  expect_identical(attr(run(3, ab, nperm = 1000), "classes"), c("B", "A"))
  # The same with contrast, whatever the levels.
  expect_identical(run(1, f$classes, nperm = 50, contrast = c("B", "A")), old$random)
  expect_identical(run(1, ab, nperm = 50, contrast = c("B", "A")), old$random)
})

test_that("contrast: numerator first; other groups' samples left out with a message", {
  f <- labelFixture()
  three <- factor(c(as.character(f$classes), "C", "C"), levels = c("C", "B", "A"))
  x <- cbind(f$x, c9 = f$x[, 1] * 3, c10 = f$x[, 5] + 7)
  set.seed(1)
  expect_message(table <- labelEnrichmentTable(x, f$sets, three, nperm = 50,
                                               contrast = c("A", "B"), minSize = 1),
                 "^contrast 'A' against 'B': left out 2 samples of 'C'")
  set.seed(1)
  expect_identical(table, labelEnrichmentTable(f$x, f$sets, f$classes, nperm = 50, minSize = 1))
  expect_output(print(table), "positive NES: higher in 'A' than in 'B'")
  expect_error(labelEnrichmentTable(x, f$sets, three, minSize = 1), "exactly two groups; it has 3",
               class = "quillmore_error_value")
})
