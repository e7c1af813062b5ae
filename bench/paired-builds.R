# The driver of the paired benchmarks: runs the calling script once per
# build named in QM_LIBS ("name=library ..."), each in its own R process,
# one after the other, as `Rscript <script> child <file>` with R_LIBS set to
# the build's library; the child saves its results to <file>. Prints the
# core count and the load before and after; returns the results by build
# name. Sourced from the package root.
runBuilds <- function() {
  libs <- strsplit(strsplit(Sys.getenv("QM_LIBS"), " ")[[1]], "=")
  script <- normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)))
  cat(sprintf("cores: %d; load before: %s\n", parallel::detectCores(),
              paste(readLines("/proc/loadavg"), collapse = "")))
  res <- list()
  for (lib in libs) {
    file <- tempfile(fileext = ".rds")
    system2("Rscript", c(script, "child", file), env = paste0("R_LIBS=", lib[2]))
    res[[lib[1]]] <- readRDS(file)
  }
  cat(sprintf("load after: %s\n\n", paste(readLines("/proc/loadavg"), collapse = "")))
  res
}
