go <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))

test_that("a set's plot from the table has enrichment()'s curve and numbers, to the bit", {
  for (weight in c(1, 2)) {
    set.seed(3)
    table <- enrichmentTable(myoblast, go, nperm = 500, weight = weight)
    for (id in c("GO:0045214", "GO:0006260")) {
      set.seed(3)
      direct <- enrichment(myoblast, go[id], nperm = 500, weight = weight)
      # Rows taken, columns added, a table merged on: the table keeps what it plots.
      kept <- list(table[table$set != "GO:0006936", ], transform(table, twice = 2 * es),
                   merge(table, data.frame(set = id, note = "checked")))
      for (x in kept) {
        rebuilt <- quillmore:::tableEnrichment(x, id)
        for (field in c("score", "es", "peak", "leadingEdge", "ranks", "size", "stats", "nes",
                        "pval", "weight"))
          expect_identical(rebuilt[[field]], direct[[field]],
                           label = paste(id, field, "at weight", weight))
      }
    }
  }
})

test_that("plot(table, set =) and plot(table, sets =) draw, keep par() and return the table", {
  table <- enrichmentTable(myoblast, go, nperm = 0)
  cases <- list(list(set = "GO:0045214"), list(sets = "GO:0006260"),
                list(sets = table$set[1:8]), list(sets = table$set[1:3], main = "three"))
  for (case in cases)
    expectPlotReturns(function() do.call(plot, c(list(table), case)), table, 900, 700)
})

test_that("sets the plot cannot draw get classed errors naming the argument", {
  table <- enrichmentTable(myoblast, go, nperm = 0)
  bare <- table
  attr(bare, "stats") <- NULL
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  cases <- list(
    list(list(set = "GO:9999999"),                         "'set' names 1 set not in the table: 'GO:9999999'"),
    list(list(sets = c("GO:0045214", "nope")),             "'sets' names 1 set not in the table: 'nope'"),
    list(list(set = table$set[1:2]),                       "'set' must be one set ID"),
    list(list(set = "GO:0045214", sets = "GO:0006260"),    "not both"),
    list(list(sets = 1:3),                                 "'sets' must be a character vector"),
    list(list(sets = paste0("s", 1:13)),                   "at most 12"),
    list(list(x = bare, set = "GO:0045214"),               "not kept the ranked statistics")
  )
  for (case in cases) {
    args <- list(x = table)
    args[names(case[[1]])] <- case[[1]]
    error <- expect_error(do.call(plot, args), class = "quillmore_error")
    expect_match(conditionMessage(error), case[[2]], fixed = TRUE)
  }
})

test_that("titles carry descriptions but not URLs; ends are the classes or the signs", {
  expect_identical(quillmore:::describedIds(c("a", "b", "c", "d"),
                                            c(a = "muscle", b = "https://example.org/b", c = "")),
                   c("a muscle", "b", "c", "d"))
  table <- enrichmentTable(myoblast, go, nperm = 0)
  e <- quillmore:::tableEnrichment(table, "GO:0045214")
  expect_identical(quillmore:::enrichmentTitle(e), "GO:0045214 sarcomere organization")
  expect_identical(quillmore:::enrichmentEnds(e), c("positive", "negative"))
  set.seed(1)
  expect_warning(labelled <- suppressMessages(labelEnrichmentTable(myoblastExpr, go[1:3], myoblastTime,
                                                                  nperm = 5)), "fewer than 20")
  expect_identical(quillmore:::enrichmentEnds(quillmore:::tableEnrichment(labelled, labelled$set[1])),
                   c("72h", "0h"))
})

test_that("the statistic axis is not set by one outlier", {
  lim <- quillmore:::statLimits(myoblast)
  q <- stats::quantile(myoblast, c(0.005, 0.995), names = FALSE, type = 1)
  expect_identical(lim, 2 * q)  # -10.2 and 43.8 lie beyond
  expect_lt(sum(myoblast < lim[1] | myoblast > lim[2]), 12)
  expect_identical(quillmore:::statLimits(c(3, 2, 1)), c(0, 3))
  expect_identical(quillmore:::statLimits(c(0, 0)), c(-1, 1))
})

test_that("the falling colour marks falling sets", {
  expect_identical(quillmore:::directionColour(-0.3), quillmore:::fallingColour)
  expect_identical(quillmore:::directionColour(0.3), quillmore:::risingColour)
  expect_identical(quillmore:::directionColour(NaN), quillmore:::risingColour)
})

test_that("a table of many rankings plots a set in the ranking named", {
  course <- enrichmentTable(myoblastTimes[, 1:2], go[1:6], nperm = 0)
  ranking <- colnames(myoblastTimes)[2]
  expectPlotReturns(function() plot(course, set = course$set[1], ranking = ranking), course)
  expectPlotReturns(function() plot(course[course$ranking == ranking, ], sets = names(go)[1:3]),
                    course[course$ranking == ranking, ])
  one <- quillmore:::rankingRows(course, ranking)
  expect_identical(quillmore:::tableEnrichment(one, course$set[1])$score,
                   enrichment(myoblastTimes[, ranking], go[course$set[1]], nperm = 0)$score)
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_error(plot(course, set = course$set[1]), "'ranking' must name the ranking to plot",
               class = "quillmore_error_value")
  expect_error(plot(course, set = course$set[1], ranking = "96h"),
               "'ranking' is '96h', which is not in the table", class = "quillmore_error_value")
})
