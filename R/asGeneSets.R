#' Gene sets from the forms users have them in
#'
#' Turns gene sets into the named list of character vectors that
#' [enrichmentTable()] and [enrichment()] work on; both call it on their
#' `sets` or `set` argument, so any form below can be passed to them as it
#' is.
#'
#' - A **list** is returned as it is; [enrichmentTable()] then checks that it
#'   is a named list of character vectors.
#' - A GSEABase **`GeneSetCollection`** becomes one element per set, named by
#'   set and holding `GSEABase::geneIds()`; a single GSEABase **`GeneSet`**
#'   becomes a list of one. Set descriptions (`GSEABase::description()`,
#'   where [GSEABase::getGmt()] keeps a GMT file's second field) are kept as
#'   the attribute `"descriptions"`. GSEABase (in `Suggests`) is needed
#'   only for these objects.
#' - A **data frame** in the long layout, one row per membership, of which
#'   MSigDB exports (`gs_name`, `gene_symbol`, ...) and clusterProfiler's
#'   `TERM2GENE` (`term`, `gene`) are examples. The set ID column is `set` if
#'   given, else the first column named (in any case) `gs_name`, `term`,
#'   `set`, `gene_set`, `geneset`, `set_name`, `set_id`, `pathway` or
#'   `gs_id`, in that order of preference. The gene ID column is `gene` if
#'   given, else the first named `gene_symbol`, `gene`, `gene_id`,
#'   `gene_name`, `symbol`, `entrez_gene`, `ensembl_gene`, `ncbi_gene`,
#'   `db_gene_symbol`, `db_ncbi_gene` or `db_ensembl_gene`. Given `ids`, the
#'   IDs of the ranked list (as [enrichmentTable()] and [enrichment()] give
#'   them), the gene column not given is instead the one with the most
#'   distinct values among `ids`, columns with those names first where
#'   counts tie: so a table with unknown names that comes gene first, or an
#'   MSigDB table with symbols and Entrez IDs, is read with the IDs the list
#'   uses. A column neither given nor found is the first one left, set IDs
#'   before gene IDs: with no known names and no `ids`, the first two
#'   columns. A set ID column neither given nor found by name whose values
#'   all differ is refused (class `quillmore_error_format`): every set would
#'   have one gene, which is what a wide table (one column of genes per set)
#'   gives; `lapply(x, as.character)` makes such a table a list of sets.
#'   Sets come in the order of their
#'   first row and genes in the order of their first row within the set;
#'   repeated rows are removed and rows with an NA or empty gene ID dropped
#'   (a set left with none is kept, empty). Factors become their labels and
#'   whole numbers, such as Entrez IDs, their digits. An NA or empty set ID
#'   is an error naming the row.
#'
#' @section Descriptions of a data frame's sets: `descriptions` is one of
#'   - `NULL` (the default): the column named `gs_description`,
#'     `description` or `set_description` if there is one; otherwise, in a
#'     data frame of exactly three columns, the third, if it holds text with
#'     one value per set and its name is not one of the set or gene ID names
#'     above (a second gene ID or a numeric weight per row is left out);
#'   - a column of `x`, by name or number;
#'   - the descriptions themselves: a character vector named by set ID, such
#'     as `attr(readGmt(path), "descriptions")`, or a data frame of set IDs
#'     and descriptions, such as clusterProfiler's `TERM2NAME`;
#'   - `FALSE`: none.
#'
#'   A column of descriptions must give each set one description (NA rows
#'   aside); two different ones for a set are an error. The result's
#'   attribute `"descriptions"` is a character vector named by set, NA for
#'   sets without one; without any source of descriptions it is absent.
#'
#' @param x Gene sets: a list, a GSEABase `GeneSetCollection` or `GeneSet`,
#'   or a data frame of set and gene IDs.
#' @param set,gene The columns of `x` holding the set IDs and the gene IDs,
#'   by name or number; by default found by name, else the first two columns
#'   left (see Details).
#' @param descriptions Where the sets' descriptions come from; see the
#'   section on them.
#' @param ... Further arguments of the methods; none is accepted for lists
#'   and GSEABase objects. An argument no method takes is an error (class
#'   `quillmore_error_argument`) naming the closest known one.
#' @param ids `NULL`, or the gene IDs of the ranked list, which help to find
#'   the gene column (see Details).
#' @return A named list of character vectors, one per set; for data frames
#'   and GSEABase objects with the descriptions as attribute
#'   `"descriptions"`, as [readGmt()] returns them. Errors have class
#'   `quillmore_error` and one of `quillmore_error_type` (a form not
#'   accepted), `quillmore_error_value` (a column not found),
#'   `quillmore_error_format` (a data frame that is not a long table),
#'   `quillmore_error_names` (missing set IDs or names) and
#'   `quillmore_error_package` (GSEABase is needed but not installed).
#' @seealso [readGmt()] for GMT files.
#' @export
#' @examples
#' # The long layout of an MSigDB export: one row per set and gene.
#' long <- data.frame(
#'   gs_name = c("MUSCLE", "MUSCLE", "MUSCLE", "CYCLE", "CYCLE"),
#'   gene_symbol = c("MYH3", "TNNT2", "MYH3", "CCNB1", NA),
#'   gs_description = c("muscle genes", "muscle genes", "muscle genes", "cell cycle", "cell cycle")
#' )
#' sets <- asGeneSets(long)
#' sets
#' enrichmentTable(myoblast, long, minSize = 1)  # tiny sets: keep them
#'
#' # clusterProfiler's TERM2GENE and TERM2NAME
#' term2gene <- data.frame(term = c("t1", "t1", "t2"), gene = c("MYH3", "TNNT2", "CCNB1"))
#' term2name <- data.frame(term = c("t1", "t2"), name = c("muscle", "cycle"))
#' attr(asGeneSets(term2gene, descriptions = term2name), "descriptions")
#'
#' # GSEABase collections (loading GSEABase takes several seconds)
#' \donttest{
#' if (requireNamespace("GSEABase", quietly = TRUE)) {
#'   collection <- GSEABase::GeneSetCollection(list(
#'     GSEABase::GeneSet(c("MYH3", "TNNT2"), setName = "MUSCLE"),
#'     GSEABase::GeneSet(c("CCNB1", "CDK1"), setName = "CYCLE")))
#'   print(asGeneSets(collection))
#'   enrichment(myoblast, collection[1])
#' }
#' }
asGeneSets <- function(x, ...) UseMethod("asGeneSets")

#' @rdname asGeneSets
#' @export
asGeneSets.default <- function(x, ...) {
  abortQuillmore(sprintf(paste("'%s' must be a named list of character vectors, a data frame of",
                               "set and gene IDs, or a GSEABase 'GeneSetCollection', not %s"),
                         argName(substitute(x)), describeObject(x)), "type")
}

#' @rdname asGeneSets
#' @export
asGeneSets.list <- function(x, ...) {
  rejectDots(...)
  x
}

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

# The name of the caller's argument for messages: the variable passed, as in
# 'sets', or 'x' for an expression.
argName <- function(expr) if (is.symbol(expr)) as.character(expr) else "x"

# Arguments that no method of this form takes, named in the error; the
# closest is sought among the arguments of every method.
rejectDots <- function(...) {
  checkDots("asGeneSets", dotNames(...), known = c("x", "set", "gene", "descriptions", "ids"),
            only = "only for a data frame")
}

requireGseabase <- function(class) {
  if (!requireNamespace("GSEABase", quietly = TRUE))
    abortQuillmore(sprintf(paste("package 'GSEABase' is needed to read a '%s'; install it with",
                                 "BiocManager::install(\"GSEABase\")"), class), "package")
}

# The `sets` argument of the functions that score sets, converted by
# asGeneSets() and checked: a list with a unique, non-empty name per set.
# `set` is a formal after `...` in those functions so that it is matched
# exactly and never abbreviates `sets`; data frames get the gene IDs (`ids`)
# to find their gene column.
setsArgument <- function(sets, ids, set = NULL, ...) {
  sets <- if (is.data.frame(sets)) asGeneSets(sets, set = set, ..., ids = ids) else
    if (is.null(set)) asGeneSets(sets, ...) else asGeneSets(sets, set = set, ...)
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
