# The package's second shared object, quillmorestats: the many-set and
# significance engine. It registers its routines, so they are kept here as
# symbol objects from the loaded library and called through engineCall(),
# which also lets R check the number of arguments of every call.
engine <- new.env(parent = emptyenv())

.onLoad <- function(libname, pkgname) {
  dll <- library.dynam("quillmorestats", pkgname, libname)
  routines <- getDLLRegisteredRoutines(dll)$.Call
  for (name in names(routines)) assign(name, routines[[name]], envir = engine)
}

.onUnload <- function(libpath) {
  library.dynam.unload("quillmorestats", libpath)
}

engineCall <- function(name, ...) {
  routine <- engine[[name]]
  .Call(routine, ...)
}
