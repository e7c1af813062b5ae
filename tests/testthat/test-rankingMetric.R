test_that("every metric matches its plain-R formula, the minimum-sigma rule included", {
  f <- labelFixture()
  for (metric in c("signal2noise", "tTest", "diffOfClasses", "ratioOfClasses",
                   "log2RatioOfClasses", "pearson")) {
    x <- f$x
    if (metric %in% c("ratioOfClasses", "log2RatioOfClasses")) x <- x + 1
    got <- rankingMetric(x, f$classes, metric)
    expect_identical(names(got), rownames(x))
    expect_equal(got, metricRef(x, f$classes, metric), tolerance = 1e-13, label = metric)
  }
  y <- seq(-1, 2, length.out = 8)^2
  expect_equal(rankingMetric(f$x, y, "pearson"), metricRef(f$x, y, "pearson"),
               tolerance = 1e-13)
  # The floor decides the constant and nearly constant genes: constant 3 in
  # both classes gives 0, zero in class A only -mu_B / (0.2 + sd_B).
  s2n <- rankingMetric(f$x, f$classes)
  expect_identical(s2n[["g01"]], 0)
  expect_identical(s2n[["g02"]], 0)
  muB <- mean(f$x[3, 5:8])
  expect_equal(s2n[["g03"]], -muB / (0.2 + max(sd(f$x[3, 5:8]), 0.2 * muB)), tolerance = 1e-14)
  expect_equal(s2n[["g04"]], (mean(f$x[4, 1:4]) - mean(f$x[4, 5:8])) / (0.2 * 5 * 2),
               tolerance = 1e-6)
})

test_that("class labels: the first level is the reference, in every form classes come", {
  f <- labelFixture()
  # The fixture's levels are B, A: A is the numerator, higher in genes 7-10.
  s2n <- rankingMetric(f$x, f$classes)
  expect_true(all(s2n[7:10] > 0.5))
  expect_identical(rankingMetric(f$x, factor(f$classes, levels = c("A", "B"))), -s2n)
  expect_identical(rankingMetric(f$x, factor(f$classes, levels = c("B", "unused", "A"))), s2n)
  # Character: factor() order, the second alphabetically up ("b" against "a").
  expect_identical(rankingMetric(f$x, ifelse(f$classes == "A", "b", "a")), s2n)
  expect_identical(rankingMetric(f$x, as.character(f$classes)), -s2n)
  # Logical: TRUE against FALSE.
  expect_identical(rankingMetric(f$x, f$classes == "A"), s2n)
  expect_identical(rankingMetric(f$x, f$classes == "B"), -s2n)
  # contrast: numerator first, whatever the levels or the form.
  for (classes in list(f$classes, factor(f$classes, levels = c("A", "B")),
                       as.character(f$classes)))
    expect_identical(rankingMetric(f$x, classes, contrast = c("A", "B")), s2n)
  expect_identical(rankingMetric(f$x, f$classes, contrast = c("B", "A")), -s2n)
  expect_identical(rankingMetric(f$x, f$classes == "A", contrast = c(TRUE, FALSE)), s2n)
  expect_identical(rankingMetric(f$x, f$classes == "A", contrast = c("FALSE", "TRUE")), -s2n)
  # Metrics of every kind against the old convention's, levels reversed.
  old <- readRDS(test_path("fixtures", "label-reversed.rds"))$metric
  ab <- factor(f$classes, levels = c("A", "B"))
  for (metric in names(old))
    expect_identical(rankingMetric(if (grepl("atio", metric)) f$x[-(2:3), ] else f$x, ab,
                                   metric), old[[metric]], label = metric)
})

test_that("contrast errors name what is wrong", {
  f <- labelFixture()
  expect_error(rankingMetric(f$x, f$classes, contrast = c("A", "Z")),
               "^'contrast' names 'Z', not a group of 'classes' \\('B', 'A'\\)",
               class = "quillmore_error_value")
  for (bad in list("A", c("A", "A"), c("A", NA), 1:2))
    expect_error(rankingMetric(f$x, f$classes, contrast = bad),
                 "^'contrast' must name two different groups", class = "quillmore_error_value")
  expect_error(rankingMetric(f$x, seq_len(8), "pearson", contrast = c("1", "2")),
               "continuous phenotype", class = "quillmore_error_value")
  # Samples of other groups are left out before the metric.
  three <- c(as.character(f$classes), "C", "C")
  expect_message(got <- rankingMetric(cbind(f$x, f$x[, 1:2]), three, contrast = c("A", "B")),
                 "left out 2 samples of 'C'")
  expect_identical(got, rankingMetric(f$x, f$classes))
})

test_that("expression data sets convert to the same matrix", {
  f <- labelFixture()
  s2n <- rankingMetric(f$x, f$classes)
  skip_if_not_installed("SummarizedExperiment")
  se <- SummarizedExperiment::SummarizedExperiment(list(counts = f$x * 0, logs = f$x))
  expect_identical(rankingMetric(se, f$classes, assay = "logs"), s2n)
  expect_identical(rankingMetric(se, f$classes, assay = 2), s2n)
  # classes may name a colData column; counts with a mean/sd metric warn.
  counts <- SummarizedExperiment::SummarizedExperiment(
    list(counts = round(100 * f$x), logs = f$x),
    colData = data.frame(group = f$classes, depth = seq_len(ncol(f$x))))
  expect_identical(rankingMetric(counts, "group", assay = "logs"), s2n)
  expect_error(rankingMetric(counts, "grp", assay = "logs"),
               "^'classes' \\(\"grp\"\\) must name a column of colData\\(expr\\) \\('group', 'depth'\\)",
               class = "quillmore_error_value")
  for (metric in c("signal2noise", "tTest"))
    expect_warning(rankingMetric(counts, "group", metric),
                   sprintf("^assay 1 of 'expr' holds non-negative whole numbers.*%s divides", metric))
  expect_warning(rankingMetric(counts, "group", assay = "counts"), "^assay \"counts\" of 'expr'")
  expect_no_warning(rankingMetric(counts, "group", "diffOfClasses"))
  expect_no_warning(rankingMetric(round(100 * f$x), f$classes))
  set.seed(5)
  fromColData <- labelEnrichmentTable(counts, list(s = rownames(f$x)[1:10]), "group",
                                      nperm = 100, assay = "logs", minSize = 1)
  expect_identical(nrow(fromColData), 1L)
  set.seed(5)
  expect_identical(fromColData, labelEnrichmentTable(f$x, list(s = rownames(f$x)[1:10]),
                                                     f$classes, nperm = 100, minSize = 1))
  skip_if_not_installed("Biobase")
  expect_identical(rankingMetric(Biobase::ExpressionSet(f$x), f$classes), s2n)
})

test_that("extreme magnitudes: the phenotype is scaled safely, zeros in single samples divide", {
  f <- labelFixture()
  y <- seq(-1, 2, length.out = 8)^2
  plain <- rankingMetric(f$x, y, "pearson")
  # A power of two changes no bit; 1e154 and 1e-200 round the phenotype
  # (squares that overflowed gave 0 for every gene, underflowed +-Inf).
  for (scale in c(2^600, 2^-600, 2^1000, 2^-1000))
    expect_identical(rankingMetric(f$x, y * scale, "pearson"), plain, label = format(scale))
  for (scale in c(1e154, 1e-200))
    expect_equal(rankingMetric(f$x, y * scale, "pearson"), plain, tolerance = 1e-14)
  # Ratio metrics: zeros in fewer samples than the smaller class has.
  x <- f$x[-2, ] + 1
  x[c(1, 5), c(1, 6)] <- 0
  x[7, 1:3] <- 0
  for (metric in c("ratioOfClasses", "log2RatioOfClasses"))
    expect_equal(rankingMetric(x, f$classes, metric), metricRef(x, f$classes, metric),
                 tolerance = 1e-13, label = metric)
})

test_that("bad input gets a clear error", {
  f <- labelFixture()
  x <- f$x
  na <- x
  na[3, 2] <- NA
  na[5, 6] <- Inf
  dup <- x
  rownames(dup)[4] <- "g01"
  cases <- list(
    list(x, factor(rep("A", 8)), "exactly two groups; it has 1: 'A'", "value"),
    list(x, factor(c("A", rep("B", 7))), "at least 2 samples.*'B' has 7 and 'A' 1", "size"),
    list(x, factor(rep(c("A", "B", "C"), length.out = 8)), "it has 3", "value"),
    list(x, f$classes[-1], "^'classes' has 7 entries for 8 samples", "size"),
    list(x, replace(f$classes, 2, NA), "1 NA entry; the first is for sample 2", "value"),
    list(na, f$classes, "2 NA, NaN or infinite values; the first is for gene 'g03', sample 'c2'",
         "value"),
    list(x - 1, f$classes, "negative values, which ratio metrics cannot use", "value",
         "ratioOfClasses"),
    list(x, f$classes, "2 genes with 4 or more zeros.*class mean of 0.*'g02', 'g03'", "value",
         "log2RatioOfClasses"),
    list(x * 1e-170, f$classes, "39 genes whose largest magnitude is below 2\\^-500", "value"),
    list(x * 1e-320, f$classes, "below 2\\^-500", "value", "pearson"),
    list(dup, f$classes, "1 duplicated row name: 'g01'", "names"),
    list(unname(x), f$classes, "must have row names", "names"),
    list(as.data.frame(x), f$classes, "numeric matrix of genes x samples.*a data frame", "type"),
    list(x, 1:8, "continuous phenotype, for metric \"pearson\"", "value"),
    list(x, rep(1, 8), "must not be constant", "value", "pearson"),
    list(x, f$classes, "'metric' must be one of", "value", "snr"),
    list(x * 1e200, f$classes, "overflow", "overflow")
  )
  for (case in cases) {
    metric <- if (length(case) > 4) case[[5]] else "signal2noise"
    expect_error(rankingMetric(case[[1]], case[[2]], metric), case[[3]],
                 class = paste0("quillmore_error_", case[[4]]))
  }
})

test_that("a sparse dgCMatrix is made dense: the same metric, table and scores", {
  skip_if_not_installed("Matrix")
  f <- labelFixture()
  x <- f$x
  x[x < 2] <- 0  # zeros for the sparse form to leave out
  sparse <- methods::as(x, "CsparseMatrix")
  expect_s4_class(sparse, "dgCMatrix")
  expect_identical(asExpressionMatrix(sparse), x)
  expect_identical(rankingMetric(sparse, f$classes), rankingMetric(x, f$classes))
  run <- function(expr) {
    set.seed(3)
    labelEnrichmentTable(expr, f$sets, f$classes, nperm = 30, minSize = 1)
  }
  expect_identical(suppressWarnings(run(sparse)), suppressWarnings(run(x)))
  expect_identical(suppressMessages(sampleScores(sparse, f$sets, minSize = 1)),
                   suppressMessages(sampleScores(x, f$sets, minSize = 1)))
  expect_error(rankingMetric(sparse, f$classes, assay = 1), "'assay' \\(only for a SummarizedExperiment\\)",
               class = "quillmore_error_argument")
  skip_if_not_installed("SummarizedExperiment")
  se <- SummarizedExperiment::SummarizedExperiment(list(counts = sparse))
  expect_identical(rankingMetric(se, f$classes, "diffOfClasses"),
                   rankingMetric(x, f$classes, "diffOfClasses"))
})

test_that("a sparse matrix too large to make dense is refused before allocating", {
  skip_if_not_installed("Matrix")
  # 60,000 x 40,000 = 2.4e9 cells, one value: a few bytes sparse, 19 GB dense.
  big <- Matrix::sparseMatrix(i = 1, j = 1, x = 1, dims = c(60000, 40000),
                              dimnames = list(paste0("g", 1:60000), NULL))
  classes <- rep(c("a", "b"), each = 20000)
  expect_error(rankingMetric(big, classes),
               "^'expr' is a dgCMatrix of 60000 genes x 40000 samples: .*2.4e\\+09 cells \\(19 GB\\), more than 2\\^31 - 1",
               class = "quillmore_error_size")
  expect_error(sampleScores(big, list(s = "g1")), "more than 2\\^31 - 1",
               class = "quillmore_error_size")
  expect_error(labelEnrichmentTable(big, list(s = "g1"), classes), "more than 2\\^31 - 1",
               class = "quillmore_error_size")
  skip_if_not_installed("SummarizedExperiment")
  se <- SummarizedExperiment::SummarizedExperiment(list(logs = big))
  expect_error(rankingMetric(se, classes), "^assay 1 of 'expr' is a dgCMatrix",
               class = "quillmore_error_size")
})
