# The package's second shared object, quillmorestats: the many-set and
# significance engine. It registers its routines, so they are kept here as
# symbol objects from the loaded library and called through engineCall(),
# which also lets R check the number of arguments of every call.
engine <- new.env(parent = emptyenv())

.onLoad <- function(libname, pkgname) {
  dll <- library.dynam("quillmorestats", pkgname, libname)
  routines <- getDLLRegisteredRoutines(dll)$.Call
  for (name in names(routines)) assign(name, routines[[name]], envir = engine)
  checkSimdChoice(Sys.getenv("QUILLMORE_SIMD"), simdVariants())
}

.onUnload <- function(libpath) {
  library.dynam.unload("quillmorestats", libpath)
}

engineCall <- function(name, ...) {
  routine <- engine[[name]]
  .Call(routine, ...)
}

# Whether an engine run expected to take `seconds` draws its progress bar:
# in interactive sessions, unless options(quillmore.progress = FALSE), for
# runs of more than a few seconds.
progressWanted <- function(seconds) {
  interactive() && isTRUE(getOption("quillmore.progress", TRUE)) && seconds > 3
}

# The instruction sets of the engine's vectorised passes: list(chosen,
# available), the one in use and those this build and processor have.
simdVariants <- function() engineCall("qmSimd")

# QUILLMORE_SIMD forces one instruction set (tools/run-tests.sh runs the
# significance tests once per set). The engine reads it once, at load; a
# value that names no available set leaves the widest in use, and says so.
checkSimdChoice <- function(requested, simd) {
  if (!nzchar(requested) || identical(requested, simd$chosen)) return(invisible(FALSE))
  known <- c("plain", "sse2", "avx2", "avx512", "neon")
  why <- if (requested %in% known) "is not available on this processor or in this build" else
    sprintf("is not one of %s", paste0("'", known, "'", collapse = ", "))
  warning(sprintf("QUILLMORE_SIMD = '%s' %s (available: %s); using '%s'", requested, why,
                  paste0("'", simd$available, "'", collapse = ", "), simd$chosen), call. = FALSE)
  invisible(TRUE)
}
