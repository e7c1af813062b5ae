# Gene sets matched against a ranked list, all sets in one pass: every set is
# cleaned as cleanSet() does (factors to labels, NA and empty IDs dropped,
# duplicates removed) and its members found in `ids`.
#
# Returns the ranks of all found members, set after set, each set's
# ascending (`ranks`), and per set the number found (`size`) and the number
# of distinct members given (`setSize`).
matchSets <- function(sets, ids, setIds) {
  factors <- vapply(sets, is.factor, NA, USE.NAMES = FALSE)
  if (any(factors)) sets[factors] <- lapply(sets[factors], as.character)
  bad <- which(!vapply(sets, is.character, NA, USE.NAMES = FALSE))
  if (length(bad) > 0)
    cleanSet(sets[[bad[1]]], sprintf("set '%s' of 'sets'", setIds[bad[1]]))  # raises the error
  engineCall("qmMatchSets", unname(sets), ids)
}

# The error when no member of any set is in the list: a few IDs of each
# side and, where it can tell, why they differ (case, ID type, version
# suffixes), as that is nearly always the cause.
abortNoMatch <- function(lead, setIds, statIds, holder = "the sets hold",
                         idsName = "names(stats)") {
  setIds <- unique(setIds[!is.na(setIds) & setIds != ""])
  if (length(setIds) == 0) abortQuillmore(lead, "empty_set")
  abortQuillmore(sprintf("%s: %s IDs such as %s, %s are %s%s", lead, holder, listFew(setIds, 3),
                         idsName, listFew(statIds, 3), mismatchHint(setIds, statIds)),
                 "empty_set")
}

mismatchHint <- function(setIds, statIds) {
  if (length(setIds) == 0) return("")
  if (any(toupper(setIds) %in% toupper(statIds)))
    return("; they match when case is ignored: convert one side, e.g. with toupper()")
  unversioned <- function(ids) sub("\\.[0-9]+$", "", ids)
  if (any(unversioned(setIds) %in% unversioned(statIds)))
    return("; they match without version suffixes (\".5\"): remove them, e.g. with sub(\"\\\\.[0-9]+$\", \"\", ids)")
  kinds <- c(idKind(setIds), idKind(statIds))
  if (kinds[1] != kinds[2])
    return(sprintf(paste("; the sets look like %s and the list like %s: map one to the other,",
                         "e.g. with AnnotationDbi::mapIds()"), kinds[1], kinds[2]))
  ""
}

# What most IDs look like: Entrez IDs (digits), Ensembl IDs or gene symbols.
idKind <- function(ids) {
  ids <- utils::head(ids, 1000)
  if (mean(grepl("^[0-9]+$", ids)) > 0.5) return("Entrez IDs (digits)")
  if (mean(grepl("^ENS[A-Z]*[0-9]{6,}", ids)) > 0.5) return("Ensembl IDs")
  "gene symbols or other names"
}
