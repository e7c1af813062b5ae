#' The enrichment plot
#'
#' The classic three-panel GSEA plot of a [enrichment()] result, in base
#' graphics: the running score with the zero line, the enrichment score and
#' its peak marked, the leading edge shaded, and a legend with ES, NES and p
#' (when computed); a barcode of the members'
#' ranks, leading-edge members darker; and the ranked statistic with the rank
#' where it crosses zero.
#'
#' The plot sets the layout, `mar`, `oma`, `las` and `mgp`, and puts them
#' back on exit, with `cex`, `mex` and `new`, even when drawing fails. A
#' layout from [graphics::layout()] is put back as the grid of the same
#' shape (`mfrow`). On a device too small for the margins, R's own error
#' ("figure margins too large") comes through.
#'
#' The title is the set's name followed by its description where one is
#' known (plots drawn from a table, [plot.quillmore_table()]); descriptions
#' that are URLs, as MSigDB GMT files have, are left out. The two ends of the
#' ranked list are labelled: by the classes of a label-mode table
#' ([labelEnrichmentTable()]; the numerator's class at the top), otherwise
#' "positive" and "negative". The statistic panel's axis spans the
#' statistics, but on each side at most twice the 0.5% (or 99.5%) quantile,
#' so that a single outlier (43.8 in [myoblast], whose 99.5% quantile is 8.4)
#' does not flatten every other statistic into a thin band; statistics beyond
#' the axis are drawn to its edge and counted under the panel.
#'
#' @param x A `quillmore_enrichment` object from [enrichment()].
#' @param main Title; by default the set's name, if known, with its
#'   description.
#' @param col Colour of the running score and the barcode; by default red for
#'   a rising set (`es >= 0`) and blue for a falling one, as in the plot of
#'   the top sets.
#' @param ends Labels of the top and the bottom of the ranked list: the
#'   classes of a label-mode table, else `c("positive", "negative")`.
#' @param ... Passed to [graphics::plot.default()] for the score panel,
#'   overriding the defaults there, e.g. `ylim = c(-1, 1)`, `xlab` or
#'   `type = "l"`: graphical parameters ([graphics::par()]) and arguments of
#'   `plot.default()`, [graphics::text()] or [graphics::title()]; any other
#'   name is an error (class `quillmore_error_argument`) naming the closest
#'   known argument. They are evaluated before the panel is set up, so
#'   `panel.first` and `panel.last` cannot draw into it.
#' @return `x`, invisibly.
#' @export
#' @examples
#' sets <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
#' e <- enrichment(myoblast, sets["GO:0006260"])
#' plot(e, main = "GO:0006260 DNA replication")
plot.quillmore_enrichment <- function(x, main = enrichmentTitle(x), col = NULL,
                                      ends = enrichmentEnds(x), ...) {
  checkGraphicalDots(dotNames(...), names(formals(plot.quillmore_enrichment)))
  if (is.null(col)) col <- directionColour(x$es)
  # Saved: what layout() resets (the grid, cex and mex) and what the panels
  # set. Only these are put back: parameters derived from the device size,
  # such as "pin", can be invalid on a small device and fail to be set.
  # Margins go back before cex and mex, so that their sizes in inches are
  # computed at the same cex as before.
  op <- graphics::par(c("mfrow", "mar", "oma", "las", "mgp", "mex", "cex", "new"))
  on.exit(restorePar(op), add = TRUE)
  graphics::layout(matrix(seq_len(3), ncol = 1), heights = c(3, 0.8, 1.6))
  ranks <- seq_len(x$n)
  xlim <- c(1, max(x$n, 2))
  edge <- if (is.na(x$es) || x$es == 0) NULL else if (x$es > 0) c(1, x$peak) else c(x$peak, x$n)
  shade <- grDevices::adjustcolor(col, alpha.f = 0.12)

  # Running score.
  graphics::par(mar = c(0.5, 4.5, if (is.null(main)) 1 else 3, 1), oma = c(3.5, 0, 0, 0),
                las = 1, mgp = c(3, 0.7, 0))
  ylim <- range(c(0, x$score), na.rm = TRUE, finite = TRUE)
  args <- list(x = ranks, y = x$score, type = "n", xlim = xlim, ylim = ylim, xaxt = "n",
               xaxs = "i", xlab = "", ylab = "Running enrichment score", main = main)
  do.call(graphics::plot, utils::modifyList(args, list(...)))
  if (!is.null(edge))
    graphics::rect(edge[1], graphics::par("usr")[3], edge[2], graphics::par("usr")[4],
                   col = shade, border = NA)
  graphics::abline(h = 0, col = "grey50")
  graphics::lines(ranks, x$score, col = col, lwd = 2)
  if (!is.na(x$es)) {
    graphics::segments(x$peak, 0, x$peak, x$es, lty = 2, col = "firebrick")
    graphics::points(x$peak, x$es, pch = 19, col = "firebrick")
    graphics::legend(if (x$es > 0) "topright" else "bottomleft", bty = "n",
                     legend = c(sprintf("ES = %.3f at rank %d", x$es, x$peak),
                                if (!is.null(x$pval))
                                  sprintf("NES = %s, p = %s", formatNumber(x$nes),
                                          formatNumber(x$pval)),
                                sprintf("leading edge: %d of %d genes",
                                        length(x$leadingEdge), x$size),
                                if (!is.null(x$weight))
                                  sprintf("weight |statistic|^%s", formatValue(x$weight))))
  }

  # Barcode of the members' ranks.
  graphics::par(mar = c(0.5, 4.5, 0, 1))
  graphics::plot.new()
  graphics::plot.window(xlim = xlim, ylim = c(0, 1), xaxs = "i")
  if (!is.null(edge))
    graphics::rect(edge[1], 0, edge[2], 1, col = shade, border = NA)
  inEdge <- names(x$stats)[x$ranks] %in% x$leadingEdge
  graphics::segments(x$ranks, 0, x$ranks, 1, col = ifelse(inEdge, col, "grey55"))
  graphics::box(col = "grey70")

  # Ranked statistic.
  drawStatPanel(x$stats, xlim, ends)
  invisible(x)
}

# Puts back parameters saved by par(): the grid first, since setting it
# resets cex and mex, then the rest in the order saved. Values read back from
# par() are valid to set again, so this cannot mask an error of the plot.
restorePar <- function(op) {
  graphics::par(mfrow = op$mfrow)
  graphics::par(op[names(op) != "mfrow"])
  invisible()
}

formatNumber <- function(x) if (is.na(x)) "NA" else format(signif(x, 3))

# The colours of the two directions, shared by every plot of the package.
risingColour <- "#c0392b"
fallingColour <- "#1b6ca8"
directionColour <- function(es) if (!is.na(es) && es < 0) fallingColour else risingColour

# The classes of a label-mode table, numerator first, else the signs.
enrichmentEnds <- function(x) if (is.null(x$classes)) c("positive", "negative") else x$classes

enrichmentTitle <- function(x) {
  if (is.null(x$name)) return(NULL)
  describedIds(x$name, if (!is.null(x$description)) stats::setNames(x$description, x$name))
}

# Set IDs with their descriptions, where they have one that is not a URL
# (MSigDB's GMT files give a link in that field, which says nothing in a
# label).
describedIds <- function(ids, descriptions) {
  if (is.null(descriptions)) return(ids)
  described <- unname(descriptions[ids])
  shown <- !is.na(described) & described != "" &
    !grepl("^[A-Za-z][A-Za-z0-9+.-]*://", described)
  ifelse(shown, paste(ids, described), ids)
}

# The ranked statistic as a filled curve, its zero crossing marked and the
# list's two ends labelled. The axis is held at twice the outer 0.5%
# quantiles on each side (see ?plot.quillmore_enrichment).
drawStatPanel <- function(stats, xlim, ends) {
  ranks <- seq_along(stats)
  lim <- statLimits(stats)
  shown <- pmin(pmax(stats, lim[1]), lim[2])
  graphics::par(mar = c(0.5, 4.5, 0.5, 1))
  graphics::plot(ranks, shown, type = "n", xlim = xlim, ylim = lim, xaxs = "i", xlab = "",
                 ylab = "Ranked statistic")
  graphics::polygon(c(1, ranks, length(stats)), c(0, shown, 0), col = "grey70", border = NA)
  graphics::abline(h = 0, col = "grey50")
  crossing <- which(stats < 0)[1]
  if (!is.na(crossing) && crossing > 1) {
    graphics::abline(v = crossing - 0.5, lty = 3)
    graphics::mtext(sprintf("zero at rank %d", crossing), side = 3, line = -1.2,
                    at = crossing, adj = -0.05, cex = 0.75)
  }
  graphics::mtext(ends[1], side = 1, line = -1.2, adj = 0.01, cex = 0.75, col = risingColour)
  graphics::mtext(ends[2], side = 3, line = -1.2, adj = 0.99, cex = 0.75, col = fallingColour)
  beyond <- sum(stats != shown)
  label <- "Rank in ordered list"
  if (beyond > 0)
    label <- sprintf("%s (%d %s beyond the axis, drawn at its edge)", label, beyond,
                     plural(beyond, "statistic"))
  graphics::mtext(label, side = 1, line = 2.2, cex = 0.8)
}

statLimits <- function(stats) {
  if (length(stats) == 0) return(c(-1, 1))
  q <- stats::quantile(stats, c(0.005, 0.995), names = FALSE, type = 1)
  lim <- c(max(min(stats, 0), 2 * min(q[1], 0)), min(max(stats, 0), 2 * max(q[2], 0)))
  if (lim[1] == lim[2]) lim <- lim + c(-1, 1)
  lim
}
