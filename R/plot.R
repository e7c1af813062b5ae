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
#' @param x A `quillmore_enrichment` object from [enrichment()].
#' @param main Title; by default the set's name, if known.
#' @param col Colour of the running score and the barcode.
#' @param ... Passed to [graphics::plot.default()] for the score panel,
#'   overriding the defaults there, e.g. `ylim = c(-1, 1)`, `xlab` or
#'   `type = "l"`. They are evaluated before the panel is set up, so
#'   `panel.first` and `panel.last` cannot draw into it.
#' @return `x`, invisibly.
#' @export
#' @examples
#' sets <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
#' e <- enrichment(myoblast, sets["GO:0006260"])
#' plot(e, main = "GO:0006260 DNA replication")
plot.quillmore_enrichment <- function(x, main = x$name, col = "#1b6ca8", ...) {
  # Saved: what layout() resets (the grid, cex and mex) and what the panels
  # set. Only these are put back: parameters derived from the device size,
  # such as "pin", can be invalid on a small device and fail to be set.
  # Margins go back before cex and mex, so that their sizes in inches are
  # computed at the same cex as before.
  op <- graphics::par(c("mfrow", "mar", "oma", "las", "mgp", "mex", "cex", "new"))
  on.exit(restorePar(op), add = TRUE)
  graphics::layout(matrix(1:3, ncol = 1), heights = c(3, 0.8, 1.6))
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
  graphics::par(mar = c(0.5, 4.5, 0.5, 1))
  graphics::plot(ranks, x$stats, type = "n", xlim = xlim, xaxs = "i", xlab = "",
                 ylab = "Ranked statistic")
  graphics::polygon(c(1, ranks, x$n), c(0, x$stats, 0), col = "grey70", border = NA)
  graphics::abline(h = 0, col = "grey50")
  crossing <- which(x$stats < 0)[1]
  if (!is.na(crossing) && crossing > 1) {
    graphics::abline(v = crossing - 0.5, lty = 3)
    graphics::mtext(sprintf("zero at rank %d", crossing), side = 3, line = -1.2,
                    at = crossing, adj = -0.05, cex = 0.75)
  }
  graphics::mtext("Rank in ordered list", side = 1, line = 2.2, cex = 0.8)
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
