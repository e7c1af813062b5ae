# Gene sets from a long data frame of set and gene IDs: the method of
# asGeneSets() and how it finds its columns.

#' @rdname asGeneSets
#' @export
asGeneSets.data.frame <- function(x, set = NULL, gene = NULL, descriptions = NULL, ...,
                                  ids = NULL) {
  rejectDots(...)
  arg <- argName(substitute(x))
  if (!is.null(ids) && !is.character(ids))
    abortQuillmore(sprintf("'ids' must be NULL or a character vector of gene IDs, not %s",
                           describeObject(ids)), "type")
  columns <- pickIdColumns(x, set, gene, arg, ids)
  setColumn <- columns[[1]]
  geneColumn <- columns[[2]]
  setIds <- idColumn(x[[setColumn]], columnLabel(x, setColumn, arg, "set IDs"))
  genes <- idColumn(x[[geneColumn]], columnLabel(x, geneColumn, arg, "gene IDs"))
  if (is.null(set) && !(tolower(names(x)[setColumn]) %in% setColumnNames))
    checkLongTable(x, setIds, setColumn, arg)
  blank <- which(is.na(setIds) | setIds == "")
  if (length(blank) > 0)
    abortQuillmore(sprintf("'%s' has %d %s with an NA or empty set ID in column '%s'; the first is row %d",
                           arg, length(blank), plural(length(blank), "row"), names(x)[setColumn],
                           blank[1]), "names")

  order <- unique(setIds)
  member <- !is.na(genes) & genes != ""
  # split() keeps the order of the rows within each set, and the levels give
  # every set, including one whose rows all lack a gene.
  sets <- lapply(split(genes[member], factor(setIds[member], levels = order)), unique)
  sets <- stats::setNames(unname(sets), order)

  source <- descriptionSource(x, descriptions, setColumn, geneColumn, arg, setIds)
  if (is.null(source)) return(sets)
  ids <- if (is.null(source$ids)) setIds else source$ids
  attr(sets, "descriptions") <- describeSets(ids, source$values, order, source$label)
  sets
}

setColumnNames <- c("gs_name", "term", "set", "gene_set", "geneset", "set_name", "set_id",
                    "pathway", "gs_id")

geneColumnNames <- c("gene_symbol", "gene", "gene_id", "gene_name", "symbol", "entrez_gene",
                     "ensembl_gene", "ncbi_gene", "db_gene_symbol", "db_ncbi_gene",
                     "db_ensembl_gene")

descriptionColumnNames <- c("gs_description", "description", "set_description")

# The columns of the set IDs and of the gene IDs: those given (by name or
# number), else the first whose name is among the known ones (in their order
# of preference, any case), else the first columns left, in order. With the
# ranked list's `ids`, the gene column not given is the one whose values are
# most often among them, known names first where counts tie.
pickIdColumns <- function(x, set, gene, arg, ids = NULL) {
  columns <- names(x)
  chosen <- c(set = NA_integer_, gene = NA_integer_)
  if (!is.null(set)) chosen[["set"]] <- pickColumn(x, set, "set", arg)
  if (!is.null(gene)) chosen[["gene"]] <- pickColumn(x, gene, "gene", arg)
  if (is.na(chosen[["set"]])) chosen[["set"]] <- knownColumn(columns, setColumnNames, chosen)
  if (is.na(chosen[["gene"]])) {
    known <- knownColumn(columns, geneColumnNames, chosen, all = TRUE)
    chosen[["gene"]] <- if (is.null(ids)) c(known, NA_integer_)[1] else
      matchingColumn(x, known, chosen, ids)
  }
  for (what in names(chosen)) {
    if (!is.na(chosen[[what]])) next
    left <- setdiff(seq_along(columns), chosen)
    if (length(left) == 0)
      abortQuillmore(sprintf(paste("'%s' must have at least two columns, set IDs and gene IDs;",
                                   "it has %d"), arg, length(columns)), "type")
    chosen[[what]] <- left[1]
  }
  if (chosen[["set"]] == chosen[["gene"]])
    abortQuillmore(sprintf("'set' and 'gene' are the same column of '%s' ('%s'); give two columns",
                           arg, columns[chosen[["set"]]]), "value")
  unname(chosen)
}

# The columns named (in any case) as one of `known`, in its order, leaving
# out those `chosen`: the first (NA if none), or all.
knownColumn <- function(columns, known, chosen, all = FALSE) {
  found <- match(known, tolower(columns))
  found <- found[!is.na(found) & !(found %in% chosen)]
  if (all) found else c(found, NA_integer_)[1]
}

# The column, other than those `chosen`, with the most distinct values among
# `ids`: the `known` ones first, so that they win ties; the first known one
# (or NA) where no column has any.
matchingColumn <- function(x, known, chosen, ids) {
  pool <- c(known, setdiff(seq_along(x), c(known, chosen)))
  hits <- vapply(pool, function(j) {
    values <- tryCatch(idColumn(x[[j]], ""), quillmore_error = function(e) NULL)
    sum(unique(values) %in% ids)
  }, 0L)
  if (length(pool) == 0 || max(hits) == 0) return(c(known, NA_integer_)[1])
  pool[which.max(hits)]
}

# A long table has one row per set and gene, so its set IDs repeat; a set ID
# column whose values all differ makes one-gene sets, which is what a wide
# table (one column per set, genes down the rows) would give: refused, with
# what was expected.
checkLongTable <- function(x, setIds, setColumn, arg) {
  given <- setIds[!is.na(setIds) & setIds != ""]
  if (length(given) < 2 || anyDuplicated(given) > 0) return(invisible())
  abortQuillmore(sprintf(paste(
    "'%s' is not a long table of set and gene IDs (one row per set and gene): column '%s',",
    "taken as set IDs, has a different value in each of its %d rows, so every set would have",
    "one gene; for a wide table, one column of genes per set, pass lapply(%s, as.character),",
    "and for a long table name its columns with 'set' and 'gene'"),
    arg, names(x)[setColumn], length(given), arg), "format")
}

# The index of the column of `x` that `given` names or numbers.
pickColumn <- function(x, given, what, arg) {
  columns <- names(x)
  index <- if (is.character(given) && length(given) == 1 && !is.na(given)) {
    match(given, columns)
  } else if (is.numeric(given) && length(given) == 1 && !is.na(given) && given == trunc(given) &&
             given >= 1 && given <= length(columns)) {
    as.integer(given)
  } else {
    NA_integer_
  }
  if (is.na(index))
    abortQuillmore(sprintf("'%s' must name a column of '%s' or give its number in 1..%d, not %s",
                           what, arg, length(columns),
                           if (is.character(given) && length(given) == 1) sprintf("'%s'", given)
                           else describeObject(given)), "value")
  index
}

columnLabel <- function(x, index, arg, content) {
  sprintf("column '%s' of '%s' (%s)", names(x)[index], arg, content)
}

# IDs as character: factors become their labels and whole numbers their
# digits (no "1e+05"); NA stays NA, also in a column of NA alone.
idColumn <- function(values, what) {
  if (is.factor(values) || (is.logical(values) && all(is.na(values)))) return(as.character(values))
  if (is.integer(values)) return(as.character(values))
  if (is.double(values) && all(is.na(values) | (is.finite(values) & values == trunc(values)))) {
    ids <- rep(NA_character_, length(values))
    known <- !is.na(values)
    ids[known] <- sprintf("%.0f", values[known])
    return(ids)
  }
  if (!is.character(values))
    abortQuillmore(sprintf("%s must hold character IDs (or factors, or whole numbers), not %s",
                           what, describeObject(values)), "type")
  values
}
