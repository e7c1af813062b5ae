# The descriptions of a data frame's sets: where they come from and one per
# set.

# Where a data frame's descriptions come from: NULL for none, or the set IDs
# (NULL: those of the rows), the values and a label for messages.
descriptionSource <- function(x, descriptions, setColumn, geneColumn, arg, setIds) {
  columns <- names(x)
  if (isFALSE(descriptions)) return(NULL)
  if (is.null(descriptions)) {
    found <- match(descriptionColumnNames, tolower(columns))
    index <- found[!is.na(found)][1]
    if (is.na(index) && length(columns) == 3 && !(3 %in% c(setColumn, geneColumn)) &&
        !(tolower(columns[3]) %in% c(setColumnNames, geneColumnNames)) &&
        describesSets(x[[3]], setIds))
      index <- 3L
    if (is.na(index)) return(NULL)
    return(list(values = x[[index]], label = columnLabel(x, index, arg, "descriptions")))
  }
  if (is.data.frame(descriptions)) {
    if (ncol(descriptions) < 2)
      abortQuillmore(sprintf(paste("'descriptions' must have two columns, set IDs and",
                                   "descriptions; it has %d"), ncol(descriptions)), "type")
    return(list(ids = idColumn(descriptions[[1]], "column 1 of 'descriptions' (set IDs)"),
                values = descriptions[[2]], label = "column 2 of 'descriptions'"))
  }
  if ((is.character(descriptions) || is.factor(descriptions)) && !is.null(names(descriptions)))
    return(list(ids = names(descriptions), values = unname(descriptions),
                label = "'descriptions'"))
  if ((is.character(descriptions) || is.numeric(descriptions)) && length(descriptions) == 1) {
    index <- pickColumn(x, descriptions, "descriptions", arg)
    return(list(values = x[[index]], label = columnLabel(x, index, arg, "descriptions")))
  }
  abortQuillmore(sprintf(paste("'descriptions' must be NULL, FALSE, a column of '%s', a character",
                               "vector named by set ID or a data frame of set IDs and",
                               "descriptions, not %s"), arg, describeObject(descriptions)), "type")
}

# Whether an unnamed third column reads as descriptions: text with one value
# per set. A second gene ID or a numeric weight per row (as newer MSigDB
# tables have) is neither, and is left out.
describesSets <- function(values, setIds) {
  if (!is.character(values) && !is.factor(values)) return(FALSE)
  given <- !is.na(values)
  pairs <- unique(data.frame(id = setIds[given], value = as.character(values[given])))
  !anyDuplicated(pairs$id)
}

# One description per set of `order`, named by set, NA where none is given;
# two different descriptions for one set are an error.
describeSets <- function(ids, values, order, label) {
  if (is.factor(values)) values <- as.character(values)
  if (!is.character(values) && !all(is.na(values)))
    abortQuillmore(sprintf("%s must be character, not %s", label, describeObject(values)), "type")
  values <- as.character(values)
  given <- !is.na(values) & !is.na(ids)
  pairs <- unique(data.frame(id = ids[given], value = values[given], stringsAsFactors = FALSE))
  conflict <- unique(pairs$id[duplicated(pairs$id)])
  if (length(conflict) > 0)
    abortQuillmore(sprintf(paste("%s holds more than one description for %d %s: %s; give",
                                 "them as 'descriptions', or 'descriptions = FALSE' for none"),
                           label, length(conflict), plural(length(conflict), "set"),
                           listFew(conflict)), "value")
  stats::setNames(pairs$value[match(order, pairs$id)], order)
}
