test_that("runningScore returns exactly what the entry point returns", {
  stats <- c(3, 2, -1, 0.5)
  for (positions in list(c(1, 3), c(3L, 1L), integer(), 1:4)) {
    expect_bits(runningScore(stats, positions), callEs(stats, positions))
  }
  expect_bits(runningScore(c(3L, 2L, -1L), c(1, 3)), callEs(c(3L, 2L, -1L), c(1, 3)))
  expect_bits(runningScore(c(TRUE, FALSE), 1), c(1, 0))
  expect_bits(runningScore(numeric(), integer()), numeric())
})

test_that("runningScore rejects mistakes the bare entry point would coerce", {
  bad <- list(
    list(c(1, 2), 1.5,          "^'positions' must be whole numbers; element 1 is 1.5$"),
    list(c(1, 2), c(1, 2.25),   "element 2 is 2.25$"),
    list(c(1, 2), "1",          "^'positions' must be a numeric vector of ranks, not a character vector of length 1$"),
    list(c(1, 2), list(1),      "not a list of 1 element$"),
    list(c(1, 2), factor(1),    "not a factor$"),
    list("1",     1,            "^'stats' must be a numeric, integer or logical vector, not a character vector of length 1$"),
    list(list(1), 1,            "^'stats' must be .* not a list of 1 element$"),
    list(sum,     1,            "not a function$"),
    list(NULL,    integer(),    "not NULL$"),
    list(factor(c("a", "b")), 1, "not a factor$"),
    # Range and NA checks as the compiled code words them.
    list(c(1, 2), 3,            "^'positions' must lie in 1\\.\\.2; element 1 is 3$"),
    list(c(1, 2), c(2, NA),     "element 2 is NA$"),
    list(c(1, 2), TRUE,         "not a logical vector of length 1$"),
    list(numeric(), 1,          "^'positions' must be empty when 'stats' has length 0; element 1 is 1$"),
    # Enough digits to show a value is not whole.
    list(c(3, 2, 1), 1 + 1e-15, "element 1 is 1.000000000000001$"),
    list(c(3, 2, 1), 3 - 2^-51, "element 1 is 2.9999999999999996$")
  )
  for (case in bad) expect_error(runningScore(case[[1]], case[[2]]), case[[3]])
})

test_that("lengths are checked before any value is read", {
  huge <- seq_len(2^31)  # compact: reading its values would take 16 GB
  expect_error(runningScore(1, huge),
               "^'positions' has 2147483648 elements; at most 2147483647 are supported$",
               class = "quillmore_error_size")
  expect_error(runningScore(huge, 1), "^'stats' has 2147483648 elements", class = "quillmore_error_size")
})

test_that("repeated positions keep their arithmetic, with one warning", {
  stats <- c(3, 2, -1, 0.5)
  for (positions in list(c(1, 1), c(3L, 1L, 3L, 1L), c(2, 4, 2))) {
    warnings <- 0
    got <- withCallingHandlers(runningScore(stats, positions), quillmore_warning_repeated = function(w) {
      warnings <<- warnings + 1
      expect_match(conditionMessage(w), paste(
        "^'positions' repeats rank [0-9]+ \\(element [0-9]+\\): a repeated position counts twice",
        "in NR and NH but marks one rank$"))
      invokeRestart("muffleWarning")
    })
    expect_identical(warnings, 1)
    expect_bits(got, getEsRef(stats, positions))
  }
  expect_warning(runningScore(stats, c(2, 4, 2)), "repeats rank 2 \\(element 3\\)")
  expect_no_warning(runningScore(stats, c(4, 2, 1)))
})

test_that("overflowing magnitudes follow IEEE arithmetic, as documented", {
  # NR = Inf: every hit rises by 1e308 / Inf = 0, so the score only falls.
  expect_bits(runningScore(c(1e308, 1e308, 1, -1), 1:2), c(0, 0, -0.5, -1))
})
