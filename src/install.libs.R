# Installs both shared objects of the package, and the symbol tables that
# R CMD check reads to inspect the compiled code. SHLIB_EXT is ".so" on
# Linux and macOS and ".dll" on Windows; Makevars and Makevars.win build the
# engine under the matching name.
libs <- c(paste0("quillmore", SHLIB_EXT),
          file.path("quillmorestats", paste0("quillmorestats", SHLIB_EXT)))
missing <- libs[!file.exists(libs)]
if (length(missing))
  stop("the build did not make ", paste(sQuote(missing), collapse = " and "), call. = FALSE)
dest <- file.path(R_PACKAGE_DIR, paste0("libs", R_ARCH))
dir.create(dest, recursive = TRUE, showWarnings = FALSE)
stopifnot(all(file.copy(libs, dest, overwrite = TRUE)))
if (file.exists("symbols.rds")) file.copy("symbols.rds", dest, overwrite = TRUE)
