#' Plot of the top gene sets
#'
#' Draws the strongest sets of an [enrichmentTable()] result as a table, in
#' base graphics: up to `top` sets with positive scores and `top` with
#' negative ones, each as a row with its name, a barcode of its members'
#' ranks over the whole ranked list (red for sets going up, blue for sets
#' going down; the name is followed by the set's description when the sets
#' came with one, as from [readGmt()]), its normalised enrichment score and its adjusted p-value.
#' Sets are chosen by `padj`, then by |NES|; without significance columns
#' (`nperm = 0`) by |ES|, showing ES.
#'
#' The plot sets `mar` and puts it back on exit, even when drawing fails.
#'
#' @param x A table from [enrichmentTable()], or rows of one.
#' @param top Number of sets to show for each direction.
#' @param main Title.
#' @param labelWidth Share of the width given to the set names; longer names
#'   are cut with an ellipsis.
#' @param ... Further graphical parameters for [graphics::text()].
#' @return `x`, invisibly.
#' @export
#' @examples
#' sets <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
#' table <- enrichmentTable(myoblast, sets, minSize = 15)
#' plot(table, top = 5)
plot.quillmore_table <- function(x, top = 10, main = "Top gene sets", labelWidth = 0.34,
                                 ...) {
  n <- attr(x, "n")
  memberRanks <- attr(x, "memberRanks")
  if (is.null(n) || is.null(memberRanks))
    abortQuillmore("'x' has lost the ranks of its sets; plot the table enrichmentTable() returned, or rows of it taken with [",
                   "value")
  if (!is.numeric(top) || length(top) != 1 || is.na(top) || top < 1)
    abortQuillmore(sprintf("'top' must be a positive whole number, not %s", describeObject(top)),
                   "value")
  shown <- topSets(x, top)
  score <- if ("nes" %in% names(x)) "nes" else "es"
  op <- graphics::par(mar = c(0.5, 0.5, if (is.null(main)) 0.5 else 2.5, 0.5))
  on.exit(graphics::par(op), add = TRUE)
  graphics::plot.new()
  rows <- nrow(shown)
  graphics::plot.window(xlim = c(0, 1), ylim = c(rows + 0.5, -0.5), xaxs = "i", yaxs = "i")
  if (!is.null(main)) graphics::title(main = main)

  # Columns: name | barcode | score | padj.
  barFrom <- labelWidth + 0.01
  barTo <- 0.8
  scoreAt <- 0.89
  padjAt <- 0.995
  textArgs <- utils::modifyList(list(cex = 0.8), list(...))
  label <- function(x, y, labels, adj) {
    do.call(graphics::text, c(list(x = x, y = y, labels = labels, adj = adj, xpd = TRUE),
                              textArgs))
  }
  label(0.005, 0, "set", c(0, 0.5))
  label((barFrom + barTo) / 2, 0, sprintf("ranks in the list of %d", n), c(0.5, 0.5))
  label(scoreAt, 0, toupper(score), c(1, 0.5))
  if ("padj" %in% names(x)) label(padjAt, 0, "padj", c(1, 0.5))
  graphics::segments(0, 0.5, 1, 0.5, col = "grey40")
  if (rows == 0) return(invisible(x))

  y <- seq_len(rows)
  up <- shown$es >= 0
  graphics::rect(barFrom, y - 0.4, barTo, y + 0.4, col = "grey96", border = "grey80")
  colour <- ifelse(up, "#c0392b", "#1b6ca8")
  for (i in y) {
    ranks <- memberRanks[[shown$set[i]]]
    at <- barFrom + (barTo - barFrom) * (ranks - 0.5) / n
    graphics::segments(at, i - 0.35, at, i + 0.35, col = colour[i], lwd = 0.6)
  }
  descriptions <- attr(x, "descriptions")
  names <- shown$set
  if (!is.null(descriptions)) {
    described <- descriptions[names]
    names <- ifelse(is.na(described) | described == "", names, paste(names, described))
  }
  names <- fitLabels(names, labelWidth - 0.01, textArgs$cex)
  label(0.005, y, names, c(0, 0.5))
  label(scoreAt, y, formatC(shown[[score]], format = "f", digits = 2), c(1, 0.5))
  if ("padj" %in% names(x))
    label(padjAt, y, formatC(shown$padj, format = "g", digits = 2), c(1, 0.5))
  split <- sum(up)
  if (split > 0 && split < rows) graphics::segments(0, split + 0.5, 1, split + 0.5, col = "grey60")
  invisible(x)
}

# The rows to show: the strongest sets going up, then those going down. The
# direction is the sign of ES, which every scored set has (NES can be NA).
topSets <- function(x, top) {
  score <- if ("nes" %in% names(x)) x$nes else x$es
  strength <- if ("padj" %in% names(x)) order(x$padj, -abs(score)) else order(-abs(score))
  strength <- strength[!is.na(x$es[strength])]
  up <- utils::head(strength[x$es[strength] >= 0], top)
  down <- utils::head(strength[x$es[strength] < 0], top)
  as.data.frame(x)[c(up, rev(down)), , drop = FALSE]
}

# Labels cut to fit `width` user units at text size `cex`.
fitLabels <- function(labels, width, cex) {
  vapply(labels, function(s) {
    if (graphics::strwidth(s, cex = cex) <= width) return(s)
    while (nchar(s) > 1 && graphics::strwidth(paste0(s, "..."), cex = cex) > width)
      s <- substr(s, 1, nchar(s) - 1)
    paste0(s, "...")
  }, "", USE.NAMES = FALSE)
}

# The table keeps the list length and every set's ranks, which its plot
# draws, through row subsetting.
asEnrichmentTable <- function(table, n, memberRanks, descriptions = NULL) {
  structure(table, class = c("quillmore_table", "data.frame"), n = n,
            memberRanks = memberRanks, descriptions = descriptions)
}

#' @export
`[.quillmore_table` <- function(x, ...) {
  result <- NextMethod()
  if (is.data.frame(result) && "set" %in% names(result)) {
    attr(result, "n") <- attr(x, "n")
    attr(result, "memberRanks") <- attr(x, "memberRanks")[result$set]
    for (a in c("descriptions", "tail", "nperm")) attr(result, a) <- attr(x, a)
    class(result) <- class(x)
  }
  result
}
