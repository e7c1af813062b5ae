#' Write a report of a table that opens in a browser
#'
#' Writes a folder with `index.html`, the report of an [enrichmentTable()]
#' (or [labelEnrichmentTable()]) result that collaborators open in a
#' browser, and one page per top set. Everything the pages need is in the
#' folder: they work offline, from the file system, with no network.
#'
#' `index.html` shows the run's parameters and the versions of R and of the
#' packages; the plot of the top sets ([plot.quillmore_table()]), or for a
#' table of many rankings the dot plot across them
#' ([plot.quillmore_rankings()]); for one ranking, the leading-edge heat map
#' of up to 30 top sets ([leadingEdgeAnalysis()]) and, with significance
#' columns, the collapsed view of the top sets ([collapseSets()] with
#' `nperm = 500`: each kept set with the sets folded into it); and the whole
#' table, sortable by every column and searchable, each top set linking to
#' its page. A set page (`sets/*.html`) has the set's statistics, its
#' enrichment plot and its leading-edge genes with their ranks and
#' statistics; for many rankings the top rows are (ranking, set) pairs, each
#' plotted in its own ranking.
#'
#' The table is an interactive DataTables table from the DT package, and
#' the pages are built with htmltools: both are in `Suggests`, so the
#' package does not depend on them for its computations; `writeReport()`
#' says when they are missing. DT brings its JavaScript and CSS along, which
#' are copied into `lib/`, so nothing is fetched from the network; every
#' figure is a PNG file in `figures/`. Only `index.html`, `lib/`, `figures/`
#' and `sets/` under `dir` are written, and nothing outside `dir`.
#'
#' @param table A table from [enrichmentTable()] or [labelEnrichmentTable()],
#'   or rows of one, with its `leadingEdge` column.
#' @param dir The folder to write: a new one, an empty one, or, with
#'   `overwrite = TRUE`, one holding an earlier report (its `index.html`,
#'   `lib/`, `figures/` and `sets/` are replaced; other files are left).
#' @param top Number of top sets (by `padj`, then |NES|; without
#'   significance columns by |ES|) that get a page of their own.
#' @param title Title of the report.
#' @param overwrite Whether `dir` may hold files already.
#' @param ... None: any other argument is an error (class
#'   `quillmore_error_argument`) that names the closest known one.
#' @return `dir`'s path to `index.html`, invisibly.
#' @export
#' @examples
#' sets <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
#' set.seed(1)
#' table <- enrichmentTable(myoblast, sets, minSize = 15, nperm = 1000)
#' # The report loads htmltools and DT, which take a few seconds.
#' \donttest{
#' if (requireNamespace("DT", quietly = TRUE)) {
#'   index <- writeReport(table, file.path(tempdir(), "myoblast-report"), top = 5)
#'   # utils::browseURL(index)
#' }
#' }
writeReport <- function(table, dir, top = 50, title = "Gene set enrichment report",
                        overwrite = FALSE, ...) {
  checkDots("writeReport", dotNames(...), known = names(formals(writeReport)))
  for (package in c("htmltools", "DT"))
    if (!requireNamespace(package, quietly = TRUE))
      abortQuillmore(sprintf(paste("package '%s' is needed to write a report; install it with",
                                   "install.packages(\"%s\")"), package, package), "package")
  checkReportTable(table)
  checkNumber(top, "top", 0, Inf, whole = TRUE)
  if (!is.character(title) || length(title) != 1 || is.na(title))
    abortQuillmore(sprintf("'title' must be a single string, not %s", showValue(title)), "type")
  if (!isTRUE(overwrite) && !isFALSE(overwrite))
    abortQuillmore(sprintf("'overwrite' must be TRUE or FALSE, not %s", showValue(overwrite)),
                   "type")
  prepareReportDir(dir, overwrite)
  rows <- reportRows(table, top)
  pages <- reportPageNames(paste0(if (inherits(table, "quillmore_rankings"))
    paste0(table$ranking[rows], "-"), table$set[rows]))
  figures <- reportFigures(table, dir, rows)
  for (i in seq_along(rows))
    writeSetPage(table, rows[i], dir, pages[i], title)
  writeIndex(table, dir, rows, pages, figures, title)
}

checkReportTable <- function(table) {
  if (!inherits(table, "quillmore_table"))
    abortQuillmore(sprintf("'table' must be a table of enrichmentTable(), not %s",
                           describeObject(table)), "type")
  if (!"leadingEdge" %in% names(table) || !is.list(table$leadingEdge))
    abortQuillmore(paste("'table' has no list column 'leadingEdge': write the report of a table",
                         "of enrichmentTable(), or rows of it, with its leading edges"), "value")
  checkPlotColumns(table)
}

# `dir` made ready to write: created if absent; refused if it is a file,
# holds files (unless `overwrite`) or cannot be written.
prepareReportDir <- function(dir, overwrite) {
  if (!is.character(dir) || length(dir) != 1 || is.na(dir) || dir == "")
    abortQuillmore(sprintf("'dir' must be the path of a folder, not %s", showValue(dir)), "type")
  if (file.exists(dir) && !dir.exists(dir))
    abortQuillmore(sprintf("'dir' ('%s') is a file, not a folder", dir), "file")
  if (dir.exists(dir)) {
    held <- list.files(dir, all.files = TRUE, no.. = TRUE)
    if (length(held) > 0 && !overwrite)
      abortQuillmore(sprintf(paste("'dir' ('%s') exists and is not empty (%s); give an empty or",
                                   "new folder, or overwrite = TRUE to replace a report there"),
                             dir, listFew(held)), "file")
  } else {
    parent <- dirname(normalizePath(dir, mustWork = FALSE))
    if (!dir.exists(parent))
      abortQuillmore(sprintf("cannot create 'dir' ('%s'): its parent folder does not exist", dir),
                     "file")
    if (file.access(parent, 2) != 0 || !dir.create(dir, showWarnings = FALSE))
      abortQuillmore(sprintf("cannot create 'dir' ('%s'): no permission to write in '%s'", dir,
                             parent), "file")
  }
  if (file.access(dir, 2) != 0)
    abortQuillmore(sprintf("cannot write in 'dir' ('%s'): no permission", dir), "file")
  unlink(file.path(dir, c("index.html", "lib", "figures", "sets")), recursive = TRUE)
  for (sub in c("figures", "sets")) dir.create(file.path(dir, sub))
  invisible(dir)
}

# The rows that get a page: the strongest `top`, by padj then |NES|.
reportRows <- function(table, top) {
  score <- if ("nes" %in% names(table)) table$nes else table$es
  rows <- if ("padj" %in% names(table)) order(table$padj, -abs(score)) else order(-abs(score))
  utils::head(rows[!is.na(table$es[rows])], top)
}

# File names of set pages: the row's place and the ID in characters every
# file system takes, so that two IDs never share a page.
reportPageNames <- function(ids) {
  safe <- substr(gsub("[^A-Za-z0-9_-]+", "_", ids), 1, 60)
  sprintf("%03d-%s.html", seq_along(ids), safe)
}

# A PNG figure under `dir`/figures, drawn by `draw`; its path from `dir`,
# or NULL when `draw` is NULL.
reportFigure <- function(dir, name, width, height, draw) {
  path <- file.path("figures", name)
  grDevices::png(file.path(dir, path), width = width, height = height, res = 110)
  on.exit(grDevices::dev.off(), add = TRUE)
  draw()
  path
}

reportFigures <- function(table, dir, rows) {
  figures <- list()
  if (inherits(table, "quillmore_rankings"))
    figures$rankings <- reportFigure(dir, "rankings.png", 1400, 1000, function()
      plot(table, top = 30))
  else figures$top <- reportFigure(dir, "top-sets.png", 1400, 800, function()
    plot(table, top = 10, main = "Top gene sets"))
  if (length(rows) > 0 && !inherits(table, "quillmore_rankings"))
    figures$edges <- reportFigure(dir, "leading-edges.png", 1800, 1000, function()
      leadingEdgeAnalysis(table, sets = as.character(table$set[utils::head(rows, 30)]),
                          genes = 200))
  figures
}
