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
#' It reads the columns `set` and `es` (and `nes` and `padj` where present)
#' and the ranks of the sets that the table keeps through row subsetting,
#' [transform()], [merge()], dplyr verbs and [rbind()] of tables of lists
#' of one length; a table without them (a renamed `set` column, rows bound
#' on from a table of another list, a set name bound from two lists) is an
#' error that says what is missing. On devices that cannot encode some characters of
#' the names (the `pdf()` device and non-Latin-1 letters), one warning says
#' so.
#'
#' @param x A table from [enrichmentTable()], or rows of one.
#' @param top Number of sets to show for each direction.
#' @param main Title.
#' @param labelWidth Share of the width given to the set names, a number in
#'   `[0.05, 0.7]`; longer names are cut with an ellipsis. Wider shares are
#'   refused rather than clamped: the barcode and the score columns need the
#'   rest of the width.
#' @param ... Further graphical parameters for [graphics::text()]; with
#'   `set` or `sets`, for the score panel as in [plot.quillmore_enrichment()].
#'   Any other name is an error (class `quillmore_error_argument`) naming the
#'   closest known argument.
#' @param set,sets Instead of the top sets: the ID of one set of the table,
#'   whose enrichment plot ([plot.quillmore_enrichment()]) is drawn from the
#'   table alone, or the IDs of up to 12 sets, whose running scores are
#'   overlaid in one plot with a barcode row and a legend entry each.
#'   `top` and `labelWidth` are then not used, and `main` is by default the
#'   set's name and description. The table keeps what these plots need: the
#'   ranked statistics (attribute `stats`, one named number per gene, kept
#'   once whatever the number of sets) and the members' ranks (attribute
#'   `memberRanks`, one integer per member of each set, which the plot of
#'   the top sets needs too). For 10,000 sets of 15 to 500 members on the
#'   11,802 genes of [myoblast] (`bench/report.R`), `memberRanks` takes
#'   11.0 MB (2.55 million ranks) and `stats` 0.18 MB (its names are the
#'   ranking's own strings).
#' @return `x`, invisibly.
#' @export
#' @examples
#' sets <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
#' table <- enrichmentTable(myoblast, sets, minSize = 15)
#' plot(table, top = 5)
#' plot(table, set = "GO:0045214")
#' plot(table, sets = c("GO:0045214", "GO:0006936", "GO:0006260"))
plot.quillmore_table <- function(x, top = 10, main = "Top gene sets", labelWidth = 0.34,
                                 ..., set = NULL, sets = NULL) {
  checkGraphicalDots(dotNames(...), names(formals(plot.quillmore_table)))
  chosen <- chosenSets(set, sets)
  if (!is.null(chosen)) {
    plotTableSets(x, chosen, main, missing(main), ...)
    return(invisible(x))
  }
  checkNumber(top, "top", 1, Inf, whole = TRUE)
  checkNumber(labelWidth, "labelWidth", 0.05, 0.7)
  checkPlotColumns(x)
  n <- attr(x, "n")
  memberRanks <- attr(x, "memberRanks")
  if (is.null(n) || is.null(memberRanks))
    abortQuillmore("'x' has lost the ranks of its sets; plot the table enrichmentTable() returned, or rows of it taken with [",
                   "value")
  shown <- topSets(x, top)
  checkShownRanks(shown, memberRanks, n)
  oneDeviceWarning(drawTable(x, shown, n, memberRanks, main, labelWidth, ...))
  invisible(x)
}

# The columns the plot reads: set names and ES, and NES and padj where
# present, of the types enrichmentTable() gives them.
checkPlotColumns <- function(x) {
  missing <- setdiff(c("set", "es"), names(x))
  if (length(missing) > 0)
    abortQuillmore(sprintf(paste("'x' has no %s %s; the plot needs the columns 'set' (set names)",
                                 "and 'es' of enrichmentTable(), under those names"),
                           plural(length(missing), "column"), listFew(missing)), "value")
  if (!is.character(x$set) && !is.factor(x$set))
    abortQuillmore(sprintf("column 'set' of 'x' must hold set names, not %s",
                           describeObject(x$set)), "type")
  for (column in intersect(c("es", "nes", "padj"), names(x))) {
    if (!is.numeric(x[[column]]) || is.factor(x[[column]]))
      abortQuillmore(sprintf("column '%s' of 'x' must be numeric, not %s", column,
                             describeObject(x[[column]])), "type")
  }
}

# Every set shown must have its ranks in the list of `n`, one per member
# found (`size`): rows bound on from another table by rbind() or merge()
# have none, or those of a set of the same name in another list.
checkShownRanks <- function(shown, memberRanks, n) {
  ranks <- memberRanks[as.character(shown$set)]
  lost <- vapply(ranks, is.null, NA)
  if (!is.null(shown$size)) lost <- lost | lengths(ranks) != shown$size
  lost <- lost | vapply(ranks, function(r) any(r < 1 | r > n), NA)
  if (any(lost))
    abortQuillmore(sprintf(paste("'x' has no ranks for %d %s in its list of %d genes: %s; these",
                                 "names are not those of the sets the table was computed with",
                                 "(column 'set' changed, or rows bound from a table of another",
                                 "list with rbind() or merge()): plot each table",
                                 "enrichmentTable() returned, or rows of it"),
                           sum(lost), plural(sum(lost), "set"), n,
                           listFew(as.character(shown$set[lost]))), "value")
}

drawTable <- function(x, shown, n, memberRanks, main, labelWidth, ...) {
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
  if (rows == 0) return(invisible())

  y <- seq_len(rows)
  up <- shown$es >= 0
  graphics::rect(barFrom, y - 0.4, barTo, y + 0.4, col = "grey96", border = "grey80")
  colour <- ifelse(up, risingColour, fallingColour)
  for (i in y) {
    ranks <- memberRanks[[as.character(shown$set[i])]]
    at <- barFrom + (barTo - barFrom) * (ranks - 0.5) / n
    graphics::segments(at, i - 0.35, at, i + 0.35, col = colour[i], lwd = 0.6)
  }
  names <- describedIds(as.character(shown$set), attr(x, "descriptions"))
  names <- fitLabels(names, labelWidth - 0.01,
                     function(s) graphics::strwidth(s, cex = textArgs$cex))
  label(0.005, y, names, c(0, 0.5))
  label(scoreAt, y, formatC(shown[[score]], format = "f", digits = 2), c(1, 0.5))
  if ("padj" %in% names(x))
    label(padjAt, y, formatC(shown$padj, format = "g", digits = 2), c(1, 0.5))
  split <- sum(up)
  if (split > 0 && split < rows) graphics::segments(0, split + 0.5, 1, split + 0.5, col = "grey60")
  invisible()
}

# Runs `expr`, a plot, and gives one warning where the device warns that it
# cannot encode some characters: the pdf and postscript devices warn once
# per character and per call, thousands of times for one plot.
oneDeviceWarning <- function(expr) {
  failed <- new.env(parent = emptyenv())
  withCallingHandlers(expr, warning = function(w) {
    if (grepl("conversion failure|mbcsToSbcs|font width unknown", conditionMessage(w))) {
      failed$any <- TRUE
      invokeRestart("muffleWarning")
    }
  })
  if (isTRUE(failed$any))
    warning(paste("the device cannot encode some characters of the set names and drew dots",
                  "instead; use a device with Unicode fonts, such as cairo_pdf() or png()"),
            call. = FALSE)
  invisible()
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

# Labels cut to fit `width`, as `measure` (the text width in user units)
# gives it: the longest prefix that fits with "..." after it, found by
# bisection on its length (widths grow with the prefix), so a label of n
# characters takes O(log n) measurements. The width may come from inches
# converted to user units and the label's from the device in user units:
# the two can differ in their last bits, so a label as wide as the width
# fits.
fitLabels <- function(labels, width, measure) {
  width <- width * (1 + 1e-9)
  vapply(labels, function(s) {
    if (measure(s) <= width) return(s)
    lo <- 1L  # kept even if it does not fit: a label is never cut to nothing
    hi <- nchar(s) - 1L
    while (lo < hi) {
      mid <- (lo + hi + 1L) %/% 2L
      if (measure(paste0(substr(s, 1, mid), "...")) <= width) lo <- mid else hi <- mid - 1L
    }
    paste0(substr(s, 1, lo), "...")
  }, "", USE.NAMES = FALSE)
}

# The table keeps the list length and every set's ranks, which its plot
# draws, through row subsetting; and the ranked statistics, from which a
# set's enrichment plot is drawn without scoring it again. Descriptions,
# where the sets came with them, are also a column after `set`, which export
# keeps.
asEnrichmentTable <- function(table, n, memberRanks, descriptions = NULL, stats = NULL) {
  at <- match("set", names(table))
  if (!is.null(descriptions) && !is.na(at) && !"description" %in% names(table)) {
    columns <- append(as.list(table), list(description = unname(descriptions[table$set])), at)
    table <- list2DF(columns, nrow(table))
  }
  structure(markIdColumns(table), class = c("quillmore_table", "data.frame"), n = n,
            memberRanks = memberRanks, descriptions = descriptions, stats = stats)
}

#' @export
`[.quillmore_table` <- function(x, ...) keepTableAttributes(NextMethod(), x)

# transform() builds its result with data.frame(), which would call
# as.data.frame() and flatten the ID columns: it runs on the plain data
# frame instead, and the result is a table again.
#' @export
transform.quillmore_table <- function(`_data`, ...) {
  table <- `_data`
  class(`_data`) <- "data.frame"
  keepTableAttributes(NextMethod(), table)
}

# merge() too: it binds its columns with data.frame().
#' @export
merge.quillmore_table <- function(x, y, ...) {
  table <- x
  class(x) <- "data.frame"
  if (inherits(y, "quillmore_table")) class(y) <- "data.frame"
  keepTableAttributes(NextMethod(), table)
}

# rbind() of tables binds them as data frames, with the first table's
# attributes and the ranks of every table's sets over a list of the same
# length, so that rows of one table bound back together plot. A set name
# whose ranks differ between the tables keeps none, and its plot says so;
# so do the rows of a table of another length.
#' @export
rbind.quillmore_table <- function(..., deparse.level = 1) {
  parts <- list(...)
  plain <- lapply(parts, function(part) {
    if (inherits(part, "quillmore_table") && !inherits(part, "quillmore_rankings"))
      class(part) <- "data.frame"
    part
  })
  result <- do.call(rbind, c(plain, deparse.level = deparse.level))
  first <- Find(function(part) inherits(part, "quillmore_table"), parts)
  if (!is.data.frame(result) || inherits(first, "quillmore_rankings")) return(result)
  ranks <- list()
  conflict <- character()
  for (table in Filter(function(part) inherits(part, "quillmore_table"), parts)) {
    if (!identical(attr(table, "n"), attr(first, "n"))) next
    more <- attr(table, "memberRanks")
    shared <- intersect(names(more), names(ranks))
    conflict <- c(conflict, shared[!mapply(identical, more[shared], ranks[shared])])
    ranks[setdiff(names(more), names(ranks))] <- more[setdiff(names(more), names(ranks))]
  }
  attr(first, "memberRanks") <- ranks[setdiff(names(ranks), conflict)]
  keepTableAttributes(result, first)
}

# `result` (from data-frame work on `x`) as a table with `x`'s attributes,
# while it keeps a column of set names to look the sets' ranks up by.
keepTableAttributes <- function(result, x) {
  if (is.data.frame(result) && "set" %in% names(result)) {
    attr(result, "n") <- attr(x, "n")
    attr(result, "memberRanks") <- attr(x, "memberRanks")[as.character(result$set)]
    for (a in c("descriptions", "tail", "nperm", "stats", "weight")) attr(result, a) <- attr(x, a)
    class(result) <- class(x)
  }
  result
}
