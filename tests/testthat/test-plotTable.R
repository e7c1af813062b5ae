go <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))

test_that("the table plots its top sets, keeps par() and returns itself", {
  table <- enrichmentTable(myoblast, go, nperm = 0)
  path <- tempfile(fileext = ".png")
  grDevices::png(path, 900, 600)
  graphics::par(mar = c(1, 2, 3, 4), cex = 0.9)
  before <- graphics::par(c("mar", "cex", "mfrow"))
  drawn <- withVisible(plot(table, top = 3))
  after <- graphics::par(c("mar", "cex", "mfrow"))
  grDevices::dev.off()
  expect_identical(after, before)
  expect_false(drawn$visible)
  expect_identical(drawn$value, table)
  expect_gt(file.size(path), 5000)
})

test_that("rows of the table subset, print and plot as a data frame does", {
  table <- enrichmentTable(myoblast, go, nperm = 0)
  up <- table[table$es > 0, ]
  expect_s3_class(up, c("quillmore_table", "data.frame"))
  expect_identical(names(attr(up, "memberRanks")), up$set)
  expect_identical(attr(up, "memberRanks")[["GO:0045214"]],
                   enrichment(myoblast, go["GO:0045214"])$ranks)
  expect_identical(capture.output(print(up)), capture.output(print(as.data.frame(up))))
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
