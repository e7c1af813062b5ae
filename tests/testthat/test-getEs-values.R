stats4 <- c(3, 2, -1, 0.5)

cases <- list(
  list("example",            stats4,           c(1, 3),       c(0.75, 0.25, 0.5, 0)),
  list("positions unsorted", stats4,           c(3, 1),       c(0.75, 0.25, 0.5, 0)),
  list("no positions",       stats4,           integer(),     c(-0.25, -0.5, -0.75, -1)),
  # The miss weight 1 / 0 is infinite but every rank's is zeroed: Phit alone.
  list("every rank a hit",   stats4,           1:4,
       runningSumRef(c(3, 2, 1, 0.5) / 6.5)),
  list("zero NR",            c(0, 2, 0, 0.5),  c(1, 3),       rep(NaN, 4)),
  list("repeated position",  stats4,           c(1, 1),       c(0.5, 0, -0.5, -1)),
  list("negative weighs",    c(-3, 2, 1, 0.5), c(1, 3),       c(0.75, 0.25, 0.5, 0)),
  list("integer stats",      c(3L, 2L, -1L),   c(1, 3),       c(0.75, -0.25, 0)),
  list("logical stats",      c(TRUE, FALSE),   1L,            c(1, 0)),
  list("empty",              numeric(),        integer(),     numeric()),
  list("NULL as empty",      NULL,             NULL,          numeric()),
  # -0 keeps its sign through the magnitude and the first hit.
  list("negative zero",      c(-0, 1),         1:2,           c(-0, 1)),
  list("NaN in the set",     c(1, NaN, 2),     c(1, 2),       c(NaN, NaN, NaN)),
  list("NA in the set",      c(1, NA, 2),      c(1, 2),       rep(NA_real_, 3)),
  list("infinite stat",      c(Inf, 1, 2),     c(1, 2),       c(NaN, NaN, NaN)),
  # More positions than ranks: the miss weight 1 / (N - NH) is negative.
  list("NH above N",         c(1, 2),          c(1, 1, 1),    c(1 / 3, 1 / 3 + 1)),
  list("fractional doubles", stats4,           c(1.9, 3.2),   c(0.75, 0.25, 0.5, 0))
)

test_that("getEs gives the documented results bit for bit", {
  for (case in cases) {
    got <- callEs(case[[2]], case[[3]])
    expect_bits(got, case[[4]])
    expect_bits(got, getEsRef(case[[2]], case[[3]]))
  }
})

test_that("getEs matches the plain-R reference on random inputs", {
  set.seed(20261221)
  specials <- c(-0, 0, NaN, Inf, -Inf)
  for (i in 1:400) {
    n <- sample(c(0:20, 50, 200, 1000), 1)
    stats <- round(rnorm(n, sd = 3), sample(0:3, 1))
    if (n > 0 && i %% 3 == 0) stats[sample(n, max(1, n %/% 10))] <- sample(specials, 1)
    if (i %% 4 == 0) {
      # NaN and Inf become NA, so NA is the only NaN kind in the vector.
      stats <- suppressWarnings(as.integer(round(stats)))
      if (n > 0) stats[sample(n, 1)] <- NA_integer_
    }
    replace <- i %% 2 == 0
    nh <- if (n == 0) 0 else sample(0:min(if (replace) n + 2 else n, 250), 1)
    positions <- sample.int(max(n, 1), nh, replace = replace)
    if (i %% 5 == 0) positions <- positions + runif(nh, 0, 0.99)  # doubles truncate
    expect_bits(callEs(stats, positions), getEsRef(stats, positions))
  }
})

test_that("getEs returns a fresh vector and leaves its arguments unchanged", {
  inputs <- list(
    list(c(3, 2, -1, 0.5), c(1L, 3L)),  # already double and integer: no coercion
    list(c(3L, 2L, -1L, 0L), c(1, 3)),
    list(c(-0, NaN, 1, 2), 4:1)
  )
  for (input in inputs) {
    stats <- input[[1]]
    positions <- input[[2]]
    statsBefore <- deepCopy(stats)
    positionsBefore <- deepCopy(positions)
    score <- callEs(stats, positions)
    score[] <- 99
    expect_bits(stats, statsBefore)
    expect_bits(positions, positionsBefore)
  }
})
