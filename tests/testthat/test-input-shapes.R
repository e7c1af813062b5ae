# Every form of `sets` and of `stats` goes through the same request and the
# same pipeline, so each pairing gives the same rows, bit for bit.

shapes <- local({
  set.seed(11)
  genes <- paste0("G", 1:80)
  stats <- stats::setNames(round(stats::rnorm(80), 2), genes)
  members <- list(up = names(sort(stats, decreasing = TRUE))[c(1:6, 30, 50)],
                  mixed = genes[seq(3, 80, by = 7)],
                  small = genes[c(2, 9)])
  descriptions <- c(up = "top genes", mixed = "every seventh", small = "two genes")
  long <- data.frame(gs_name = rep(names(members), lengths(members)),
                     # A known gene column whose IDs are not the list's: the
                     # list's IDs must pick "feature" instead.
                     ncbi_gene = seq_len(sum(lengths(members))),
                     feature = unlist(members, use.names = FALSE),
                     gs_description = rep(descriptions, lengths(members)))
  gmt <- tempfile(fileext = ".gmt")
  writeLines(vapply(names(members), function(id)
    paste(c(id, descriptions[[id]], members[[id]]), collapse = "\t"), ""), gmt)
  expr <- matrix(stats::rnorm(80 * 8), 80, dimnames = list(genes, paste0("s", 1:8)))
  expr[members$up, 1:4] <- expr[members$up, 1:4] + 1.5
  list(genes = genes, stats = stats, members = members, descriptions = descriptions,
       long = long, gmt = gmt, expr = expr, classes = rep(c("A", "B"), each = 4))
})

# Each form of sets, as a function of nothing: (sets, extra arguments).
setForms <- list(
  list = function() list(sets = structure(shapes$members, descriptions = shapes$descriptions)),
  frameNamed = function() list(sets = shapes$long, set = "gs_name", gene = "feature"),
  frameFound = function() list(sets = shapes$long),
  gmt = function() list(sets = readGmt(shapes$gmt)),
  collection = function() {
    if (!requireNamespace("GSEABase", quietly = TRUE)) return(NULL)
    list(sets = GSEABase::GeneSetCollection(lapply(names(shapes$members), function(id)
      GSEABase::GeneSet(shapes$members[[id]], setName = id,
                        shortDescription = shapes$descriptions[[id]]))))
  })

# Each form of one ranking named "r".
statsForms <- list(
  vector = function() shapes$stats,
  matrix = function() matrix(shapes$stats, dimnames = list(names(shapes$stats), "r")),
  list = function() list(r = shapes$stats),
  long = function() data.frame(ranking = "r", gene = names(shapes$stats),
                               statistic = unname(shapes$stats)))

rowsOf <- function(table) {
  columns <- as.list(table)[setdiff(names(table), "ranking")]
  columns$leadingEdge <- unclass(table$leadingEdge)
  columns
}

runShape <- function(statsForm, setForm, ...) {
  args <- c(list(statsForms[[statsForm]]()), setForms[[setForm]](), list(minSize = 1, ...))
  set.seed(5)
  suppressMessages(do.call(enrichmentTable, args))
}

test_that("every form of sets and of stats gives the same rows", {
  scoreColumns <- c("set", "description", "size", "setSize", "es", "peak", "leadingEdgeSize",
                    "leadingEdge")
  reference <- rowsOf(runShape("vector", "list", nperm = 0))
  expect_identical(names(reference), scoreColumns)
  expect_identical(reference$description, unname(shapes$descriptions))
  # Many-ranking forms draw their seeds from the ranking's name, the vector
  # from R's generator: with a null they agree among themselves.
  nullReference <- rowsOf(runShape("list", "list", nperm = 200))
  expect_true(all(c("nes", "pval", "padj", "log2err") %in% names(nullReference)))
  for (setForm in names(setForms)) {
    if (is.null(setForms[[setForm]]())) next
    for (statsForm in names(statsForms)) {
      label <- paste(statsForm, "x", setForm)
      expect_identical(rowsOf(runShape(statsForm, setForm, nperm = 0)), reference,
                       label = label)
      withNull <- rowsOf(runShape(statsForm, setForm, nperm = 200))
      expect_identical(withNull[scoreColumns], reference, label = label)
      if (statsForm != "vector") expect_identical(withNull, nullReference, label = label)
    }
  }
})

test_that("the label mode's observed table is that of its metric, for every form of sets", {
  metric <- rankingMetric(shapes$expr, shapes$classes)
  observed <- c("set", "description", "size", "setSize", "es", "peak", "leadingEdgeSize",
                "leadingEdge")
  for (setForm in names(setForms)) {
    form <- setForms[[setForm]]()
    if (is.null(form) || !is.null(form[["set"]])) next  # label mode takes no column arguments
    expected <- rowsOf(suppressMessages(enrichmentTable(metric, form$sets, nperm = 0, minSize = 1)))
    set.seed(2)
    got <- rowsOf(suppressMessages(suppressWarnings(
      labelEnrichmentTable(shapes$expr, form$sets, shapes$classes, nperm = 30,
                           minSize = 1))))
    expect_identical(got[observed], expected[observed], label = setForm)
  }
})
