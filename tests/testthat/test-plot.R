drawPng <- function(result, ...) {
  path <- tempfile(fileext = ".png")
  grDevices::png(path, width = 800, height = 600)
  on.exit(grDevices::dev.off())
  parBefore <- graphics::par(no.readonly = TRUE)
  returned <- withVisible(plot(result, ...))
  list(path = path, returned = returned, parBefore = parBefore,
       parAfter = graphics::par(no.readonly = TRUE))
}

expectPng <- function(path) {
  bytes <- readBin(path, "raw", 8)
  expect_identical(bytes, as.raw(c(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a)))
  expect_gt(file.size(path), 5000)
}

test_that("the enrichment plot draws into a PNG and restores par()", {
  go <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
  for (id in c("GO:0045214", "GO:0006260")) {  # positive and negative scores
    e <- enrichment(myoblast, go[id])
    drawn <- drawPng(e)
    expectPng(drawn$path)
    expect_false(drawn$returned$visible)
    expect_identical(drawn$returned$value, e)
    expect_identical(drawn$parAfter, drawn$parBefore)
  }
})

test_that("small, titled and undefined results plot too", {
  stats <- c(a = 1, b = 3, c = -2, d = 0.5, e = 3, f = -1)
  expectPng(drawPng(enrichment(stats, "a"), main = "custom title")$path)
  zero <- suppressWarnings(enrichment(c(a = 0, b = 1, c = 0), "a"))
  expectPng(drawPng(zero)$path)
  path <- tempfile(fileext = ".pdf")
  grDevices::pdf(path)
  plot(enrichment(stats, "c"))
  grDevices::dev.off()
  expect_identical(readBin(path, "raw", 4), charToRaw("%PDF"))
})
