# Enrichment plots drawn from a table: the running score of a set is
# recomputed from the ranked statistics and the member ranks the table
# keeps, and everything else (ES, peak, leading edge, NES, p) is read from
# its row, so no set is scored or tested again.

# The most sets one overlaid plot draws: beyond that the curves and the
# barcode rows can no longer be told apart.
maxOverlaidSets <- 12L

# The sets asked for by `set` or `sets` of plot(), NULL for neither.
chosenSets <- function(set, sets) {
  if (!is.null(set) && !is.null(sets))
    abortQuillmore("give 'set' (one set) or 'sets' (several), not both", "value")
  arg <- if (is.null(set)) "sets" else "set"
  ids <- if (is.null(set)) sets else set
  if (is.null(ids)) return(NULL)
  if (is.factor(ids)) ids <- as.character(ids)
  if (!is.character(ids) || length(ids) == 0 || anyNA(ids))
    abortQuillmore(sprintf("'%s' must be a character vector of set IDs of the table, not %s",
                           arg, describeObject(ids)), "type")
  if (arg == "set" && length(ids) != 1)
    abortQuillmore(sprintf("'set' must be one set ID, not %d; use 'sets' for several",
                           length(ids)), "value")
  if (length(ids) > maxOverlaidSets)
    abortQuillmore(sprintf("'sets' names %d sets; one plot overlays at most %d", length(ids),
                           maxOverlaidSets), "value")
  list(ids = unique(ids), arg = arg)
}

# Set IDs that must be rows of the table `x`, named in errors as `arg`.
checkTableIds <- function(x, ids, arg) {
  absent <- setdiff(ids, as.character(x$set))
  if (length(absent) > 0)
    abortQuillmore(sprintf("'%s' names %d %s not in the table: %s", arg, length(absent),
                           plural(length(absent), "set"), listFew(absent)), "value")
  invisible(ids)
}

# The weight exponent a table was computed with.
tableWeight <- function(x) {
  weight <- attr(x, "weight")
  if (is.null(weight)) 1 else weight
}

# The enrichment of set `id` as enrichment() returns it, rebuilt from the
# table: the same running score, ES, peak and leading edge to the bit.
tableEnrichment <- function(x, id) {
  stats <- attr(x, "stats")
  if (is.null(stats) || is.null(attr(x, "memberRanks")))
    abortQuillmore(paste("'x' has not kept the ranked statistics its enrichment plots are drawn",
                         "from; plot a table enrichmentTable() returned, or rows of it"), "value")
  checkShownRanks(x[as.character(x$set) == id, , drop = FALSE], attr(x, "memberRanks"),
                  length(stats))
  row <- match(id, as.character(x$set))
  ranks <- attr(x, "memberRanks")[[id]]
  weight <- tableWeight(x)
  score <- runningScore(stats, ranks, weight = weight)
  names(score) <- names(stats)
  result <- list(score = score, es = x$es[row], peak = x$peak[row],
                 leadingEdge = as.character(x$leadingEdge[[row]]), ranks = ranks,
                 size = length(ranks), setSize = x$setSize[row], n = length(stats),
                 stats = stats, ties = tieShare(stats), name = id,
                 description = unname(attr(x, "descriptions")[id]),
                 classes = attr(x, "classes"))
  if (!is.null(x$pval)) result[c("nes", "pval")] <- list(x$nes[row], x$pval[row])
  if (weight != 1) result$weight <- weight
  structure(result, class = "quillmore_enrichment")
}

# plot(table, set = ) or plot(table, sets = ): one set's enrichment plot, or
# several overlaid.
plotTableSets <- function(x, chosen, main, defaultMain, ...) {
  checkTableIds(x, chosen$ids, chosen$arg)
  results <- lapply(chosen$ids, function(id) tableEnrichment(x, id))
  if (length(results) == 1) {
    if (defaultMain) plot(results[[1]], ...) else plot(results[[1]], main = main, ...)
  } else {
    oneDeviceWarning(drawOverlaid(results, if (defaultMain) NULL else main, ...))
  }
  invisible()
}

# Several sets of one ranking in one plot: the running scores overlaid, one
# barcode row per set in its colour, the ranked statistic below.
drawOverlaid <- function(results, main, ...) {
  op <- graphics::par(c("mfrow", "mar", "oma", "las", "mgp", "mex", "cex", "new"))
  on.exit(restorePar(op), add = TRUE)
  k <- length(results)
  graphics::layout(matrix(seq_len(3), ncol = 1), heights = c(3, 0.3 + 0.22 * k, 1.4))
  first <- results[[1]]
  xlim <- c(1, max(first$n, 2))
  colours <- grDevices::hcl.colors(k, "Dark 3")
  graphics::par(mar = c(0.5, 4.5, if (is.null(main)) 1 else 3, 1), oma = c(3.5, 0, 0, 0),
                las = 1, mgp = c(3, 0.7, 0))
  ylim <- range(c(0, unlist(lapply(results, `[[`, "score"))), na.rm = TRUE, finite = TRUE)
  args <- list(x = xlim, y = ylim, type = "n", xlim = xlim, ylim = ylim, xaxt = "n",
               xaxs = "i", xlab = "", ylab = "Running enrichment score", main = main)
  do.call(graphics::plot, utils::modifyList(args, list(...)))
  graphics::abline(h = 0, col = "grey50")
  for (i in seq_len(k)) {
    r <- results[[i]]
    graphics::lines(seq_len(r$n), r$score, col = colours[i], lwd = 1.6)
    if (!is.na(r$es)) graphics::points(r$peak, r$es, pch = 19, col = colours[i])
  }
  score <- vapply(results, function(r) if (is.null(r$nes)) r$es else r$nes, 0)
  labels <- describedIds(vapply(results, `[[`, "", "name"),
                         unlist(lapply(results, function(r) {
                           d <- r$description
                           stats::setNames(if (is.null(d)) NA_character_ else d, r$name)
                         })))
  labels <- fitLabels(labels, 0.45 * diff(graphics::par("usr")[c(1, 2)]),
                      function(s) graphics::strwidth(s, cex = 0.75))
  graphics::legend("topright", bty = "n", cex = 0.75, col = colours, lwd = 2,
                   legend = sprintf("%s  %s %.2f", labels,
                                    if (is.null(first$nes)) "ES" else "NES", score))

  graphics::par(mar = c(0.5, 4.5, 0, 1))
  graphics::plot.new()
  graphics::plot.window(xlim = xlim, ylim = c(k, 0), xaxs = "i", yaxs = "i")
  for (i in seq_len(k)) {
    ranks <- results[[i]]$ranks
    graphics::segments(ranks, i - 0.9, ranks, i - 0.1, col = colours[i])
  }
  graphics::box(col = "grey70")
  drawStatPanel(first$stats, xlim, enrichmentEnds(first))
  invisible()
}

# The rows of one ranking of a many-rankings table, as the one-ranking table
# that ranking's run gave (less the rows not taken).
rankingRows <- function(x, ranking) {
  plain <- x
  class(plain) <- "data.frame"
  rows <- plain[plain$ranking == ranking, setdiff(names(plain), "ranking"), drop = FALSE]
  table <- asEnrichmentTable(rows, attr(x, "n")[[ranking]],
                             attr(x, "memberRanks")[[ranking]][as.character(rows$set)],
                             attr(x, "descriptions"), attr(x, "stats")[[ranking]])
  for (a in c("tail", "nperm")) attr(table, a) <- attr(x, a)
  table
}

# The ranking whose sets plot(x, set = ) draws: `ranking`, which may be
# left out when `x` holds only one.
chosenRanking <- function(x, ranking) {
  held <- unique(as.character(x$ranking))
  if (is.null(ranking)) {
    if (length(held) == 1) return(held)
    abortQuillmore(sprintf("'ranking' must name the ranking to plot: the table holds %d (%s)",
                           length(held), listFew(held)), "value")
  }
  if (!is.character(ranking) || length(ranking) != 1 || is.na(ranking))
    abortQuillmore(sprintf("'ranking' must be a single string, not %s", showValue(ranking)),
                   "type")
  if (!ranking %in% held)
    abortQuillmore(sprintf("'ranking' is '%s', which is not in the table (%s)", ranking,
                           listFew(held)), "value")
  ranking
}
