#' @name enrichmentTable
#' @rdname enrichmentTable
#' @param stats A named numeric vector: one statistic per gene, gene IDs as
#'   names, in any order; names must be unique and non-empty, values finite.
#'   Or many rankings: a numeric matrix of genes x rankings, a named list of
#'   named numeric vectors, or a long data frame of ranking, gene and
#'   statistic (see the section "Many rankings"). Or the result of a
#'   differential-expression tool (see the section "Tables and DE results").
#' @section Many rankings: `stats` may hold many rankings, each scored as
#'   its own GSEA (its own ranks, its own null drawn from its own genes, its
#'   own multilevel tails):
#'   - a numeric matrix of genes x rankings, gene IDs as row names and the
#'     rankings' names as column names; `NA` means the gene is absent from
#'     that ranking;
#'   - a named list of named numeric vectors, with different genes in each
#'     if need be, as marker lists give;
#'   - a long data frame of ranking, gene and statistic, such as a marker
#'     table (see the section "Tables and DE results").
#'
#'   In every form `NA` statistics are dropped. Rankings need unique
#'   non-empty names; a ranking without any statistic, or with fewer genes
#'   than `minSize`, is left out with a message naming it, and an error in
#'   one ranking names it. The sets are matched once per distinct gene
#'   universe. The result is one table of the same class, with a column
#'   `ranking` first; its rows of one ranking are those a call with that
#'   ranking alone gives (`setSize` counts the members given, as there).
#'   `plot()` draws a dot plot of the top sets across rankings
#'   ([plot.quillmore_rankings()]).
#'
#'   `BPPARAM` (or the registered back-end) hands the rankings to BiocParallel workers (see the vignette
#'   for a cluster recipe); each worker receives the sets once and only its
#'   own rankings, and runs them with `threads` threads each. Socket and
#'   fork workers (`SnowParam()`, `MulticoreParam()`) take one ranking at a
#'   time, the longest first, whichever worker is free.
#'
#' @section Seeds of many rankings: a call draws one number from R's
#'   generator (when `nperm > 0`) and derives each ranking's seed from it and
#'   the ranking's name by a fixed hash (32-bit FNV-1a of the draw's four
#'   bytes and the name's UTF-8 bytes, modulo \eqn{2^{31}}). Each ranking's
#'   engine runs take their seeds from that seed's own stream, not from R's
#'   generator, which is neither set nor moved beyond the one draw. So a
#'   ranking's rows do not depend on the backend, the number of workers,
#'   its position or the other rankings: `set.seed(s)` followed by
#'   `enrichmentTable()` of that ranking alone, named as it was (a list of
#'   one), gives its rows again, bit for bit. `attr(table, "seeds")` holds
#'   the seeds.
#'
#' @section Tables and DE results: a data frame `stats` is one ranking when
#'   it has no ranking column (its gene IDs a column or its row names), or a
#'   long table of many. Its columns are those given by `ranking`, `gene`
#'   (through `...`, where `sets` is not a data frame) and `statistic`, by
#'   name or number; else found by name, in any case (ranking: `ranking`,
#'   `contrast`, `cluster`, `comparison`, `group` or `coef`; gene: the gene
#'   ID names of [asGeneSets()], `feature`, `id` or `primerid`; statistic:
#'   `statistic`, `stat`, `t`, `score`, `logfc`, `log2foldchange`,
#'   `avg_log2fc`, `avg_logfc` or `summary.logfc`); else, in a table without
#'   gene row names, the first columns left that are not numbers, and the
#'   first numeric column left as the statistic. One message names every
#'   column found so, and the argument that chooses it.
#'
#'   The rankings of a long table come in the order of the levels of its
#'   ranking column when that is a factor (levels without rows left out),
#'   so `factor(cluster, levels = ...)` orders them and sorting the rows,
#'   e.g. with `dplyr::arrange()`, does not; a character column gives them
#'   in the order they first appear.
#'
#'   A column whose name (`p_val`, `padj`, `P.Value`, `FDR`, `auc`, `pct.1`,
#'   `AveExpr`, `B`, ...) or values (all in \[0, 1\]) show a p-value, an
#'   adjusted p-value or an unsigned score is never taken as the statistic;
#'   nor is a `statistic` beside an `auc` column (the U of a rank-sum test):
#'   found by convention it is passed over, given by `statistic` it is an
#'   error (class `quillmore_error_value`) naming the signed columns.
#'   Ranking by such a column orders genes by significance, not direction.
#'
#'   Read directly, each with a message saying which statistic it used:
#'   - a limma fit (`MArrayLM`, after `eBayes()`): the moderated t of each
#'     coefficient, the intercept left out; `coef` chooses coefficients by
#'     name or number, one for one ranking;
#'   - limma `topTable()`: its `t`;
#'   - DESeq2 `DESeqResults`: its `stat` (Wald or LRT), unless `statistic`
#'     names another column such as `log2FoldChange` (shrunken results have
#'     no `stat`);
#'   - edgeR `TopTags` (`topTags()`): its table, so `logFC`;
#'   - Seurat `FindAllMarkers()` (`cluster`, `gene`, `avg_log2FC`) and
#'     `FindMarkers()` tables, presto (`group`, `feature`, `logFC`) and scran
#'     (`summary.logFC`) marker tables, and Bioconductor `DataFrame`s;
#'   - a named list of such tables, one per ranking, as scran's
#'     `findMarkers()` gives (a Bioconductor `List` of `DataFrame`s): each
#'     table is read as one ranking, the columns used said once.
#'
#'   A ranking whose statistics all have one sign, as markers cut to one
#'   direction give (`only.pos = TRUE`), gets a warning: its random sets are
#'   drawn from those genes only, so an NES of the other sign means a weaker
#'   effect, not an opposite one.
#'
#' @param ranking,statistic For a data frame `stats`: the column of ranking
#'   names and the column of statistics, by name or number; `NULL` (default)
#'   finds them (see the section "Tables and DE results").
#' @param coef For a limma fit `stats`: the coefficients to rank by, by name
#'   or number; `NULL` (default) takes every coefficient but the intercept.
#' @param BPPARAM For many rankings: a BiocParallel back-end
#'   (`MulticoreParam()`, `SnowParam()`, `BatchtoolsParam()`, ...), or
#'   `NULL` (default): the back-end registered with BiocParallel,
#'   `BiocParallel::bpparam()`, when the session has loaded BiocParallel (as
#'   loading SummarizedExperiment does), as other Bioconductor packages do;
#'   otherwise, or when that back-end is serial or has one worker, the
#'   rankings run one after the other in this session. On Linux and macOS
#'   BiocParallel's own default is a `MulticoreParam()` of all but two
#'   cores; `BiocParallel::register(BiocParallel::SerialParam())` keeps the
#'   rankings in the session. Results do not depend on it: each ranking
#'   draws from its own seed's stream. A back-end that is not running is
#'   started and stopped by the call. On `SnowParam()` and
#'   `MulticoreParam()` an interrupt (Ctrl-C) or a time limit
#'   (`setTimeLimit(elapsed =)`) stops the call within about a second, as an
#'   interrupt or as the time limit's error, and ends the back-end's workers
#'   on this machine; a back-end you started yourself is stopped as well
#'   (start it again with `BiocParallel::bpstart()`), and its workers on other
#'   machines finish the ranking they hold and then quit. A worker that dies
#'   gives an error of class `quillmore_error_worker` naming the rankings it
#'   held; a back-end you started yourself cannot be stopped cleanly after
#'   that (BiocParallel says goodbye to every worker): start a new one. Other
#'   back-ends (`BatchtoolsParam()`, `DoparParam()`) stop only
#'   when their own waiting does.
#' @param padjust For many rankings, the rows over which Benjamini-Hochberg
#'   adjusts p-values: `"ranking"` (default), within each ranking, so that a
#'   ranking's FDR is that of its own analysis and does not change with the
#'   other rankings in the call; or `"all"`, over every row of the table,
#'   for one FDR over all rankings.
#' @examples
#'
#' # Many rankings: each time point of the myoblast course against the rest
#' # (four tables with multilevel p-values: a few seconds).
#' \donttest{
#' set.seed(1)
#' course <- enrichmentTable(myoblastTimes, sets, minSize = 15, maxSize = 500,
#'                           nperm = 2000)
#' course[course$set == "GO:0006260", c("ranking", "set", "nes", "padj")]
#' attr(course, "seeds")
#' }
NULL

# The many-rankings mode of enrichmentTable(): each ranking of the request
# through runPipeline(), in this session or on the workers of BPPARAM, joined
# into one long table.
manyRankingsTable <- function(request) {
  settings <- request$settings
  rankings <- request$rankings
  universes <- setsPerUniverse(request$sets, rankings)
  draw <- if (settings$sig$nperm > 0) drawRankingsSeed()
  seeds <- if (!is.null(draw)) rankingSeeds(draw, names(rankings))

  jobs <- lapply(seq_along(rankings), function(i) {
    list(id = names(rankings)[i], stats = rankings[[i]], universe = universes$of[i],
         seed = if (is.null(seeds)) NA_integer_ else seeds[[i]])
  })
  settings$setSize <- universes$setSize
  results <- runRankings(jobs, universes$sets, settings, rankingsBackend(request$BPPARAM))
  keepTimeline(results)
  replayConditions(results)
  raiseRankingErrors(results)
  table <- combineRankings(lapply(results, `[[`, "table"), names(rankings))
  if (request$padjust == "all" && "pval" %in% names(table))
    table$padj <- stats::p.adjust(table$pval, method = "BH")
  attr(table, "padjust") <- request$padjust
  if (settings$weight != 1) attr(table, "weight") <- settings$weight
  attr(table, "seed") <- draw
  attr(table, "seeds") <- seeds
  table
}

checkPadjust <- function(padjust) {
  if (identical(padjust, c("ranking", "all"))) return("ranking")
  if (!is.character(padjust) || length(padjust) != 1 || !padjust %in% c("ranking", "all"))
    abortQuillmore(sprintf("'padjust' must be \"ranking\" or \"all\", not %s",
                           showValue(padjust)), "value")
  padjust
}

# NULL: BiocParallel's registered back-end when the session has BiocParallel
# loaded (never loading it for this), else this session; a serial or
# one-worker back-end runs here too, with no workers to start.
rankingsBackend <- function(BPPARAM, loaded = isNamespaceLoaded("BiocParallel")) {
  if (!is.null(BPPARAM) || !loaded) return(BPPARAM)
  registered <- BiocParallel::bpparam()
  if (inherits(registered, "SerialParam") || BiocParallel::bpnworkers(registered) <= 1)
    return(NULL)
  registered
}

checkBpparam <- function(BPPARAM) {
  if (is.null(BPPARAM)) return(invisible())
  if (!requireNamespace("BiocParallel", quietly = TRUE))
    abortQuillmore(paste("package 'BiocParallel' is needed for 'BPPARAM'; install it with",
                         "BiocManager::install(\"BiocParallel\"), or leave 'BPPARAM' NULL"),
                   "package")
  if (!inherits(BPPARAM, "BiocParallelParam"))
    abortQuillmore(sprintf("'BPPARAM' must be NULL or a BiocParallel back-end such as BiocParallel::MulticoreParam(), not %s",
                           showValue(BPPARAM)), "type")
}

# The sets matched once per distinct gene universe (the genes of a ranking,
# whatever their order) and cut down to the members found there, which is
# all a ranking's table needs of them; `setSize` keeps the members given.
setsPerUniverse <- function(sets, rankings) {
  of <- integer(length(rankings))
  genes <- list()
  previous <- NULL
  for (i in seq_along(rankings)) {
    ids <- names(rankings[[i]])
    if (i > 1 && identical(ids, previous)) {
      of[i] <- of[i - 1]
    } else {
      sorted <- sort(ids, method = "radix")
      found <- Position(function(g) identical(g, sorted), genes)
      if (is.na(found)) {
        genes[[length(genes) + 1]] <- sorted
        found <- length(genes)
      }
      of[i] <- found
    }
    previous <- ids
  }
  if (length(sets) == 0)
    return(list(of = of, sets = rep(list(sets), length(genes)), setSize = NULL))
  reduced <- lapply(genes, function(universe) {
    matched <- matchSets(sets, universe, names(sets))
    members <- engineCall("qmSplitByCounts", universe[matched$ranks], matched$size)
    structure(stats::setNames(members, names(sets)),
              descriptions = attr(sets, "descriptions"), setSize = matched$setSize)
  })
  setSize <- attr(reduced[[1]], "setSize")
  reduced <- lapply(reduced, `attr<-`, "setSize", NULL)
  list(of = of, sets = reduced, setSize = stats::setNames(setSize, names(sets)))
}

# Replays the messages and warnings the rankings' tables gave, each text
# once with the rankings that gave it.
replayConditions <- function(results) {
  ids <- vapply(results, `[[`, "", "id")
  for (kind in c("messages", "warnings")) {
    texts <- lapply(results, `[[`, kind)
    for (text in unique(unlist(texts))) {
      from <- ids[vapply(texts, function(t) text %in% t, NA)]
      shown <- sprintf("in %s %s: %s", plural(length(from), "ranking"), listFew(from), text)
      if (kind == "messages") message(shown) else warning(shown, call. = FALSE)
    }
  }
}

# The first ranking's error raised again, naming every ranking that failed
# with the same message.
raiseRankingErrors <- function(results) {
  errors <- lapply(results, `[[`, "error")
  failed <- which(!vapply(errors, is.null, NA))
  if (length(failed) == 0) return(invisible())
  ids <- vapply(results, `[[`, "", "id")
  texts <- vapply(errors[failed], conditionMessage, "")
  same <- failed[texts == texts[1]]
  first <- errors[[failed[1]]]
  other <- setdiff(failed, same)
  if (length(other) > 0)
    first$message <- sprintf("%s (and %d other failed %s: %s)", conditionMessage(first),
                             length(other), plural(length(other), "ranking"), listFew(ids[other]))
  raiseForRankings(first, ids[same])
}
