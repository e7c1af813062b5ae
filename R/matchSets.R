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
