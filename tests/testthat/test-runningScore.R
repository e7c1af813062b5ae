test_that("runningScore returns exactly what the entry point returns", {
  stats <- c(3, 2, -1, 0.5)
  for (positions in list(c(1, 3), c(3L, 1L), integer(), 1:4, c(1, 1))) {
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
    list(c(1, 2), "1",          "^'positions' must be a numeric vector of ranks, not of type character$"),
    list(c(1, 2), list(1),      "not of type list$"),
    list(c(1, 2), factor(1),    "not a factor$"),
    list("1",     1,            "^'stats' must be a numeric, integer or logical vector, not of type character$"),
    list(list(1), 1,            "^'stats' must be .* not of type list$"),
    list(sum,     1,            "not of type builtin$"),
    list(NULL,    integer(),    "not NULL$"),
    list(factor(c("a", "b")), 1, "not a factor$"),
    # Range and NA checks come from the compiled code, with the same style.
    list(c(1, 2), 3,            "^'positions' must lie in 1\\.\\.2; element 1 is 3$"),
    list(c(1, 2), c(2, NA),     "element 2 is NA$"),
    list(c(1, 2), TRUE,         "not of type logical$")
  )
  for (case in bad) expect_error(runningScore(case[[1]], case[[2]]), case[[3]])
})
