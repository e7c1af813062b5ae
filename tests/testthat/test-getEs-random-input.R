# A seeded barrage of arbitrary arguments: each call must either return the
# reference result or raise an R error, and never change its arguments.
# Most vectors are longer than 16 doubles, so that they live in their own
# allocation where memory checkers see any overflow.

randomValues <- function(n) {
  pool <- c(-2.5, -1, -0, 0, 0.5, 1, 3, 1e300, NaN, NA, Inf, -Inf)
  ifelse(runif(n) < 0.8, rnorm(n, sd = 2), sample(pool, n, replace = TRUE))
}

randomPositions <- function(nh, n) {
  valid <- sample.int(max(n, 1), nh, replace = TRUE)
  if (runif(1) < 0.5) return(valid)  # half the calls get valid ranks
  bad <- c(0, -1, -.Machine$integer.max, n + 1, .Machine$integer.max, 2^31, NA, NaN,
           Inf, -Inf, 0.5, n + 0.5)
  hit <- runif(nh) < 0.1
  valid[hit] <- sample(bad, sum(hit), replace = TRUE)
  valid
}

asType <- function(x, type) {
  switch(type,
    double = as.double(x),
    integer = suppressWarnings(as.integer(x)),
    logical = x > 0,
    character = as.character(x),
    factor = factor(x),
    list = as.list(x),
    null = NULL
  )
}

# NA and NaN may trade places in arithmetic that mixes them, so numbers are
# compared bit for bit and NaNs only as NaNs.
sameNumbers <- function(a, b) {
  is.double(a) && is.double(b) && identical(is.na(a), is.na(b)) &&
    identical(a[!is.na(a)], b[!is.na(b)], num.eq = FALSE)
}

test_that("arbitrary arguments give the reference result or an R error", {
  set.seed(5)
  types <- c("double", "integer", "logical", "character", "factor", "list", "null")
  for (i in 1:3000) {
    n <- if (runif(1) < 0.9) sample(17:400, 1) else sample(0:16, 1)
    nh <- sample(0:min(n + 3, 60), 1)
    stats <- asType(randomValues(n), sample(types, 1, prob = c(5, 3, 1, 1, 1, 1, 0.5)))
    positions <- asType(randomPositions(nh, n), sample(types, 1, prob = c(5, 5, 1, 1, 1, 1, 0.5)))
    before <- deepCopy(list(stats, positions))

    # What R's own coercion makes of the arguments decides the outcome.
    statsD <- tryCatch(suppressWarnings(as.double(stats)), error = function(e) NULL)
    positionsI <- tryCatch(suppressWarnings(as.integer(positions)), error = function(e) NULL)
    valid <- !is.null(statsD) && !is.null(positionsI) &&
      all(!is.na(positionsI) & positionsI >= 1 & positionsI <= length(statsD))

    got <- tryCatch(suppressWarnings(callEs(stats, positions)), error = function(e) e)
    ok <- if (valid) sameNumbers(got, getEsRef(statsD, positionsI)) else inherits(got, "error")
    unchanged <- identical(list(stats, positions), before, num.eq = FALSE)
    expect(ok && unchanged, sprintf("call %d (%s stats, %s positions): %s", i,
                                    class(stats)[1], class(positions)[1],
                                    if (!unchanged) "arguments changed"
                                    else if (valid) "result differs from the reference"
                                    else "no error for invalid positions"))
  }
})
