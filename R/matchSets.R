# Gene sets matched against a ranked list, all sets in one pass: every set is
# cleaned as cleanSet() does (factors to labels, NA and empty IDs dropped,
# duplicates removed) and its members found in `ids`.
#
# Returns the ranks of all found members, set after set, each set's
# ascending (`ranks`), and per set the number found (`size`) and the number
# of distinct members given (`setSize`).
matchSets <- function(sets, ids, setIds) {
  factors <- vapply(sets, is.factor, NA)
  if (any(factors)) sets[factors] <- lapply(sets[factors], as.character)
  bad <- which(!vapply(sets, is.character, NA))
  if (length(bad) > 0)
    cleanSet(sets[[bad[1]]], sprintf("set '%s' of 'sets'", setIds[bad[1]]))  # raises the error

  genes <- unlist(sets, use.names = FALSE)
  setIndex <- rep.int(seq_along(sets), lengths(sets))
  given <- !is.na(genes) & genes != ""
  genes <- genes[given]
  setIndex <- setIndex[given]

  # A gene's code is its rank when it is in the list, and a number past the
  # list's end otherwise; (set, code) pairs, folded into one exact double,
  # find the duplicates within a set with one hash.
  rank <- match(genes, ids)
  code <- rank
  absent <- is.na(rank)
  code[absent] <- length(ids) + match(genes[absent], genes[absent])
  width <- length(ids) + sum(absent) + 1
  if (as.double(length(sets)) * width >= 2^53)
    stop("too many gene sets and genes to match at once", call. = FALSE)
  key <- (setIndex - 1) * width + code
  first <- !duplicated(key)
  nSets <- length(sets)
  setSize <- tabulate(setIndex[first], nbins = nSets)

  found <- first & !absent
  size <- tabulate(setIndex[found], nbins = nSets)
  # Sorting the keys orders by set, then by rank.
  sortedKeys <- sort.int(key[found], method = "radix")
  ranks <- as.integer(sortedKeys - rep.int((seq_len(nSets) - 1) * width, size))
  list(ranks = ranks, size = size, setSize = setSize)
}
