# Printing and export of the table enrichmentTable() returns. Its list
# columns (the leading edge, and any other column that holds a vector of IDs
# per row) are what data-frame tools cannot show or write: print() shows
# each as a count and its first IDs, and as.data.frame() joins each into
# one string, so that the result writes with write.csv(). Every rule here
# goes by column type, never by column name.
#
# The ID columns are lists of class c("quillmore_ids", "list"): vctrs (and
# so dplyr and tibble) takes an S3 list that inherits from "list" as a list
# vector, where a class of its own alone is "not a vector"; write.table()
# converts a column with a class by its as.character() method, where a plain
# list stops it. write.table() quotes only the columns that lapply() over the
# table shows as character, before it converts them: as.list() of the table
# gives the joined strings, so that IDs with commas, quotes or spaces stay
# one quoted field.

# IDs are joined with ";": it is neither write.csv()'s separator nor a
# character of gene symbols, Entrez or Ensembl IDs, so a joined column stays
# one field even where a reader splits on commas, and
# strsplit(x, ";", fixed = TRUE) gives the IDs back.
idSeparator <- ";"

# The list columns whose elements are all vectors of IDs (character, factor,
# numbers) or NULL.
idListColumns <- function(x) {
  # typeof() per element, not a closure: a table of many rankings has
  # hundreds of thousands of rows.
  vectorTypes <- c("NULL", "logical", "integer", "double", "complex", "character", "raw")
  which(vapply(unclass(x), function(column) {
    is.list(column) && all(vapply(column, typeof, "", USE.NAMES = FALSE) %in% vectorTypes)
  }, NA, USE.NAMES = FALSE))
}

# The table's list columns marked as IDs, so that write.table() and
# write.csv(), which convert a column with a class by its as.character()
# method, write each row's IDs as one string.
markIdColumns <- function(table) {
  for (j in idListColumns(table)) class(table[[j]]) <- c("quillmore_ids", "list")
  table
}

joinIds <- function(column, sep = idSeparator) {
  vapply(column, function(ids) paste(as.character(ids), collapse = sep), "", USE.NAMES = FALSE)
}

# "3: A, B, C", or with more IDs than `few` "12: A, B, C, ...".
briefIds <- function(column, few = 3) {
  vapply(column, function(ids) {
    ids <- as.character(ids)
    shown <- paste(utils::head(ids, few), collapse = ", ")
    if (length(ids) > few) shown <- paste0(shown, ", ...")
    if (length(ids) == 0 || few == 0) as.character(length(ids)) else paste0(length(ids), ": ", shown)
  }, "", USE.NAMES = FALSE)
}

# A plain data frame of `x`: its names and rows, every list column of IDs
# made a character column by `flatten`.
flattenTable <- function(x, flatten) {
  out <- as.list(unclass(x))
  for (j in idListColumns(x)) out[[j]] <- flatten(x[[j]])
  out <- lapply(out, function(column) if (inherits(column, "quillmore_ids")) unclass(column) else column)
  structure(out, names = names(x), row.names = attr(x, "row.names"), class = "data.frame")
}

#' @rdname enrichmentTable
#' @param x A table from `enrichmentTable()`.
#' @param genes For `print()`: the number of leading-edge genes shown per set.
#' @export
print.quillmore_table <- function(x, ..., genes = 3) {
  checkNumber(genes, "genes", 0, Inf, whole = TRUE)
  print(flattenTable(x, function(column) briefIds(column, genes)), ...)
  invisible(x)
}

#' @rdname enrichmentTable
#' @param row.names,optional As for [as.data.frame()].
#' @param sep For `as.data.frame()`: the string that joins a set's leading
#'   edge genes (and the IDs of any other list column).
#' @export
as.data.frame.quillmore_table <- function(x, row.names = NULL, optional = FALSE, ...,
                                          sep = ";") {
  if (!is.character(sep) || length(sep) != 1 || is.na(sep))
    abortQuillmore(sprintf("'sep' must be a single string, not %s", showValue(sep)), "type")
  out <- flattenTable(x, function(column) joinIds(column, sep))
  if (!is.null(row.names)) row.names(out) <- row.names
  out
}

#' @export
as.list.quillmore_table <- function(x, ...) as.list(flattenTable(x, joinIds))

#' @export
as.character.quillmore_ids <- function(x, ...) joinIds(x)

#' @export
format.quillmore_ids <- function(x, ...) briefIds(x)

#' @export
print.quillmore_ids <- function(x, ...) {
  print(unclass(x), ...)
  invisible(x)
}

#' @export
`[.quillmore_ids` <- function(x, i) structure(unclass(x)[i], class = class(x))
