# Ranked by decreasing statistic, ties in input order: b e a d f c.
stats <- c(a = 1, b = 3, c = -2, d = 0.5, e = 3, f = -1)

test_that("enrichment ranks stably and scores the set through the compiled core", {
  e <- enrichment(stats, c("e", "a"), nperm = 0)
  expect_s3_class(e, "quillmore_enrichment")
  expect_identical(names(e$stats), c("b", "e", "a", "d", "f", "c"))
  expect_identical(e$ranks, c(2L, 3L))
  expect_bits(unname(e$score), runningScore(unname(e$stats), c(2L, 3L)))
  expect_identical(names(e$score), names(e$stats))
  # NR = 4, misses weigh 1/4: -0.25, 0.5, 0.75, 0.5, 0.25, 0.
  expect_identical(e$es, 0.75)
  expect_identical(e$peak, 3L)
  expect_identical(e$leadingEdge, c("e", "a"))
  expect_identical(c(e$size, e$setSize, e$n), c(2L, 2L, 6L))
  expect_identical(e$ties, 2 / 6)
})

test_that("a negative score peaks low and its leading edge runs to the end", {
  e <- enrichment(stats, c("c", "f"), nperm = 0)
  # Ranks 5 and 6; misses weigh 1/4: -0.25, -0.5, -0.75, -1, -2/3, 0.
  expect_identical(e$es, -1)
  expect_identical(e$peak, 4L)
  expect_identical(e$leadingEdge, c("f", "c"))
  # A member before the peak is not in a negative leading edge.
  expect_identical(enrichment(stats, c("c", "f", "e"), nperm = 0)$leadingEdge, c("f", "c"))
})

test_that("the first rank wins when the peak value is reached twice", {
  # Hits 1/2 at ranks 1 and 3, misses 1/2: 0.5, 0, 0.5, 0.
  e <- enrichment(c(x = 1, y = 1, z = 1, w = 0.5), c("x", "z"), nperm = 0)
  expect_identical(e$score[[1]], e$score[[3]])
  expect_identical(e$peak, 1L)
  expect_identical(e$leadingEdge, "x")
})

test_that("ties between scores are judged on their binary64 values", {
  cases <- list(
    # Exact: -1/3 at rank 1, +1/3 at ranks 2 and 4. In binary64 rank 4 is
    # 1 - 2/3, which rounds above 1/3: the greater magnitude wins.
    list(c(g1 = 2L, g2 = 2L, g3 = 1L, g4 = 1L, g5 = 0L), c("g2", "g4"), "0.33333333333333337", 4L),
    # Computed magnitudes exactly equal: the first rank wins, be it the
    # minimum (-0.5 at rank 1, 0.5 at rank 3) or the maximum (0.5 at rank 1,
    # -0.5 at rank 3).
    list(c(a = 1L, b = 1L, c = 1L, d = 1L), c("b", "c"), "-0.5", 1L),
    list(c(a = 1L, b = 1L, c = 1L, d = 1L), c("a", "d"), "0.5", 1L)
  )
  for (case in cases) {
    e <- enrichment(case[[1]], case[[2]], nperm = 0)
    expect_identical(sprintf("%.17g", e$es), case[[3]])
    expect_identical(e$peak, case[[4]])
  }
  exact <- enrichment(cases[[2]][[1]], cases[[2]][[2]], nperm = 0)$score
  expect_identical(max(exact), -min(exact))
  rounded <- enrichment(cases[[1]][[1]], cases[[1]][[2]], nperm = 0)$score
  expect_identical(-rounded[[1]], rounded[[2]])  # tied with rank 2, which rank 4 beats
  expect_gt(rounded[[4]], rounded[[2]])
})

test_that("statistics whose magnitudes overflow are an error, not a wrong score", {
  big <- .Machine$double.xmax
  overflowing <- list(c(A = 1e308, B = 1e308, C = 1, D = -1), c(A = big, B = -big), c(A = big, B = 1e300))
  for (stats in overflowing) {
    for (f in list(function(s) enrichment(s, "A", nperm = 0), function(s) enrichmentTable(s, list(x = "A")))) {
      expect_error(f(stats), paste0("^'stats' has magnitudes that sum to infinity \\(overflow in binary64\\); ",
                                    "rescale them, e.g. stats / max\\(abs\\(stats\\)\\)$"),
                   class = "quillmore_error_overflow")
    }
  }
  # Rescaled, the first example gives its true score; at the limit, no error.
  e <- enrichment(overflowing[[1]] / 1e308, c("A", "B"), nperm = 0)
  expect_identical(c(e$es, e$peak), c(1, 2))
  expect_identical(e$leadingEdge, c("A", "B"))
  expect_identical(enrichment(c(A = big / 2, B = big / 2, C = 1), c("A", "B"), nperm = 0)$es, 1)
})

test_that("set members are de-duplicated, cleaned and matched by ID", {
  e <- enrichment(stats, c("a", "a", NA, "", "zz", "e", "yy"), nperm = 0)
  expect_identical(e$setSize, 4L)
  expect_identical(e$size, 2L)
  expect_identical(e$missing, c("zz", "yy"))
  expect_identical(e$es, enrichment(stats, c("e", "a"), nperm = 0)$es)

  expect_identical(enrichment(stats, factor(c("e", "a")), nperm = 0)$ranks, c(2L, 3L))
  named <- enrichment(stats, list(mySet = c("e", "a")), nperm = 0)
  expect_identical(named$name, "mySet")
  expect_identical(enrichment(stats, "a", name = "given", nperm = 0)$name, "given")
  expect_identical(enrichment(c(g = 2L, h = 1L), "h", nperm = 0)$ranks, 2L)  # integer stats
})

test_that("ties are broken by input order, whatever the order of the input", {
  tied <- c(p = 1, q = 1, r = 1, s = 0)
  expect_identical(names(enrichment(tied, "q", nperm = 0)$stats), c("p", "q", "r", "s"))
  expect_identical(names(enrichment(rev(tied), "q", nperm = 0)$stats), c("r", "q", "p", "s"))
  # -0 and 0 are the same statistic, so tied too.
  expect_identical(names(enrichment(c(m = -0, n = 0, o = 1), "o", nperm = 0)$stats), c("o", "m", "n"))
})

test_that("bad statistics and sets are clear errors", {
  bad <- list(
    list(c(1, 2),                        "a", "^'stats' must be named: gene IDs as names$"),
    list(c(a = "1"),                     "a", "^'stats' must be a named numeric vector, not a character vector of length 1$"),
    list(list(a = 1),                    "a", "not a list of 1 element$"),
    list(matrix(1, 1, 1, dimnames = list("a")), "a", "not a numeric matrix$"),
    list(setNames(1:3, c("a", NA, "")),  "a", "^'stats' has 2 NA or empty names; the first is element 2$"),
    list(c(a = 1, b = 2, a = 3, b = 4, c = 5), "a",
         "^'stats' has 2 duplicated names: 'a', 'b'$"),
    list(c(a = 1, b = NA, c = NaN, d = Inf), "a",
         "^'stats' has 3 NA, NaN or infinite values; the first is for 'b'$"),
    list(stats, 1:3,                     "^'set' must be a character vector of gene IDs, not an integer vector of length 3$"),
    list(stats, list(1),                 "^'set' must be a character vector of gene IDs, not a numeric vector of length 1$"),
    # Several sets: say how to pass one, or where many go.
    list(stats, list(x = "a", y = "b"),  paste0("^'set' must be one set, a character vector of gene IDs or a list of one, ",
                                                "not a list of 2 sets; pass one, e.g. set\\[1\\], or use enrichmentTable\\(\\) for several$")),
    list(stats, list(),                  "not an empty list; pass one"),
    list(stats, c("x", "y"),             "^none of the 2 members of 'set' are among names\\(stats\\): 'set' holds IDs such as 'x', 'y'"),
    list(stats, character(),             "^none of the 0 members")
  )
  for (case in bad) expect_error(enrichment(case[[1]], case[[2]]), case[[3]])
  names <- list(list(1:3, "an integer vector of length 3"), list(c("a", "b"), "a character vector of length 2"),
                list(NA_character_, "a character vector of length 1"), list(list("a"), "a list of 1 set"))
  for (name in names)
    expect_error(enrichment(stats, "a", name = name[[1]]),
                 paste0("^'name' must be NULL or a single string, not ", name[[2]], "$"))
  many <- setNames(rep(1, 14), rep(letters[1:7], each = 2))
  expect_error(enrichment(many, "a"), "7 duplicated names: 'a', 'b', 'c', 'd', 'e' and 2 more$")
})

test_that("a set whose statistics are all zero has an undefined score", {
  expect_warning(e <- enrichment(c(a = 0, b = 1, c = 0), c("a", "c"), nperm = 0), "undefined")
  expect_identical(e$es, NaN)
  expect_identical(e$peak, NA_integer_)
  expect_identical(e$leadingEdge, character())
})

test_that("print summarises the result in a few lines", {
  e <- enrichment(stats, list(mySet = c("c", "f", "zz")))
  out <- capture.output(res <- print(e))
  expect_identical(res, e)
  expect_match(out[1], "mySet")
  expect_match(out[2], "ES -1 at rank 4 of 6; leading edge 2 genes")
  expect_match(out[3], "2 found of 3 given \\(1 not in the list\\)")
  expect_match(out[4], "NES -[0-9.]+, p [0-9.]+ \\([0-9]+ of [0-9]+ null scores as extreme; 10000 permutations\\)$")
  expect_match(out[5], "ties: 33% of the statistics are tied")
  expect_length(capture.output(print(enrichment(c(a = 2, b = 1), "a"))), 4)
  expect_length(capture.output(print(enrichment(c(a = 2, b = 1), "a", nperm = 0))), 3)
})

test_that("the peak is the first rank of greatest absolute score, on random sets", {
  set.seed(11)
  for (i in 1:300) {
    n <- sample(c(2:30, 200, 2000), 1)
    stats <- setNames(round(rnorm(n), sample(0:2, 1)), paste0("g", seq_len(n)))
    if (i %% 3 == 0) stats[sample(n, n %/% 3)] <- 0  # flat stretches of the score
    set <- sample(names(stats), sample(n, 1))
    if (all(stats[set] == 0)) next
    e <- enrichment(stats, set, nperm = 0)
    peak <- which.max(abs(e$score))
    expect_identical(e$peak, unname(peak))
    expect_identical(e$es, e$score[[peak]])
    inEdge <- if (e$es > 0) e$ranks <= peak else e$ranks >= peak
    expect_identical(e$leadingEdge, names(e$stats)[e$ranks[inEdge]])
  }
})
