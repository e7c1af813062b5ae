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

# The name of the caller's argument for messages: the variable passed, as in
# 'sets', or 'x' for an expression.
argName <- function(expr) if (is.symbol(expr)) as.character(expr) else "x"

# Arguments that no method of this form takes, named in the error; the
# closest is sought among the arguments of every method.
rejectDots <- function(...) {
  checkDots("asGeneSets", dotNames(...), known = c("x", "set", "gene", "descriptions", "ids"),
            only = "only for a data frame")
}
