# The check of converted sets that every function scoring them applies.

# The sets of the functions that score sets, after requestSets() converted
# them: a list with a unique, non-empty name per set.
checkSetList <- function(sets) {
  if (!is.list(sets) || is.data.frame(sets))
    abortQuillmore(sprintf("'sets' must be a named list of character vectors, not %s",
                           describeObject(sets)), "type")
  setIds <- names(sets)
  if (length(sets) > 0 && (is.null(setIds) || anyNA(setIds) || any(setIds == "")))
    abortQuillmore("'sets' must be a named list: every set needs a name", "names")
  repeated <- unique(setIds[duplicated(setIds)])
  if (length(repeated) > 0)
    abortQuillmore(sprintf("'sets' has %d duplicated %s: %s; every set needs its own name",
                           length(repeated), plural(length(repeated), "name"),
                           listFew(repeated)), "names")
  sets
}
