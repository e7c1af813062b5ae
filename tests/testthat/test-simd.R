# The instruction sets of the engine's vectorised passes and the
# QUILLMORE_SIMD override. That every set gives the same tables is checked
# by tools/run-tests.sh, which runs the significance and multilevel tests
# once per set.

test_that("the engine uses one of the instruction sets it reports, plain first", {
  simd <- quillmore:::simdVariants()
  expect_identical(simd$available[1], "plain")
  expect_true(simd$chosen %in% simd$available)
  if (!nzchar(Sys.getenv("QUILLMORE_SIMD")))
    expect_identical(simd$chosen, simd$available[length(simd$available)])
})

test_that("a QUILLMORE_SIMD that names no available set warns, saying what is used", {
  simd <- list(chosen = "avx2", available = c("plain", "sse2", "avx2"))
  cases <- list(list("", NA), list("avx2", NA),
                list("avx512", "'avx512' is not available .*'plain', 'sse2', 'avx2'.*using 'avx2'"),
                list("AVX2", "'AVX2' is not one of 'plain', 'sse2', 'avx2', 'avx512', 'neon'"))
  for (case in cases)
    expect_warning(quillmore:::checkSimdChoice(case[[1]], simd), case[[2]])
})

test_that("QUILLMORE_SIMD chooses the set when the engine loads; a bad value does not stop it", {
  rscript <- file.path(R.home("bin"), "Rscript")
  libs <- paste(.libPaths(), collapse = .Platform$path.sep)
  run <- function(value) suppressWarnings(system2(
    rscript, c("--vanilla", "-e", shQuote("cat('\\nchosen', quillmore:::simdVariants()$chosen, '\\n')")),
    stdout = TRUE, stderr = TRUE, env = c(paste0("R_LIBS=", libs), paste0("QUILLMORE_SIMD=", value))))
  chosen <- function(out) trimws(sub("^chosen ", "", grep("^chosen ", out, value = TRUE)))
  expect_identical(chosen(run("plain")), "plain")
  out <- run("bogus")
  expect_match(paste(out, collapse = "\n"), "'bogus' is not one of")
  expect_identical(chosen(out), utils::tail(quillmore:::simdVariants()$available, 1))
})
