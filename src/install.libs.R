# Installs both shared objects of the package, and the symbol tables that
# R CMD check reads to inspect the compiled code.
libs <- c(paste0("quillmore", SHLIB_EXT),
          file.path("quillmorestats", paste0("quillmorestats", SHLIB_EXT)))
dest <- file.path(R_PACKAGE_DIR, paste0("libs", R_ARCH))
dir.create(dest, recursive = TRUE, showWarnings = FALSE)
stopifnot(all(file.copy(libs, dest, overwrite = TRUE)))
if (file.exists("symbols.rds")) file.copy("symbols.rds", dest, overwrite = TRUE)
