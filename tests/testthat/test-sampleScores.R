# Single-sample scores against the published definition written out as a
# running sum: rank the sample, walk down it, sum the running score.

permutationsOf <- function(x) {
  if (length(x) <= 1) return(list(x))
  unlist(lapply(seq_along(x), function(i) lapply(permutationsOf(x[-i]), function(p) c(x[i], p))),
         recursive = FALSE)
}

# The sum of the running score of `members` down the genes in the order `o`
# (top first), a member at gene g weighing weight[g].
runningSumScore <- function(ids, o, weight, members) {
  hit <- ids[o] %in% members
  w <- ifelse(hit, weight[o], 0)
  sum(cumsum(w) / sum(w) - cumsum(!hit) / sum(!hit))
}

# One sample, NA genes dropped. "average": the mean over every order of
# each block of tied genes (enumerated), each weighing its average rank;
# "rowOrder": ties in row order, weights from the whole part of the average
# rank.
sampleScoreRef <- function(v, members, alpha, ties) {
  v <- v[!is.na(v)]
  if (!any(names(v) %in% members)) return(NA_real_)
  r <- rank(v)
  if (ties == "rowOrder")
    return(runningSumScore(names(v), order(v, decreasing = TRUE), floor(r)^alpha, members))
  blocks <- split(seq_along(v), factor(-v))
  orders <- list(integer())
  for (b in blocks)
    orders <- unlist(lapply(orders, function(o) lapply(permutationsOf(b), function(p) c(o, p))),
                     recursive = FALSE)
  mean(vapply(orders, function(o) runningSumScore(names(v), o, r^alpha, members), 0))
}

scoresRef <- function(x, sets, alpha = 0.25, ties = "average") {
  t(vapply(sets, function(s) apply(x, 2, sampleScoreRef, members = s, alpha = alpha,
                                   ties = ties), numeric(ncol(x))))
}

# 9 genes x 4 samples: distinct values, blocks of 2 and 3 tied genes, an NA,
# Inf and -Inf; g9 is in no set.
tiedFixture <- function() {
  x <- cbind(c(5, 1, 4, 2, 8, 3, 7, 6, 0),
             c(2, 2, 1, 3, 3, 3, 0, 5, 4),
             c(1, NA, 1, 0, 2, 2, 9, 1, 3),
             c(Inf, 0, 0, -Inf, 1, 1, 2, 2, 0))
  dimnames(x) <- list(paste0("g", 1:9), paste0("s", 1:4))
  list(x = x, sets = list(a = c("g1", "g2", "g3"), b = c("g4", "g5", "g6", "g7"),
                          c = c("g2", "zz"), d = paste0("g", 1:8)))
}

test_that("scores are the sum of the running score, for every tie rule and exponent", {
  f <- tiedFixture()
  for (ties in c("average", "rowOrder"))
    for (alpha in c(0, 0.25, 0.5, 1, 1.5, 2)) {
      got <- sampleScores(f$x, f$sets, alpha = alpha, ties = ties, minSize = 1)
      # The reference's cumsum() rounds each of the 9 steps.
      expect_equal(unclass(got)[, ], scoresRef(f$x, f$sets, alpha, ties), tolerance = 1e-13,
                   label = sprintf("ties = %s, alpha = %s", ties, alpha))
    }
  # Without ties both rules give the same bits.
  x <- f$x[, 1, drop = FALSE]
  expect_identical(sampleScores(x, f$sets, minSize = 1), sampleScores(x, f$sets, ties = "rowOrder",
                                                                      minSize = 1))
})

test_that("a random matrix matches the running sum; the order of rows, sets and members does not matter", {
  set.seed(11)
  x <- matrix(round(rnorm(300 * 6), 1), 300, 6,
              dimnames = list(sprintf("g%03d", 1:300), sprintf("s%d", 1:6)))
  x[sample(length(x), 40)] <- NA
  sets <- lapply(c(a = 5, b = 30, c = 120, d = 299), function(k) sample(rownames(x), k))
  got <- sampleScores(x, sets, ties = "rowOrder", minSize = 1)
  expect_equal(unclass(got)[, ], scoresRef(x, sets, 0.25, "rowOrder"), tolerance = 1e-12)
  scores <- sampleScores(x, sets, minSize = 1)
  rows <- sample(nrow(x))
  expect_identical(sampleScores(x[rows, ], sets, minSize = 1), scores)
  reversed <- lapply(rev(sets), function(s) c(rev(s), s[1], NA, ""))
  expect_identical(sampleScores(x, reversed, minSize = 1)[names(sets), ], unclass(scores)[, ])
  expect_identical(sampleScores(x, sets["c"], minSize = 1)["c", ], unclass(scores)["c", ])
  # A sample is scored on its own: NA genes as if absent from the matrix.
  for (j in c(1, 4)) {
    measured <- !is.na(x[, j])
    one <- sampleScores(x[measured, j, drop = FALSE], sets, minSize = 1)
    expect_identical(one[, 1], unclass(scores)[, j])
  }
})

test_that("values that differ in their last bits only are ranked by their whole value", {
  # A block of 40 genes within a few units in the last place of 1 in one
  # sample, one of 200 near -3 in the other, in shuffled rows, among values
  # of every size: a score depends on the ranking alone, so any
  # order-keeping map of the values (here their ranks) gives the same bits.
  set.seed(12)
  x <- cbind(c(1 + sample(2^20, 40) * 2^-52, rnorm(360) * 10, -sample(2^25, 100) * 2^-80),
             c(rnorm(200), -3 - sample(2^20, 200) * 2^-51, 2^-1000 * sample(100)))
  x <- x[sample(nrow(x)), ]
  dimnames(x) <- list(sprintf("g%03d", seq_len(nrow(x))), c("s1", "s2"))
  sets <- lapply(c(a = 3, b = 25, c = 150, d = 480), function(k) sample(rownames(x), k))
  got <- sampleScores(x, sets, minSize = 1)
  ranks <- apply(x, 2, rank)
  expect_identical(sampleScores(ranks, sets, minSize = 1), got)
  expect_equal(unclass(got)[, ], scoresRef(x, sets, 0.25, "rowOrder"), tolerance = 1e-12)
})

# Double-double arithmetic (pairs hi + lo), exact enough to be the truth for
# a score near 0: TwoSum, and Dekker's product with Veltkamp's split.
ddSum <- function(a, b) {
  s <- a[1] + b[1]
  v <- s - a[1]
  e <- (a[1] - (s - v)) + (b[1] - v) + a[2] + b[2]
  h <- s + e
  c(h, e - (h - s))
}
ddTimes <- function(a, b) {
  split <- function(x) {
    t <- 134217729 * x
    h <- t - (t - x)
    c(h, x - h)
  }
  p <- a * b
  A <- split(a)
  B <- split(b)
  c(p, ((A[1] * B[1] - p) + A[1] * B[2] + A[2] * B[1]) + A[2] * B[2])
}
ddDivide <- function(a, b) {
  q <- a[1] / b[1]
  r <- ddSum(a, -c(ddTimes(q, b[1])[1], ddTimes(q, b[1])[2] + q * b[2]))
  ddSum(c(q, 0), c(r[1] / b[1], 0))
}

# The score of members at ranks r among n, alpha = 0.25 (the engine's
# weights, sqrt(sqrt(r))), from the closed form in double-double.
ddScore <- function(r, n) {
  w <- sqrt(sqrt(r))
  d <- r - (n + 1) / 2
  sw <- c(0, 0)
  swd <- c(0, 0)
  for (i in seq_along(r)) {
    sw <- ddSum(sw, c(w[i], 0))
    swd <- ddSum(swd, ddTimes(w[i], d[i]))
  }
  total <- ddSum(ddDivide(swd, sw), ddDivide(c(sum(d), 0), c(n - length(r), 0)))
  total[1] + total[2]
}

test_that("a score near 0 keeps its relative accuracy", {
  set.seed(14)
  n <- 20000
  x <- matrix(sample(n) + 0, n, 1, dimnames = list(sprintf("g%05d", 1:n), NULL))
  r <- sample(n, 1000)
  # Move members, one at a time, to the free rank that brings the score
  # nearest 0.
  d <- function(r) r - (n + 1) / 2
  w <- function(r) sqrt(sqrt(r))
  for (i in 1:200) {
    free <- setdiff(seq_len(n), r)
    rest <- r[-i]
    approx <- (sum(w(rest) * d(rest)) + w(free) * d(free)) / (sum(w(rest)) + w(free)) +
      (sum(d(rest)) + d(free)) / (n - 1000)
    r[i] <- free[which.min(abs(approx))]
  }
  exact <- ddScore(r, n)
  expect_lt(abs(exact), 2e-3)
  got <- sampleScores(x, list(s = rownames(x)[match(r, x[, 1])]), minSize = 1, maxSize = Inf)[1, 1]
  # Centred ranks and compensated sums: a few units in the last place of
  # the score; sums of uncentred ranks would lose 1e-12 / |score| of it.
  expect_lt(abs(got - exact) / abs(exact), 1e-14)
})

test_that("results are identical for any number of threads", {
  set.seed(12)
  x <- matrix(rnorm(500 * 3), 500, 3, dimnames = list(sprintf("g%03d", 1:500), NULL))
  sets <- stats::setNames(lapply(sample(5:200, 40, TRUE), function(k) sample(rownames(x), k)),
                          sprintf("set%02d", 1:40))
  one <- sampleScores(x, sets, threads = 1)
  # Three samples on five threads cut the sets into chunks.
  expect_identical(sampleScores(x, sets, threads = 5), one)
  expect_identical(sampleScores(x, sets, threads = 2), one)
})

test_that("missing values, infinities, empty and whole sets are defined", {
  f <- tiedFixture()
  x <- f$x
  x[c("g1", "g2", "g3"), "s2"] <- NaN
  sets <- c(f$sets, list(e = "zz"))
  expect_message(got <- sampleScores(x, sets, minSize = 1), "left out 1 of 5 sets")
  # Sets a and c have no member measured in s2; e none in the matrix.
  expect_identical(got[c("a", "c"), "s2"], c(a = NA_real_, c = NA_real_))
  expect_identical(attr(got, "size"), c(a = 3L, b = 4L, c = 1L, d = 8L))
  expect_identical(attr(got, "setSize"), c(a = 3L, b = 4L, c = 2L, d = 8L))
  # Infinities rank as the extremes, as any larger or smaller value would.
  y <- x
  y[is.infinite(y)] <- sign(y[is.infinite(y)]) * 1e300
  expect_identical(suppressMessages(sampleScores(y, sets, minSize = 1)), got)
  # A set of every measured gene has no other gene: undefined.
  whole <- sampleScores(x[, 1, drop = FALSE], list(all = rownames(x)), minSize = 1)
  expect_identical(whole[1, 1], NaN)
})

test_that("normalize divides by the range of the scores returned", {
  f <- tiedFixture()
  raw <- suppressMessages(sampleScores(f$x, f$sets, minSize = 1))
  norm <- suppressMessages(sampleScores(f$x, f$sets, normalize = TRUE, minSize = 1))
  expect_identical(unclass(norm)[, ], unclass(raw)[, ] / (max(raw, na.rm = TRUE) - min(raw, na.rm = TRUE)))
  expect_warning(flat <- sampleScores(f$x[, 1, drop = FALSE], f$sets["a"], normalize = TRUE,
                                      minSize = 1),
                 "range is 0")
  expect_identical(flat[1, 1], NaN)
})

test_that("matrix, SummarizedExperiment, ExpressionSet and every set form give one result", {
  f <- tiedFixture()
  scores <- suppressMessages(sampleScores(f$x, f$sets, minSize = 1))
  expect_identical(nrow(scores), 4L)
  long <- data.frame(term = rep(names(f$sets), lengths(f$sets)), gene = unlist(f$sets))
  expect_identical(suppressMessages(sampleScores(f$x, long, minSize = 1)), scores)
  skip_if_not_installed("SummarizedExperiment")
  se <- SummarizedExperiment::SummarizedExperiment(
    list(counts = f$x * 0, logs = f$x),
    colData = data.frame(time = c("0h", "0h", "72h", "72h"), row.names = colnames(f$x)))
  out <- suppressMessages(sampleScores(se, f$sets, assay = "logs", alpha = 1,
                                         minSize = 1))
  expect_s4_class(out, "SummarizedExperiment")
  expect_identical(SummarizedExperiment::assay(out, "ssgsea"),
                   unclass(suppressMessages(sampleScores(f$x, f$sets, alpha = 1, minSize = 1)))[, ])
  expect_identical(SummarizedExperiment::rowData(out)$size, unname(attr(scores, "size")))
  expect_identical(SummarizedExperiment::colData(out)$time, se$time)
  expect_identical(out@metadata$alpha, 1)
  skip_if_not_installed("Biobase")
  eset <- Biobase::ExpressionSet(f$x)
  expect_identical(suppressMessages(sampleScores(eset, f$sets, minSize = 1)), scores)
})

test_that("bad arguments give classed errors naming them", {
  f <- tiedFixture()
  x <- f$x
  cases <- list(
    list(list(alpha = -1), "'alpha' must be a single number of at least 0", "value"),
    list(list(alpha = NA_real_), "'alpha'", "value"),
    list(list(alpha = Inf), "'alpha'", "value"),
    list(list(alpha = "1"), "'alpha'", "type"),
    list(list(alpha = 400), "'alpha' is too large for 9 genes", "overflow"),
    list(list(normalize = NA), "'normalize' must be TRUE or FALSE, not NA", "value"),
    list(list(normalize = "yes"), "'normalize'", "type"),
    list(list(ties = "first"), "'ties' must be one of \"average\", \"rowOrder\"", "value"),
    list(list(threads = 0), "'threads'", "value"),
    list(list(minSize = 5, maxSize = 2), "'minSize' \\(5\\) is above 'maxSize'", "value"),
    list(list(foo = 1), "unused argument to sampleScores\\(\\): 'foo'", "argument"),
    list(list(expr = "x"), "'expr' must be a numeric matrix", "type"),
    list(list(expr = x[, 0]), "'expr' has no samples", "size"),
    list(list(expr = unname(x)), "'expr' must have row names", "names"),
    list(list(expr = x[c(1, 1, 2), ]), "'expr' has 1 duplicated row name", "names"),
    list(list(sets = list(c("g1"))), "'sets' must be a named list", "names"),
    list(list(sets = list(a = "G1", b = "G2")), "among rownames\\(expr\\).*case", "empty_set"))
  for (case in cases) {
    args <- list(expr = x, sets = f$sets)
    args[names(case[[1]])] <- case[[1]]
    expect_error(suppressMessages(do.call(sampleScores, args)), case[[2]], label = case[[2]],
                 class = paste0("quillmore_error_", case[[3]]))
  }
  before <- deepCopy(x)
  suppressMessages(sampleScores(x, f$sets, minSize = 1))
  expect_identical(x, before)
})

test_that("the engine entry checks its arguments itself", {
  x <- matrix(1:6 + 0, 3, 2)
  call <- function(...) quillmore:::engineCall("qmSampleScores", ...)
  expect_error(call(x, 4L, 0L, 1L, 0.25, 0L, 1L, FALSE), "'ranks' must lie in 1..3")
  expect_error(call(x, c(2L, 1L), 0L, 2L, 0.25, 0L, 1L, FALSE), "must increase strictly")
  expect_error(call(x, 1L, 0L, 1L, -1, 0L, 1L, FALSE), "'alpha'")
  expect_error(call(x, 1L, 0L, 1L, 0.25, 2L, 1L, FALSE), "'ties'")
  expect_error(call(1:3 + 0, 1L, 0L, 1L, 0.25, 0L, 1L, FALSE), "'x' must be a double matrix")
})

# GSVA as the outside reference: its ssgsea is this function with
# ties = "rowOrder" (GSVA 1.46).
test_that("scores equal GSVA's ssgsea, normalised and not", {
  skip_if_not_installed("GSVA")
  # GSVA prints its progress even with verbose = FALSE.
  gsva <- function(...) {
    utils::capture.output(scores <- suppressWarnings(GSVA::gsva(..., method = "ssgsea",
                                                                verbose = FALSE)))
    scores
  }
  sets <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
  expr <- myoblastExpr[, 1:8]
  for (alpha in c(0.25, 1)) for (normalize in c(FALSE, TRUE)) {
    ours <- sampleScores(expr, sets, alpha = alpha, normalize = normalize, ties = "rowOrder",
                         minSize = 1, maxSize = Inf)
    theirs <- gsva(expr, sets, tau = alpha, ssgsea.norm = normalize)[rownames(ours), ]
    expect_lt(max(abs(ours - theirs) / abs(theirs)), 1e-10)
  }
  set.seed(13)
  x <- matrix(rnorm(2000 * 10), 2000, 10, dimnames = list(sprintf("g%04d", 1:2000), NULL))
  random <- stats::setNames(lapply(sample(10:300, 50, TRUE), function(k) sample(rownames(x), k)),
                            sprintf("set%02d", 1:50))
  ours <- sampleScores(x, random, minSize = 1)
  theirs <- gsva(x, random, ssgsea.norm = FALSE)[rownames(ours), ]
  expect_lt(max(abs(ours - theirs) / abs(theirs)), 1e-10)
})
