# With integer statistics and double positions, coercion makes new objects
# that only the entry point's protection keeps alive; under gctorture every
# allocation collects garbage, so a missing protect frees them at once. Some
# vectors are longer than 128 bytes (more than 16 doubles, 32 integers):
# shorter ones come from R's small-vector pools, whose freed cells keep their
# contents and hide the fault.
test_that("getEs keeps every object it creates protected", {
  cases <- list(
    list(c(3L, 2L, -1L, 0L), c(1, 3)),
    list(c(5L, NA, 2L, 7L, -3L), c(2, 1, 5)),
    list(seq.int(-20L, 20L), c(41, 1, 17.5, 3, 3)),
    list(c(seq.int(60L, 1L), -5L), as.double(c(1:40, 58, 45))),
    list(rep(c(TRUE, FALSE, TRUE), 20), seq(1, 59, by = 1.5)),
    list(c(TRUE, FALSE, TRUE), c(1, 3)),
    list(integer(), numeric())
  )
  expected <- lapply(cases, function(case) getEsRef(case[[1]], case[[2]]))
  # Errors are caught right here, so that nothing else runs under gctorture.
  tortured <- local({
    gctorture(TRUE)
    on.exit(gctorture(FALSE))
    caught <- function(stats, positions) {
      tryCatch(callEs(stats, positions), error = conditionMessage)
    }
    list(results = lapply(cases, function(case) caught(case[[1]], case[[2]])),
         error = caught(1:20, c(1, 21)))
  })
  got <- tortured$results
  failed <- tortured$error
  for (i in seq_along(cases)) expect_bits(got[[i]], expected[[i]])
  expect_identical(failed, "'positions' must lie in 1..20; element 2 is 21")
})
