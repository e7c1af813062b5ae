test_that("getEs uses its own kernels when another library exports the same names", {
  skip_on_os(c("windows", "mac", "solaris"))
  dir <- tempfile("impostor")
  dir.create(dir)
  src <- file.path(dir, "impostor.c")
  writeLines(c(
    "void cumsum(double *values, int n) { for (int i = 0; i < n; i++) values[i] = -42.0; }",
    "double absolute(double x) { return 42.0; }"
  ), src)
  lib <- file.path(dir, "impostor.so")
  cc <- system2(file.path(R.home("bin"), "R"), c("CMD", "config", "CC"), stdout = TRUE)
  status <- system(paste(cc, "-shared -fPIC -o", shQuote(lib), shQuote(src)))
  skip_if(status != 0, "no C compiler")

  script <- file.path(dir, "run.R")
  writeLines(c(
    # The very installation under test, not whichever one a library path finds.
    sprintf("library(quillmore, lib.loc = %s)", deparse(dirname(find.package("quillmore")))),
    "cat(.Call(quillmore:::getEs, c(3, 2, -1, 0.5), c(1, 3)))"
  ), script)
  # Keeps whatever is preloaded already (a sanitizer runtime must stay first).
  preload <- trimws(paste(Sys.getenv("LD_PRELOAD"), lib))
  out <- system2(file.path(R.home("bin"), "Rscript"), shQuote(script),
                 env = paste0("LD_PRELOAD=", shQuote(preload)), stdout = TRUE)
  expect_identical(out, "0.75 0.25 0.5 0")
})

test_that("quillmore.so exports exactly its six routines and the engine only its init", {
  nm <- Sys.which("nm")
  skip_if(nm == "" || !identical(.Platform$OS.type, "unix") || Sys.info()[["sysname"]] != "Linux",
          "needs GNU nm on Linux")
  libs <- file.path(find.package("quillmore"), "libs")
  exported <- function(lib) {
    out <- system2(nm, c("-D", "--defined-only", shQuote(file.path(libs, lib))), stdout = TRUE)
    fields <- strsplit(trimws(out), "[[:space:]]+")
    sort(vapply(Filter(function(f) length(f) == 3 && f[2] == "T", fields), `[[`, "", 3))
  }
  expect_identical(exported("quillmore.so"),
                   sort(c("absolute", "cumsum", "getEs", "getNr", "getPhit", "getPmiss")))
  expect_identical(exported("quillmorestats.so"), "R_init_quillmorestats")
})
