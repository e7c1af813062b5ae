#' Dot plot of the top gene sets across rankings
#'
#' Draws a many-rankings table of [enrichmentTable()] as a grid of dots in
#' base graphics: the `top` sets with the best adjusted p-value in any
#' ranking as rows (best first; ties by the greatest |NES|), the rankings as
#' columns in the table's order. A dot's colour is the set's normalised
#' enrichment score in that ranking, on a diverging palette centred at 0
#' (red up, blue down); its size is \eqn{-\log_{10}} padj, and a black ring
#' marks padj at most `alpha`. A set not scored in a ranking has no dot
#' there. Without significance columns (`nperm = 0`) the colour is the
#' enrichment score and every dot has one size. Legends for both are drawn
#' on the right.
#'
#' The plot sets `mar` and puts it back on exit, even when drawing fails.
#'
#' @param x A many-rankings table from [enrichmentTable()], or rows of one.
#' @param top Number of sets to show.
#' @param main Title, or `NULL` for none.
#' @param alpha Adjusted p-values at most this are ringed.
#' @param labelWidth Largest share of the width given to the set names;
#'   longer names are cut with an ellipsis.
#' @param ... Further graphical parameters for the labels
#'   ([graphics::text()]), such as `cex`; any other name is an error (class
#'   `quillmore_error_argument`) naming the closest known argument.
#' @param set,sets,ranking Instead of the dot plot: the enrichment plot of
#'   one set, or several overlaid, in one ranking, as
#'   [plot.quillmore_table()] draws them; `ranking` names the ranking and may
#'   be left out when the table holds one.
#' @return `x`, invisibly.
#' @export
#' @examples
#' \donttest{
#' # four rankings with multilevel p-values: about 6 s
#' sets <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
#' set.seed(1)
#' course <- enrichmentTable(myoblastTimes, sets, minSize = 15, nperm = 2000)
#' plot(course, top = 12)
#' }
plot.quillmore_rankings <- function(x, top = 30, main = "Top gene sets across rankings",
                                    alpha = 0.05, labelWidth = 0.4, ..., set = NULL,
                                    sets = NULL, ranking = NULL) {
  checkGraphicalDots(dotNames(...), names(formals(plot.quillmore_rankings)))
  chosen <- chosenSets(set, sets)
  if (!is.null(chosen)) {
    plotTableSets(rankingRows(x, chosenRanking(x, ranking)), chosen, main, missing(main), ...)
    return(invisible(x))
  }
  if (!is.numeric(top) || length(top) != 1 || is.na(top) || top < 1)
    abortQuillmore(sprintf("'top' must be a positive whole number, not %s", describeObject(top)),
                   "value")
  grid <- rankingsGrid(x, top)
  textArgs <- utils::modifyList(list(cex = 0.75), list(...))
  labels <- describedIds(grid$sets, attr(x, "descriptions"))
  widthIn <- graphics::par("pin")[1] + sum(graphics::par("mai")[c(2, 4)])
  cexIn <- textArgs$cex * graphics::par("cin")[2]
  left <- min(labelWidth * widthIn, max(0.3, graphics::strwidth(labels, "inches", textArgs$cex)))
  bottom <- max(0.3, graphics::strwidth(grid$rankings, "inches", textArgs$cex)) + 0.15
  # Margins in inches, set as lines: par(mai) would not put `mar` back to the bit.
  lineIn <- graphics::par("csi") * graphics::par("mex")
  op <- graphics::par(mar = c(bottom, left + 0.2, if (is.null(main)) 0.2 else 0.6, 1.5) / lineIn)
  on.exit(graphics::par(op), add = TRUE)
  graphics::plot.new()
  nr <- length(grid$rankings)
  ns <- length(grid$sets)
  graphics::plot.window(xlim = c(0.5, max(nr, 1) + 0.5), ylim = c(max(ns, 1) + 0.5, 0.5),
                        xaxs = "i", yaxs = "i")
  if (!is.null(main)) graphics::title(main = main)
  label <- function(...) do.call(graphics::text, c(list(...), xpd = TRUE, textArgs))
  graphics::abline(h = seq_len(ns), v = seq_len(nr), col = "grey92")
  graphics::box(col = "grey70")
  if (ns > 0) label(0.5 - strInUser(0.08), seq_len(ns), fitLabels(labels, strInUser(left),
    function(s) graphics::strwidth(s, cex = textArgs$cex)), adj = c(1, 0.5))
  if (nr > 0) label(seq_len(nr), max(ns, 1) + 0.5 + strInUser(0.08, "y"), grid$rankings,
                    srt = 90, adj = c(1, 0.5))
  # The largest dot fills nine tenths of a cell.
  cellIn <- min(graphics::par("pin") / c(max(nr, 1), max(ns, 1)))
  maxCex <- min(3, 0.9 * cellIn / (0.75 * graphics::par("cin")[2]))
  dots <- dotSizes(grid$size, maxCex)
  colours <- divergingColours(grid$score, grid$limit)
  at <- which(grid$scored, arr.ind = TRUE)
  ring <- !is.na(grid$padj[at]) & grid$padj[at] <= alpha
  graphics::points(at[, 2], at[, 1], pch = 21, cex = dots$cex[at], bg = colours[at],
                   col = ifelse(ring, "black", "grey60"), lwd = ifelse(ring, 1.2, 0.5))
  drawRankingsLegends(grid, dots, maxCex, alpha, textArgs$cex)
  invisible(x)
}

# The grid of the plot: the top sets (rows) by rankings (columns), with the
# score, padj and -log10 padj of every cell, NA where a set was not scored.
rankingsGrid <- function(x, top) {
  if (!is.data.frame(x) || !all(c("ranking", "set", "es") %in% names(x)))
    abortQuillmore("'x' must be a many-rankings table of enrichmentTable(), or rows of one",
                   "value")
  scoreColumn <- if ("nes" %in% names(x)) "nes" else "es"
  score <- x[[scoreColumn]]
  padj <- if ("padj" %in% names(x)) x$padj else rep(NA_real_, nrow(x))
  rankings <- unique(as.character(x$ranking))
  best <- tapply(padj, x$set, function(p) if (all(is.na(p))) Inf else min(p, na.rm = TRUE))
  strength <- tapply(abs(score), x$set, function(s) if (all(is.na(s))) 0 else max(s, na.rm = TRUE))
  ids <- names(best)
  chosen <- utils::head(ids[order(best, -strength[ids], method = "radix")], top)
  cell <- function(values) {
    m <- matrix(NA_real_, length(chosen), length(rankings))
    rows <- match(x$set, chosen)
    keep <- !is.na(rows)
    m[cbind(rows[keep], match(x$ranking[keep], rankings))] <- values[keep]
    m
  }
  scores <- cell(score)
  padjs <- cell(padj)
  scored <- !is.na(cell(rep(1, nrow(x))))
  limit <- max(c(abs(scores), 0), na.rm = TRUE)
  list(sets = chosen, rankings = rankings, score = scores, padj = padjs, scored = scored,
       size = if ("padj" %in% names(x)) -log10(pmax(padjs, 1e-300)) else NULL,
       scoreName = toupper(scoreColumn), limit = if (limit > 0) limit else 1)
}

# A length in inches as user units along an axis of the current plot.
strInUser <- function(inches, axis = "x") {
  if (axis == "x") diff(graphics::grconvertX(c(0, inches), "inches", "user"))
  else -diff(graphics::grconvertY(c(0, inches), "inches", "user"))
}

# Dot sizes (cex) for -log10 padj: area in proportion to it, up to `cap`,
# the largest shown (at least 2, i.e. padj 0.01); one size without padj.
dotSizes <- function(size, maxCex) {
  if (is.null(size)) return(list(cex = maxCex * 0.6, cap = NA))
  cap <- max(2, ceiling(max(c(size, 0), na.rm = TRUE)))
  minCex <- 0.15 * maxCex
  scale <- function(s) minCex + (maxCex - minCex) * sqrt(pmin(s, cap) / cap)
  cex <- scale(size)
  cex[is.na(cex)] <- minCex
  list(cex = cex, cap = cap, scale = scale)
}

# Blue (negative) through white (0) to red (positive), symmetric about 0;
# grey where the score is NA.
rankingsPalette <- function(n = 101) grDevices::hcl.colors(n, "Blue-Red 3")

divergingColours <- function(score, limit) {
  palette <- rankingsPalette()
  index <- round((pmax(pmin(score, limit), -limit) + limit) / (2 * limit) * 100) + 1
  colours <- palette[index]
  colours[is.na(score)] <- "grey80"
  array(colours, dim(score))
}

# The colour bar of the score and the sizes of -log10 padj, right of the grid.
drawRankingsLegends <- function(grid, dots, maxCex, alpha, cex) {
  usr <- graphics::par("usr")
  x0 <- usr[2] + strInUser(0.25)
  barWidth <- strInUser(0.18)
  barTop <- usr[4] + strInUser(0.35, "y")
  barHeight <- min(strInUser(1.6, "y"), (usr[3] - usr[4]) * 0.45)
  steps <- seq(0, 1, length.out = 51)
  palette <- rankingsPalette(50)
  graphics::rect(x0, barTop + barHeight * steps[-1], x0 + barWidth,
                 barTop + barHeight * steps[-51], col = rev(palette), border = NA, xpd = TRUE)
  graphics::rect(x0, barTop, x0 + barWidth, barTop + barHeight, border = "grey40", xpd = TRUE)
  ticks <- c(grid$limit, 0, -grid$limit)
  graphics::text(x0 + barWidth * 1.3, barTop + barHeight * c(0, 0.5, 1),
                 formatC(ticks, format = "f", digits = 1), adj = c(0, 0.5), cex = cex, xpd = TRUE)
  graphics::text(x0, barTop - strInUser(0.12, "y"), grid$scoreName, adj = c(0, 0), cex = cex,
                 font = 2, xpd = TRUE)
  if (is.null(grid$size)) return(invisible())
  shown <- unique(pmin(c(1, 2, 5, 10, 20, 50), dots$cap))
  shown <- shown[shown <= dots$cap]
  y0 <- barTop + barHeight + strInUser(0.5, "y")
  step <- strInUser(max(0.22, 0.9 * maxCex * 0.75 * graphics::par("cin")[2]), "y")
  y <- y0 + step * (seq_along(shown) - 0.5)
  graphics::text(x0, y0 - strInUser(0.05, "y"), "-log10 padj", adj = c(0, 0), cex = cex,
                 font = 2, xpd = TRUE)
  graphics::points(rep(x0 + barWidth / 2, length(shown)), y, pch = 21, cex = dots$scale(shown),
                   bg = "grey70", col = "grey40", xpd = TRUE)
  graphics::text(x0 + barWidth * 2, y, ifelse(shown >= dots$cap, paste0(">= ", shown), shown),
                 adj = c(0, 0.5), cex = cex, xpd = TRUE)
  graphics::text(x0, max(y) + step * 0.8, sprintf("ring: padj <= %s", format(alpha)),
                 adj = c(0, 0.5), cex = cex, xpd = TRUE)
}
