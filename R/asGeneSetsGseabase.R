# Gene sets from GSEABase objects (GSEABase is in Suggests, needed only
# here).

#' @rdname asGeneSets
#' @export
asGeneSets.GeneSetCollection <- function(x, ...) {
  rejectDots(...)
  requireGseabase("GeneSetCollection")
  setIds <- names(x)
  if (is.null(setIds)) setIds <- character()
  sets <- stats::setNames(unname(GSEABase::geneIds(x)), setIds)
  descriptions <- vapply(seq_along(x), function(i) GSEABase::description(x[[i]]), "")
  structure(sets, descriptions = stats::setNames(descriptions, setIds))
}

#' @rdname asGeneSets
#' @export
asGeneSets.GeneSet <- function(x, ...) {
  rejectDots(...)
  requireGseabase("GeneSet")
  setId <- GSEABase::setName(x)
  if (is.na(setId) || setId == "")
    abortQuillmore(sprintf(paste("'%s' is a 'GeneSet' without a set name; give it one, e.g.",
                                 "GSEABase::setName(%s) <- \"my set\""),
                           argName(substitute(x)), argName(substitute(x))), "names")
  structure(stats::setNames(list(GSEABase::geneIds(x)), setId),
            descriptions = stats::setNames(GSEABase::description(x), setId))
}

requireGseabase <- function(class) {
  if (!requireNamespace("GSEABase", quietly = TRUE))
    abortQuillmore(sprintf(paste("package 'GSEABase' is needed to read a '%s'; install it with",
                                 "BiocManager::install(\"GSEABase\")"), class), "package")
}
