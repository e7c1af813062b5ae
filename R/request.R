# One request, one pipeline. Every entry (enrichmentTable() with one ranking
# or many here, labelEnrichmentTable() in labelTable.R, enrichment() in
# enrichment.R) first builds a request: each argument checked once, `stats`
# as a list of rankings (a vector is a list of one), the sets converted once
# by requestSets(), and the settings that runPipeline() needs. runPipeline()
# takes one ranking through the stages; the local loop, the BiocParallel
# workers and the label mode call it, so a ranking's table is the same bits
# whichever path it takes.

# The request of enrichmentTable(), whose arguments it takes.
tableRequest <- function(stats, sets, minSize, maxSize, nperm, tail, threads, eps, weight,
                         BPPARAM, padjust, set, ranking, statistic, coef, ...) {
  # `...` and `set` (a formal after `...`, so that it is matched exactly and
  # never abbreviates `sets`) are asGeneSets()'s, for a data frame only;
  # `gene` names the gene column of a data frame `stats` where `sets` is not one.
  frame <- is.data.frame(sets)
  statsFrame <- is.data.frame(stats) || inherits(stats, c("TopTags", "DataFrame")) ||
    isListOfTables(stats)
  checkSetDots("enrichmentTable", sets, set, dotNames(...), names(formals(enrichmentTable)),
               takes = if (!frame && statsFrame) "gene")
  padjust <- checkPadjust(padjust)
  checkBpparam(BPPARAM)
  statsGene <- if (!frame && statsFrame) list(...)[["gene"]]
  stats <- statsFromObject(dropArray(stats), ranking, statsGene, statistic, coef)
  many <- isManyRankings(stats)
  rankings <- if (many) rankingsFrom(stats) else list(checkStats(stats))
  settings <- pipelineSettings(minSize, maxSize, checkSignificanceArgs(nperm, tail, threads, eps),
                               weight)
  # A single vector is scored whatever its length; of many rankings, those
  # too small to score are left out, with a message.
  if (many) rankings <- keepRankings(rankings, settings$minSize)
  ids <- if (many) unique(unlist(lapply(rankings, names), use.names = FALSE)) else
    names(rankings[[1]])
  sets <- if (frame) requestSets(sets, ids, set, ...) else requestSets(sets, ids)
  list(rankings = rankings, many = many, sets = sets, settings = settings, padjust = padjust,
       BPPARAM = BPPARAM)
}

# What runPipeline() needs besides the ranking and the sets, checked: the
# range of set sizes kept, the significance settings (checkSignificanceArgs())
# and the weight exponent. It is all a worker receives of the request.
pipelineSettings <- function(minSize, maxSize, sig, weight) {
  checkSizeRange(minSize, maxSize)
  list(minSize = minSize, maxSize = maxSize, sig = sig, weight = checkWeight(weight))
}

# The arguments after `...` of an entry that takes sets (`fun`, whose own
# arguments are `known`): `set`, and asGeneSets()'s `gene` and
# `descriptions` in `dots`, are for a data frame `sets` only; `takes` are
# others the entry passes on. Any other name is an error (checkDots()).
checkSetDots <- function(fun, sets, set, dots, known, takes = character()) {
  frame <- is.data.frame(sets)
  checkDots(fun, c(dots, if (!frame && !is.null(set)) "set"),
            takes = c(if (frame) c("gene", "descriptions"), takes),
            known = c(known, "gene", "descriptions"), only = "only for a data frame 'sets'")
}

# The sets of every entry, converted once and by one rule: a data frame by
# asGeneSets() with the IDs of the request's rankings (`ids`) to find its gene
# column, other forms by asGeneSets(); then checked to be a list with a
# unique, non-empty name per set.
requestSets <- function(sets, ids, set = NULL, ...) {
  checkSetList(convertSets(sets, ids, set, ...))
}

# `arg` is the caller's argument, which asGeneSets()'s messages name: it
# takes the name from the expression it is given, so the sets are bound to
# that name first.
convertSets <- function(sets, ids, set = NULL, ..., arg = "sets") {
  holder <- new.env(parent = environment())
  assign(arg, sets, envir = holder)
  x <- as.name(arg)
  setColumn <- set  # `set` itself may be the name the sets are bound to
  call <- if (is.data.frame(sets)) bquote(asGeneSets(.(x), set = setColumn, ..., ids = ids)) else
    if (is.null(set)) bquote(asGeneSets(.(x), ...)) else
      bquote(asGeneSets(.(x), set = setColumn, ...))
  eval(call, holder)
}

# One ranking through the stages: rank and weigh, match the sets, keep them
# by size, score, then (for a gene-set null) the permutation null, the
# multilevel estimates and NES and p, and the table. `setSize`, where given,
# holds the members given per set, for sets already cut down to a ranking's
# universe (setsPerUniverse()).
runPipeline <- function(stats, sets, settings, setSize = NULL) {
  sig <- settings$sig
  ranked <- rankStats(stats)
  weighted <- hitWeights(ranked, settings$weight)
  ids <- names(ranked)
  setIds <- names(sets)
  matched <- matchSets(sets, ids, setIds)
  sorted <- matched$ranks
  size <- matched$size
  start <- cumsum(size) - size
  if (length(sets) > 0 && all(size == 0))
    abortNoMatch(sprintf("none of the %d %s has a member among names(stats)", length(sets),
                         plural(length(sets), "set")),
                 unlist(lapply(sets, as.character)), ids)

  kept <- keptBySize(size, settings$minSize, settings$maxSize, "in the list")
  table <- scoreTable(weighted, sorted, start[kept], size[kept], matched$setSize[kept],
                      setIds[kept], sig$tail)
  undefined <- is.na(table$es)
  if (any(undefined))
    warning(sprintf("%d %s only members with statistic 0: %s undefined (NaN): %s",
                    sum(undefined), if (sum(undefined) == 1) "set has" else "sets have",
                    if (sum(undefined) == 1) "its score is" else "their scores are",
                    listFew(table$set[undefined])), call. = FALSE)
  if (sig$null == "sets") table <- addSignificance(table, weighted, sig)
  memberRanks <- engineCall("qmSplitByCounts",
                            sorted[sequence(size[kept], from = start[kept] + 1L)], size[kept])
  names(memberRanks) <- table$set
  descriptions <- attr(sets, "descriptions")
  if (!is.character(descriptions)) descriptions <- NULL
  table <- asEnrichmentTable(table, length(ranked), memberRanks, descriptions, ranked)
  if (settings$weight != 1) attr(table, "weight") <- settings$weight
  if (!is.null(setSize)) table$setSize <- unname(setSize[table$set])
  table
}
