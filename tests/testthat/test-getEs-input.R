stats4 <- c(3, 2, -1, 0.5)

test_that("positions outside 1..N are an error naming the first offender", {
  bad <- list(
    list(c(1, 7),        "element 2 is 7$"),
    list(c(2L, 0L),      "element 2 is 0$"),
    list(-1L,            "element 1 is -1$"),
    list(c(4L, 5L, 9L),  "element 2 is 5$"),
    list(c(1L, NA),      "element 2 is NA$"),
    list(c(1, NA),       "element 2 is NA$"),
    list(NaN,            "element 1 is NaN$"),
    list(c(1, Inf),      "element 2 is Inf$"),
    list(-Inf,           "element 1 is -Inf$"),
    list(0.5,            "element 1 is 0.5$"),
    list(4.99999,        NA),  # truncates to 4: valid
    list(1e10,           "element 1 is 10000000000$"),
    list(2^31,           "element 1 is 2147483648$"),
    list(.Machine$integer.max, "element 1 is 2147483647$"),
    list("x",            "element 1 is NA$")
  )
  for (case in bad) {
    positions <- case[[1]]
    if (is.na(case[[2]])) {
      expect_bits(callEs(stats4, positions), getEsRef(stats4, positions))
    } else {
      pattern <- paste0("^'positions' must lie in 1\\.\\.4; ", case[[2]])
      expect_error(suppressWarnings(callEs(stats4, positions)), pattern)
    }
  }
})

test_that("any position is an error when there are no statistics", {
  expect_error(callEs(numeric(), 1L),
               "^'positions' must be empty when 'stats' has length 0; element 1 is 1$")
  expect_error(callEs(NULL, NA), "element 1 is NA$")
})

test_that("vectors too long for 32-bit counts fail before their data is read", {
  huge <- seq_len(2^31)  # compact: materialising it would take 16 GiB
  expect_error(callEs(huge, 1L),
               "^'stats' has 2147483648 elements; at most 2147483647 are supported$")
  expect_error(callEs(1, huge), "^'positions' has 2147483648 elements")
})

test_that("arguments R cannot coerce end in R's own error", {
  expect_error(callEs(new.env(), 1L), "cannot be coerced")
  expect_error(callEs(stats4, sum), "cannot be coerced|cannot coerce")
  expect_error(callEs(list(1:2, 3), 1L), "object cannot be coerced to type .double.")
})

test_that("a failed call leaves its arguments unchanged", {
  stats <- c(3, 2, -1, 0.5)
  positions <- c(1L, 9L)
  before <- deepCopy(list(stats, positions))
  expect_error(callEs(stats, positions))
  expect_bits(list(stats, positions), before)
})
