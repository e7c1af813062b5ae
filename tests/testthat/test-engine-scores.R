# The engine scores sets at their members only; every score, peak and leading
# edge, for every tail, must be the one the full running score (getEs) gives,
# to the bit.
scoreSetsRef <- function(stats, ranks, tail = "both") peakRef(callEs(stats, ranks), ranks, tail)
engineScores <- function(stats, sets, tail = "both") {
  sizes <- lengths(sets)
  quillmore:::engineCall("qmScoreSets", as.double(stats), as.integer(unlist(sets)),
                         as.integer(cumsum(sizes) - sizes), as.integer(sizes),
                         match(tail, c("both", "up", "down")) - 1L)
}

test_that("engine scores of every tail match the full running score bit for bit", {
  set.seed(20261221)
  draw <- function(n, kind) {
    switch(kind,
      rnorm(n),
      round(rnorm(n) * 2),                                   # integer-valued, many ties
      sample(c(-0, 0, 1, -1, 2), n, replace = TRUE),         # -0 and all-zero sets
      rnorm(n) * 10^sample(-150:150, n, replace = TRUE))     # huge and tiny magnitudes
  }
  for (kind in 1:4) for (n in c(1, 2, 3, 7, 40, 500)) {
    stats <- sort(draw(n, kind), decreasing = TRUE)
    sizes <- unique(c(1, n, sample(n, min(n, 30), replace = TRUE)))
    sets <- lapply(sizes, function(k) sort(sample(n, k)))
    for (tail in c("both", "up", "down")) {
      got <- engineScores(stats, sets, tail)
      ref <- lapply(sets, function(set) scoreSetsRef(stats, set, tail))
      expect_bits(got$es, vapply(ref, `[[`, 0, "es"))
      expect_identical(got$peak, vapply(ref, function(r) as.integer(r$peak), 0L))
      edges <- lapply(seq_along(sets), function(j)
        if (got$edgeTo[j] >= got$edgeFrom[j]) sets[[j]][got$edgeFrom[j]:got$edgeTo[j]] else integer())
      expect_identical(edges, lapply(ref, `[[`, "leadingEdge"))
    }
  }
})

test_that("an exact tie of maximum and minimum is judged on the binary64 scores", {
  # Exact scores -1/3 at rank 1 and +1/3 at rank 4; rounding makes the
  # latter 0.33333333333333337, the larger magnitude, so it wins.
  stats <- c(2, 2, 1, 1, 0)
  got <- engineScores(stats, list(c(2L, 4L)))
  expect_identical(got$es, scoreSetsRef(stats, c(2L, 4L))$es)
  expect_identical(got$peak, 4L)
  # Magnitudes equal in binary64 too: the first rank wins.
  stats <- c(1, 0, 0, 1)
  got <- engineScores(stats, list(c(1L, 4L)))
  expect_identical(c(got$es, got$peak), c(0.5, 1))
})

test_that("bad input to the engine's entry points is an R error, never a crash", {
  call <- function(...) quillmore:::engineCall("qmScoreSets", ...)
  s <- c(3, 2, 1, 0)
  cases <- list(
    list(list(1:4, 1L, 0L, 1L, 0L), "^'stats' must be a double vector, not of type integer$"),
    list(list(c(1, NA), 1L, 0L, 1L, 0L), "^'stats' must be finite; element 2 is not$"),
    list(list(s, c(1, 2), 0L, 2L, 0L), "^'ranks' must be an integer vector, not of type double$"),
    list(list(s, 1:2, 0L, 3L, 0L), "^set 1 must lie inside 'ranks' \\(length 2\\): it starts after 0 and has 3 ranks$"),
    list(list(s, 1:2, -1L, 1L, 0L), "^set 1 must lie inside 'ranks' \\(length 2\\): it starts after -1"),
    list(list(s, 1:2, NA_integer_, 1L, 0L), "^set 1 must lie inside 'ranks' \\(length 2\\): its start is NA$"),
    list(list(s, 1:2, 0L, 0L, 0L), "^'sizes' must be at least 1; element 1 is 0$"),
    list(list(s, 1:2, 0L, NA_integer_, 0L), "^'sizes' must be at least 1; element 1 is NA$"),
    list(list(s, 1:2, c(0L, 1L), 1L, 0L), "'starts' and 'sizes' must have the same length"),
    list(list(s, c(1L, 5L), 0L, 2L, 0L), "^'ranks' must lie in 1..4; rank 2 of set 1 is 5$"),
    list(list(s, c(0L, 1L), 0L, 2L, 0L), "'ranks' must lie in 1..4"),
    list(list(s, c(1L, NA), 0L, 2L, 0L), "^'ranks' must lie in 1..4; rank 2 of set 1 is NA$"),
    list(list(s, c(2L, 1L), 0L, 2L, 0L), "must increase strictly"),
    list(list(s, c(2L, 2L), 0L, 2L, 0L), "must increase strictly"),
    list(list(s, 1:2, 0L, 2L, 3L), "^'tail' must be a whole number in 0..2$")
  )
  for (case in cases) expect_error(do.call(call, case[[1]]), case[[2]])
  expect_error(quillmore:::engineCall("qmScoreSets", s, 1L), "ncorrect number of arguments")
  permute <- function(...) quillmore:::engineCall("qmPermuteSets", ...)
  expect_error(permute(s, c(2L, NA), c(0.1, 0.2), 10L, 0L, 1L, FALSE), "^'sizes' must lie in 1..4; element 2 is NA$")
  expect_error(permute(s, 5L, 0.1, 10L, 0L, 1L, FALSE), "^'sizes' must lie in 1..4; element 1 is 5$")
  expect_error(permute(s, 2L, 1L, 10L, 0L, 1L, FALSE), "^'scores' must be a double vector")
  expect_error(permute(s, 2L, c(0.1, 0.2), 10L, 0L, 1L, FALSE), "^'scores' must have one element per set \\(1\\), not 2$")
  expect_error(quillmore:::engineCall("qmMatchSets", list(1:3), "a"), "set 1 of 'sets' is not a character vector")
  expect_error(quillmore:::engineCall("qmMatchSets", "a", "a"), "'sets' must be a list")
  expect_error(quillmore:::engineCall("qmSplitByCounts", c("a", "b"), 3L), "must add up")
  expect_identical(call(s, integer(), integer(), integer(), 0L)$es, double())
})
