skip_if_not_installed("DT")
go <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
table <- enrichmentTable(myoblast, go, nperm = 0)

newDir <- function() {
  parent <- tempfile("report-parent-")
  dir.create(parent)
  file.path(parent, "report")
}

test_that("the report is a folder of its own: index, set pages, figures, scripts", {
  dir <- newDir()
  before <- list.files(tempdir(), recursive = FALSE)
  index <- withVisible(writeReport(table, dir, top = 3))
  expect_false(index$visible)
  expect_identical(index$value, file.path(dir, "index.html"))
  # Nothing beside the folder, nothing new in the session's temporary folder.
  expect_identical(list.files(dirname(dir)), "report")
  expect_setequal(setdiff(list.files(tempdir()), before), character())
  expect_setequal(list.files(dir), c("figures", "index.html", "lib", "sets"))
  expect_length(list.files(file.path(dir, "sets")), 3)
  # Every local reference of every page names a file of the folder; none
  # points to the network.
  pages <- c(index$value, list.files(file.path(dir, "sets"), full.names = TRUE))
  for (page in pages) {
    html <- paste(readLines(page, warn = FALSE), collapse = "\n")
    refs <- regmatches(html, gregexpr("(src|href)=\"[^\"]*\"", html))[[1]]
    refs <- sub("^(src|href)=\"([^\"]*)\"$", "\\2", refs)
    expect_false(any(grepl("^[a-z]+://|^//", refs)), label = page)
    expect_true(all(file.exists(file.path(dirname(page), refs))), label = page)
  }
  # The set pages are the top sets by |ES| here (no significance columns).
  top <- table$set[order(-abs(table$es))][1:3]
  expect_identical(sub("^[0-9]+-", "", sub("\\.html$", "", sort(list.files(file.path(dir, "sets"))))),
                   gsub(":", "_", top))
})

test_that("an existing folder is refused unless empty or overwrite = TRUE", {
  dir <- newDir()
  writeReport(table, dir, top = 2)
  expect_error(writeReport(table, dir), "'dir' .* exists and is not empty",
               class = "quillmore_error_file")
  writeLines("mine", file.path(dir, "notes.txt"))
  writeReport(table, dir, top = 1, overwrite = TRUE)
  expect_length(list.files(file.path(dir, "sets")), 1)  # the old pages are gone
  expect_identical(readLines(file.path(dir, "notes.txt")), "mine")
  empty <- newDir()
  dir.create(empty)
  expect_no_error(writeReport(table, empty, top = 0))
})

test_that("bad input gets classed errors that name the argument", {
  file <- tempfile()
  writeLines("x", file)
  locked <- tempfile("locked-")
  dir.create(locked)
  Sys.chmod(locked, "0555")
  on.exit(Sys.chmod(locked, "0755"), add = TRUE)
  cases <- list(
    list(list(table = as.data.frame(table)),                "'table' must be a table of enrichmentTable()", "type"),
    list(list(table = table[, c("set", "es", "size")]),     "no list column 'leadingEdge'", "value"),
    list(list(dir = NA_character_),                         "'dir' must be the path of a folder", "type"),
    list(list(dir = file),                                  "is a file, not a folder", "file"),
    list(list(dir = file.path(tempfile(), "a", "b")),       "its parent folder does not exist", "file"),
    list(list(top = -1),                                    "'top' must be a whole number", "value"),
    list(list(overwrite = NA),                              "'overwrite' must be TRUE or FALSE", "type"),
    list(list(title = 3),                                   "'title' must be a single string", "type")
  )
  # Root writes anywhere but in a file system that takes no new folders.
  if (file.access(locked, 2) != 0)
    cases <- c(cases, list(list(list(dir = file.path(locked, "report")), "no permission", "file")))
  if (dir.exists("/proc/self"))
    cases <- c(cases, list(list(list(dir = "/proc/quillmore-report"), "no permission", "file")))
  for (case in cases) {
    args <- list(table = table, dir = newDir())
    args[names(case[[1]])] <- case[[1]]
    error <- expect_error(do.call(writeReport, args),
                          class = paste0("quillmore_error_", case[[3]]))
    expect_match(conditionMessage(error), case[[2]], fixed = TRUE)
  }
})

test_that("a table of many rankings gets the dot plot and a page per top (ranking, set)", {
  set.seed(2)
  course <- enrichmentTable(myoblastTimes[, 1:2], go[1:6], nperm = 0)
  dir <- newDir()
  writeReport(course, dir, top = 3)
  expect_setequal(list.files(file.path(dir, "figures"), pattern = "^rankings"), "rankings.png")
  pages <- list.files(file.path(dir, "sets"))
  expect_length(pages, 3)
  top <- course[quillmore:::reportRows(course, 3), ]
  expect_identical(sort(sub("^[0-9]+-", "", sub("\\.html$", "", pages))),
                   sort(gsub("[^A-Za-z0-9_-]+", "_", paste0(top$ranking, "-", top$set))))
  # A ranking's rows are that ranking's own table, its statistics kept.
  ranking <- top$ranking[1]
  one <- quillmore:::rankingRows(course, ranking)
  direct <- enrichmentTable(myoblastTimes[, ranking], go[1:6], nperm = 0)
  expect_identical(attr(one, "stats"), attr(direct, "stats"))
  expect_identical(quillmore:::tableEnrichment(one, top$set[1])$score,
                   quillmore:::tableEnrichment(direct, top$set[1])$score)
  expect_identical(as.data.frame(one), as.data.frame(direct))
})

test_that("a label table's report says which side is up", {
  set.seed(1)
  label <- suppressWarnings(labelEnrichmentTable(myoblastExpr, go[c("GO:0006936", "GO:0006260")],
                                                 myoblastTime, nperm = 20))
  dir <- newDir()
  suppressMessages(writeReport(label, dir, top = 1))
  index <- paste(readLines(file.path(dir, "index.html"), warn = FALSE), collapse = "\n")
  expect_match(index, "positive NES")
  expect_match(index, "higher in (&#39;|')72h(&#39;|') than in (&#39;|')0h(&#39;|')")
})
