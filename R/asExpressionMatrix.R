#' Expression matrices from the forms users have them in
#'
#' Turns an expression data set into the numeric genes x samples matrix that
#' [rankingMetric()] and [labelEnrichmentTable()] work on; both call it on
#' their `expr` argument.
#'
#' - A numeric **matrix** is returned as a double matrix; its row names are
#'   the gene IDs.
#' - A **`SummarizedExperiment`** gives its assay `assay` (the first by
#'   default), with the object's row names.
#' - A Biobase **`ExpressionSet`** gives `Biobase::exprs()`.
#' - A **sparse matrix** of the Matrix package (a `dgCMatrix`, as
#'   single-cell data come, or any other `Matrix`), alone or as the assay of
#'   a `SummarizedExperiment`, is made dense: the metrics and scores need
#'   every value. One whose dense form would have more than \eqn{2^{31} - 1}
#'   cells (16 GiB of binary64) is refused with an error of class
#'   `quillmore_error_size` before anything is allocated: subset its genes
#'   or samples first.
#'
#' SummarizedExperiment, Biobase and Matrix (in `Suggests`) are needed only
#' for their objects. The checks (unique gene IDs, finite values) are made by
#' the functions that use the matrix.
#'
#' @param x An expression data set: a numeric matrix, a sparse or other
#'   `Matrix`, a `SummarizedExperiment` or an `ExpressionSet`.
#' @param assay For a `SummarizedExperiment`, the assay to use, by name or
#'   number.
#' @param ... Passed on to methods; an argument the method does not take is
#'   an error (class `quillmore_error_argument`).
#' @return A double matrix, genes x samples.
#' @export
#' @examples
#' dim(asExpressionMatrix(myoblastExpr))
#'
#' # A SummarizedExperiment gives its first assay, or the one named by
#' # `assay` (loading the package takes seconds).
#' \donttest{
#' if (requireNamespace("SummarizedExperiment", quietly = TRUE)) {
#'   se <- SummarizedExperiment::SummarizedExperiment(
#'     assays = list(logcounts = myoblastExpr))
#'   identical(asExpressionMatrix(se, assay = "logcounts"), myoblastExpr)
#' }
#' }
asExpressionMatrix <- function(x, ...) UseMethod("asExpressionMatrix")

#' @rdname asExpressionMatrix
#' @export
asExpressionMatrix.default <- function(x, ...) {
  checkDots("asExpressionMatrix", dotNames(...), known = c("x", "assay"), only = expressionOnly)
  if (!is.matrix(x) || !is.numeric(x))
    abortQuillmore(sprintf(paste("'expr' must be a numeric matrix of genes x samples, a",
                                 "sparse dgCMatrix, a SummarizedExperiment or an ExpressionSet,",
                                 "not %s"),
                           describeObject(x)), "type")
  if (!is.double(x)) storage.mode(x) <- "double"
  x
}

#' @rdname asExpressionMatrix
#' @export
asExpressionMatrix.SummarizedExperiment <- function(x, assay = 1, ...) {
  checkDots("asExpressionMatrix", dotNames(...), known = c("x", "assay"))
  needPackage("SummarizedExperiment", "a SummarizedExperiment")
  names <- SummarizedExperiment::assayNames(x)
  count <- length(SummarizedExperiment::assays(x))
  known <- if (is.character(assay)) length(assay) == 1 && assay %in% names else
    is.numeric(assay) && length(assay) == 1 && assay %in% seq_len(count)
  if (!known)
    abortQuillmore(sprintf("'assay' must name an assay of 'expr' (%s) or give its number in 1..%d, not %s",
                           if (length(names) > 0) listFew(names) else "it has no names",
                           count, showValue(assay)), "value")
  values <- SummarizedExperiment::assay(x, assay, withDimnames = TRUE)
  if (inherits(values, "Matrix")) return(denseMatrix(values, sprintf("assay %s of 'expr'",
                                                                     showValue(assay))))
  asExpressionMatrix.default(as.matrix(values))
}

#' @rdname asExpressionMatrix
#' @export
asExpressionMatrix.Matrix <- function(x, ...) {
  checkDots("asExpressionMatrix", dotNames(...), known = c("x", "assay"), only = expressionOnly)
  denseMatrix(x, "'expr'")
}

# A Matrix made dense, after checking that its cells fit an R matrix of
# ordinary size (at most 2^31 - 1): beyond, as.matrix() would allocate
# tens of GB, or fail deep inside Matrix, instead of saying what to do.
denseMatrix <- function(x, what) {
  dims <- dim(x)
  cells <- as.double(dims[1]) * dims[2]
  if (cells > 2^31 - 1)
    abortQuillmore(sprintf(paste("%s is a %s of %.0f genes x %.0f samples: as a dense matrix it",
                                 "would have %.4g cells (%.0f GB), more than 2^31 - 1; subset",
                                 "its genes or samples first"),
                           what, class(x)[1], dims[1], dims[2], cells, cells * 8 / 1e9), "size")
  needPackage("Matrix", "a sparse matrix")
  asExpressionMatrix.default(as.matrix(x))
}

#' @rdname asExpressionMatrix
#' @export
asExpressionMatrix.ExpressionSet <- function(x, ...) {
  checkDots("asExpressionMatrix", dotNames(...), known = c("x", "assay"), only = expressionOnly)
  needPackage("Biobase", "an ExpressionSet")
  asExpressionMatrix.default(Biobase::exprs(x))
}

# The arguments asExpressionMatrix() takes in `...` for `x`, which the
# functions that call it on their `expr` pass on from theirs.
expressionArgs <- function(x) if (inherits(x, "SummarizedExperiment")) "assay" else character()
expressionOnly <- "only for a SummarizedExperiment"

needPackage <- function(package, what) {
  if (!requireNamespace(package, quietly = TRUE))
    abortQuillmore(sprintf("package '%s' is needed for %s; install it from Bioconductor",
                           package, what), "package")
}
