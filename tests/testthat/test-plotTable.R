go <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))

test_that("the table plots its top sets, keeps par() and returns itself", {
  table <- enrichmentTable(myoblast, go, nperm = 0)
  expectPlotReturns(function() plot(table, top = 3), table)
})

test_that("rows of the table subset, print and plot as the table does", {
  table <- enrichmentTable(myoblast, go, nperm = 0)
  up <- table[table$es > 0, ]
  expect_s3_class(up, c("quillmore_table", "data.frame"))
  expect_identical(names(attr(up, "memberRanks")), up$set)
  expect_identical(attr(up, "memberRanks")[["GO:0045214"]],
                   enrichment(myoblast, go["GO:0045214"])$ranks)
  expect_identical(capture.output(print(up)), capture.output(print(up[seq_len(nrow(up)), ])))
  expect_identical(table[["es"]], as.data.frame(table)$es)
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_no_error(plot(up))
  expect_no_error(plot(table[0, ]))
  lost <- structure(data.frame(set = "a", es = 1), class = c("quillmore_table", "data.frame"))
  expect_error(plot(lost), class = "quillmore_error")
})

test_that("the strongest sets are chosen by padj, then |NES|, per direction", {
  x <- data.frame(set = letters[1:7], es = c(0.5, -0.4, 0.3, -0.6, 0.1, 0.45, -0.2),
                  nes = c(2, -1.5, 1.2, -3, 0.5, 1.9, NA),
                  padj = c(0.01, 0.01, 0.001, 0.2, 0.5, 0.01, 0.001))
  # A set without NES (too few null scores of its sign) still shows, by padj.
  expect_identical(quillmore:::topSets(x, 2)$set, c("c", "a", "b", "g"))
  noSignificance <- data.frame(set = letters[1:4], es = c(0.2, -0.6, 0.7, NaN))
  expect_identical(quillmore:::topSets(noSignificance, 5)$set, c("c", "a", "b"))
})

test_that("after data-frame work the table plots, or says what it has lost", {
  table <- enrichmentTable(myoblast, go[1:12], nperm = 0)
  other <- enrichmentTable(myoblast, go[13:20], nperm = 0)
  shorter <- enrichmentTable(myoblast[1:3000], go[1:12], nperm = 0)
  flipped <- enrichmentTable(-myoblast, go[1:12], nperm = 0)
  renamed <- table
  names(renamed)[names(renamed) == "set"] <- "name"
  text <- table
  text$es <- format(text$es)
  notes <- data.frame(set = table$set[1:5], note = "checked")
  cases <- list(
    list(transform(table, score = es * 2),        "drawn"),
    list(merge(table, notes),                     "drawn"),
    list(table[, c("set", "es", "size")],         "drawn"),
    list(rbind(table, table),                     "drawn"),
    list(rbind(table[1:5, ], table[6:12, ]),      "drawn"),
    list(renamed,                                 "^'x' has no column 'set'"),
    list(table[, c("es", "peak")],                "^'x' has no column 'set'"),
    list(text,                                    "^column 'es' of 'x' must be numeric, not a character vector"),
    list(rbind(table, other),                     "drawn"),
    list(rbind(table, flipped),                   "^'x' has no ranks for [0-9]+ sets? in its list of [0-9]+ genes: .*rbind\\(\\)"),
    list(rbind(table, shorter),                   "^'x' has no ranks for [0-9]+ sets?")
  )
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  for (case in cases) {
    # Any error other than the package's own fails the test.
    outcome <- tryCatch({
      plot(case[[1]], top = 20)
      "drawn"
    }, quillmore_error = conditionMessage)
    expect_match(outcome, case[[2]])
  }
  expect_s3_class(transform(table, score = es * 2), "quillmore_table")
  expect_s3_class(merge(table, notes), "quillmore_table")
})

test_that("plot arguments out of range are errors showing the value", {
  table <- enrichmentTable(myoblast, go[1:5], nperm = 0)
  cases <- list(
    list(list(labelWidth = NA),          "^'labelWidth' must be a single number in \\[0.05, 0.7\\], not NA$", "type"),
    list(list(labelWidth = NA_real_),    "^'labelWidth' must be a single number in \\[0.05, 0.7\\], not NA$", "value"),
    list(list(labelWidth = 0.95),        "not 0.95$",                                                      "value"),
    list(list(labelWidth = 0),           "not 0$",                                                         "value"),
    list(list(labelWidth = "wide"),      "not \"wide\"$",                                                  "type"),
    list(list(labelWidth = c(0.2, 0.3)), "not a numeric vector of length 2$",                              "type"),
    list(list(top = 0),                  "^'top' must be a whole number of at least 1, not 0$",            "value"),
    list(list(top = 2.5),                "not 2.5$",                                                       "value")
  )
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  for (case in cases)
    expect_error(do.call(plot, c(list(table), case[[1]])), case[[2]],
                 class = paste0("quillmore_error_", case[[3]]))
  expect_no_error(plot(table, labelWidth = 0.7))
})

test_that("labels are cut by bisection: O(log n) measurements, the longest prefix that fits", {
  cases <- list(
    list("short", 10, "short"),
    list(strrep("a", 10), 10, strrep("a", 10)),
    list(strrep("a", 11), 10, "aaaaaaa..."),
    list(strrep("b", 1000), 50, paste0(strrep("b", 47), "...")),
    list(strrep("c", 30000), 100, paste0(strrep("c", 97), "...")),
    list("abcdef", 2, "a..."),   # never cut to nothing
    list("set03", 5 * (1 - 1e-12), "set03")  # as wide, but for the last bits of another unit
  )
  for (case in cases) {
    calls <- 0
    measure <- function(s) {
      calls <<- calls + 1
      nchar(s)
    }
    expect_identical(quillmore:::fitLabels(case[[1]], case[[2]], measure), case[[3]])
    expect_lte(calls, 2 + ceiling(log2(nchar(case[[1]]))))
  }
})

test_that("names the pdf device cannot encode give one warning, not one per character", {
  table <- enrichmentTable(myoblast, go[1:6], nperm = 0)
  attr(table, "descriptions") <- NULL
  table$set <- paste(c("\u03b2-catenin", "\u4e2d\u6587", "\u0416"), table$set)
  names(attr(table, "memberRanks")) <- table$set
  path <- tempfile(fileext = ".pdf")
  grDevices::pdf(path)
  on.exit(grDevices::dev.off())
  warnings <- character()
  withCallingHandlers(plot(table), warning = function(w) {
    warnings <<- c(warnings, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
  expect_identical(warnings, paste("the device cannot encode some characters of the set names",
                                   "and drew dots instead; use a device with Unicode fonts,",
                                   "such as cairo_pdf() or png()"))
})
