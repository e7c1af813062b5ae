# The pages of writeReport(), built with htmltools: the index with the
# sortable table (DT), and one static page per top set.

reportStyle <- paste(
  "body { font-family: sans-serif; margin: 1.5em auto; max-width: 1400px; padding: 0 1em; }",
  "img { max-width: 100%; height: auto; display: block; margin: 0.5em 0 1.5em; }",
  "table.plain { border-collapse: collapse; margin-bottom: 1.5em; }",
  "table.plain td, table.plain th { border-bottom: 1px solid #ddd; padding: 0.2em 0.8em;",
  "  text-align: left; }",
  "td.num { text-align: right; font-variant-numeric: tabular-nums; }",
  "#report-table { overflow-x: auto; }",
  sep = "\n")

# A page's content; save_html() writes the document around it and moves
# the head tags into its head.
reportPage <- function(title, ...) {
  htmltools::tagList(
    htmltools::tags$head(htmltools::tags$title(title),
                         htmltools::tags$style(htmltools::HTML(reportStyle))),
    ...)
}

# A two-column table of names and values.
keyValueTable <- function(values) {
  htmltools::tags$table(class = "plain", lapply(names(values), function(key)
    htmltools::tags$tr(htmltools::tags$th(key), htmltools::tags$td(values[[key]]))))
}

formatCell <- function(x) {
  if (is.numeric(x)) ifelse(is.na(x), "NA", format(signif(x, 4), scientific = -2, trim = TRUE))
  else as.character(x)
}

runParameters <- function(table) {
  n <- attr(table, "n")
  values <- list(
    "gene sets in the table" = format(nrow(table)),
    "genes in the ranked list" = paste(format(n), collapse = ", "),
    "tail" = attr(table, "tail"),
    "permutations (nperm)" = attr(table, "nperm"),
    "ranking metric" = attr(table, "metric"),
    "positive NES" = if (length(attr(table, "classes")) == 2)
      sprintf("higher in '%s' than in '%s'", attr(table, "classes")[1], attr(table, "classes")[2]),
    "rankings" = if (inherits(table, "quillmore_rankings")) paste(names(n), collapse = ", "),
    "written" = format(Sys.time(), "%Y-%m-%d %H:%M:%S %Z"),
    "R" = R.version.string,
    "packages" = paste(vapply(c("quillmore", "DT", "htmltools"), function(p)
      paste(p, as.character(utils::packageVersion(p))), ""), collapse = ", "))
  values <- values[lengths(values) > 0 & vapply(values, function(v) any(nzchar(v)), NA)]
  lapply(values, as.character)
}

writeSetPage <- function(table, row, dir, page, title) {
  id <- as.character(table$set[row])
  heading <- describedIds(id, attr(table, "descriptions"))
  if (inherits(table, "quillmore_rankings")) {
    heading <- paste0(heading, " (ranking ", table$ranking[row], ")")
    table <- rankingRows(table, table$ranking[row])
    row <- match(id, as.character(table$set))
  }
  figure <- reportFigure(dir, sub("\\.html$", ".png", page), 1300, 975, function()
    plot(tableEnrichment(table, id)))
  columns <- intersect(c("size", "setSize", "es", "peak", "leadingEdgeSize", "nes", "pval",
                         "padj", "log2err", "fdr", "fwer"), names(table))
  statistics <- stats::setNames(lapply(columns, function(j) formatCell(table[[j]][row])), columns)
  stats <- attr(table, "stats")
  edge <- as.character(table$leadingEdge[[row]])
  rank <- match(edge, names(stats))
  genes <- htmltools::tags$table(class = "plain", id = "leading-edge",
    htmltools::tags$tr(htmltools::tags$th("gene"), htmltools::tags$th("rank"),
                       htmltools::tags$th("statistic")),
    lapply(seq_along(edge), function(i) htmltools::tags$tr(
      htmltools::tags$td(edge[i]), htmltools::tags$td(class = "num", rank[i]),
      htmltools::tags$td(class = "num", formatCell(unname(stats[rank[i]]))))))
  html <- reportPage(paste(id, "-", title),
    htmltools::tags$p(htmltools::tags$a(href = "../index.html", "Back to the report")),
    htmltools::tags$h1(heading),
    htmltools::tags$h2("Statistics"), keyValueTable(statistics),
    htmltools::tags$h2("Enrichment plot"),
    htmltools::tags$img(src = file.path("..", figure), alt = paste("enrichment plot of", id)),
    htmltools::tags$h2(sprintf("Leading edge: %d genes", length(edge))), genes)
  htmltools::save_html(html, file.path(dir, "sets", page))
}

# The table as DT shows it: list columns as a count and their first IDs,
# numbers to 4 significant digits, set IDs of the top sets as links.
reportTableData <- function(table, rows, pages) {
  data <- flattenTable(table, function(column) briefIds(column, 5))
  for (j in names(data)) if (is.double(data[[j]])) data[[j]] <- signif(data[[j]], 4)
  ids <- htmltools::htmlEscape(as.character(data$set))
  links <- ids
  links[rows] <- sprintf('<a href="sets/%s">%s</a>', pages, ids[rows])
  data$set <- links
  descriptions <- attr(table, "descriptions")
  if (!is.null(descriptions)) {
    shown <- unname(descriptions[as.character(table$set)])
    at <- seq_len(match("set", names(data)))
    data <- cbind(data[at], description = ifelse(is.na(shown), "", shown), data[-at])
  }
  data
}

reportTable <- function(table, rows, pages) {
  data <- reportTableData(table, rows, pages)
  score <- if ("padj" %in% names(data)) "padj" else "es"
  DT::datatable(data, rownames = FALSE, escape = setdiff(names(data), "set"),
                elementId = "report-table",
                options = list(pageLength = 25, deferRender = TRUE, autoWidth = FALSE,
                               order = list(list(match(score, names(data)) - 1L,
                                                 if (score == "padj") "asc" else "desc"))))
}

# Kept sets with the sets folded into them, among the top sets.
collapsedView <- function(table, rows) {
  if (inherits(table, "quillmore_rankings") || !all(c("pval", "padj", "nes") %in% names(table)) ||
      length(rows) == 0)
    return(NULL)
  collapsed <- collapseSets(table[rows, ], nperm = 500)
  if (nrow(collapsed) == 0)
    return(htmltools::tags$p("No top set has padj at most 0.05."))
  kept <- collapsed$set[is.na(collapsed$collapsedInto)]
  describe <- function(ids) describedIds(as.character(ids), attr(table, "descriptions"))
  htmltools::tagList(
    htmltools::tags$p(sprintf(paste("%d of the %d top sets with padj at most 0.05 stay",
                                    "significant conditionally on the stronger sets that",
                                    "overlap them (see collapseSets())."),
                              length(kept), nrow(collapsed))),
    htmltools::tags$table(class = "plain", id = "collapsed",
      htmltools::tags$tr(htmltools::tags$th("kept set"), htmltools::tags$th("sets folded in")),
      lapply(kept, function(k) htmltools::tags$tr(
        htmltools::tags$td(describe(k)),
        htmltools::tags$td(paste(describe(collapsed$set[collapsed$collapsedInto %in% k]),
                                 collapse = "; "))))))
}

writeIndex <- function(table, dir, rows, pages, figures, title) {
  image <- function(path, alt) htmltools::tags$img(src = path, alt = alt)
  html <- reportPage(title,
    htmltools::tags$h1(title),
    htmltools::tags$h2("Run"), keyValueTable(runParameters(table)),
    if (!is.null(figures$top))
      htmltools::tagList(htmltools::tags$h2("Top gene sets"),
                         image(figures$top, "plot of the top gene sets")),
    if (!is.null(figures$rankings))
      htmltools::tagList(htmltools::tags$h2("Across rankings"),
                         image(figures$rankings, "dot plot of the top sets across rankings")),
    if (!is.null(figures$edges))
      htmltools::tagList(htmltools::tags$h2("Leading edges"),
                         image(figures$edges, "heat map of the leading edges of the top sets")),
    local({
      view <- collapsedView(table, rows)
      if (!is.null(view)) htmltools::tagList(htmltools::tags$h2("Collapsed top sets"), view)
    }),
    htmltools::tags$h2("All gene sets"),
    htmltools::tags$p(sprintf("%d sets; the %d top sets link to their pages.", nrow(table),
                              length(rows))),
    reportTable(table, rows, pages))
  index <- file.path(dir, "index.html")
  # DT warns from 10,000 rows on; the table is then 1.3 MB and opens in a
  # second or two (bench/report.R).
  op <- options(DT.warn.size = FALSE)
  on.exit(options(op), add = TRUE)
  htmltools::save_html(html, index, libdir = "lib")
  invisible(index)
}
