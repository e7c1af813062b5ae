#' quillmore: exact running enrichment scores for gene set enrichment analysis
#'
#' The compiled core computes the running enrichment score of one gene set
#' down a ranked gene list in a single pass per step, exactly in binary64.
#' Around it: [runningScore()] (the score itself), [enrichment()] (one set
#' against named statistics, with the enrichment score, its peak and the
#' leading edge, and an enrichment plot), [enrichmentTable()] (many sets at
#' once), [readGmt()] (gene sets from GMT files) and [asGeneSets()] (gene
#' sets from data frames and GSEABase objects). The bundled example
#' [myoblast] holds statistics from differentiating human myoblasts.
#'
#' @section Errors: every error the package raises has class
#'   `quillmore_error` and one naming its kind: `quillmore_error_type`,
#'   `_value`, `_names`, `_size`, `_overflow`, `_empty_set`, `_file`,
#'   `_encoding`, `_format`, `_package` or `_worker` (a BiocParallel worker
#'   failed), after `quillmore_error`, so that
#'   callers can catch them without matching the message:
#'   `tryCatch(enrichment(stats, set), quillmore_error = function(e) NULL)`.
#'
#' @keywords internal
#' @useDynLib quillmore, getEs
"_PACKAGE"
