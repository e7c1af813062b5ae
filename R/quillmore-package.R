#' quillmore: bit-reproducible running enrichment scores for gene set enrichment analysis
#'
#' The compiled core computes the running enrichment score of one gene set
#' down a ranked gene list in a single pass per step, bit-reproducibly in
#' binary64 (section "Accuracy" of [enrichment()] gives the error bound).
#' Around it: [runningScore()] (the score itself), [enrichment()] (one set
#' against named statistics, with the enrichment score, its peak and the
#' leading edge, and an enrichment plot), [enrichmentTable()] (many sets at
#' once), [readGmt()] (gene sets from GMT files) and [asGeneSets()] (gene
#' sets from data frames and GSEABase objects). The bundled example
#' [myoblast] holds statistics from differentiating human myoblasts.
#'
#' @section Vectorised code: the permutation null and the multilevel chain
#'   run their inner passes with the widest instruction set the processor
#'   has (AVX-512, AVX2 or SSE2 on x86-64, SSE2 only on Windows; NEON on
#'   ARM), chosen when the package loads; every set gives the same results
#'   to the bit. The environment variable `QUILLMORE_SIMD` (`plain`, `sse2`,
#'   `avx2`, `avx512` or `neon`), set before the package loads, forces one;
#'   a value that names none available gives a warning, and the widest is
#'   used.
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
