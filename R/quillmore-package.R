#' quillmore: exact running enrichment scores for gene set enrichment analysis
#'
#' The compiled core computes the running enrichment score of one gene set
#' down a ranked gene list in a single pass per step, exactly in binary64.
#' Around it: [runningScore()] (the score itself), [enrichment()] (one set
#' against named statistics, with the enrichment score, its peak and the
#' leading edge, and an enrichment plot), [enrichmentTable()] (many sets at
#' once) and [readGmt()] (gene sets from GMT files). The bundled example
#' [myoblast] holds statistics from differentiating human myoblasts.
#'
#' @keywords internal
#' @useDynLib quillmore, getEs
"_PACKAGE"
