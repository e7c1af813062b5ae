drawPng <- function(result, ...) {
  path <- tempfile(fileext = ".png")
  grDevices::png(path, width = 800, height = 600)
  on.exit(grDevices::dev.off())
  returned <- withVisible(plot(result, ...))
  list(path = path, returned = returned)
}

expectPng <- function(path) {
  bytes <- readBin(path, "raw", 8)
  expect_identical(bytes, as.raw(c(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a)))
  expect_gt(file.size(path), 5000)
}

# Every parameter that can be set, less those that describe the last plot
# drawn (its coordinates and tick marks), which any plot changes.
settablePar <- function() {
  p <- graphics::par(no.readonly = TRUE)
  p[setdiff(names(p), c("usr", "xaxp", "yaxp"))]
}

stats6 <- c(a = 1, b = 3, c = -2, d = 0.5, e = 3, f = -1)

test_that("the enrichment plot draws into a PNG and returns its argument", {
  go <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
  for (id in c("GO:0045214", "GO:0006260")) {  # positive and negative scores
    e <- enrichment(myoblast, go[id])
    drawn <- drawPng(e)
    expectPng(drawn$path)
    expect_false(drawn$returned$visible)
    expect_identical(drawn$returned$value, e)
  }
})

test_that("small, titled and undefined results plot too", {
  expectPng(drawPng(enrichment(stats6, "a"), main = "custom title")$path)
  zero <- suppressWarnings(enrichment(c(a = 0, b = 1, c = 0), "a"))
  expectPng(drawPng(zero)$path)
})

test_that("the plot puts par() back as it found it, on devices of any size", {
  e <- enrichment(myoblast, readGmt(system.file("extdata", "myoblast-go.gmt",
                                                package = "quillmore"))["GO:0045214"])
  devices <- list(
    list("png 800x600",        function(f) grDevices::png(f, 800, 600),             list()),
    list("png 100x100",        function(f) grDevices::png(f, 100, 100),             list()),
    list("pdf 7x1.8 in",       function(f) grDevices::pdf(f, 7, 1.8),               list()),
    list("png 1500x500 300dpi", function(f) grDevices::png(f, 1500, 500, res = 300), list()),
    # layout() resets cex, and the grid must come back before cex does.
    list("user cex",           function(f) grDevices::png(f, 800, 600),             list(cex = 0.7)),
    list("user grid",          function(f) grDevices::png(f, 800, 600),
         list(mfrow = c(2, 2), mar = c(2, 2, 1, 1), las = 2))
  )
  for (device in devices) {
    device[[2]](tempfile())
    graphics::par(device[[3]])
    before <- settablePar()
    expect_no_error(plot(e))
    after <- settablePar()
    grDevices::dev.off()
    changed <- names(before)[!mapply(identical, before, after)]
    expect(length(changed) == 0,
           sprintf("%s: par() changed: %s", device[[1]], paste(changed, collapse = ", ")))
  }
})

test_that("a device too small for the margins gives R's own error and keeps par()", {
  grDevices::png(tempfile(), 50, 50)
  on.exit(grDevices::dev.off())
  graphics::par(cex = 0.7)
  before <- settablePar()
  expect_error(plot(enrichment(stats6, "a")), "figure margins too large")
  expect_identical(settablePar(), before)
  expect_false(graphics::par("new"))
})

test_that("arguments in ... override the score panel's defaults", {
  path <- tempfile(fileext = ".pdf")
  grDevices::pdf(path, compress = FALSE)
  expect_no_error(plot(enrichment(stats6, "e"), ylim = c(-1, 1), xlab = "my xlab", type = "l"))
  grDevices::dev.off()
  content <- readLines(path, warn = FALSE)
  expect_identical(substr(content[1], 1, 4), "%PDF")
  # Tick labels of ylim = c(-1, 1); the default would span 0..0.8 only.
  expect_true(any(grepl("(-1.0) Tj", content, fixed = TRUE, useBytes = TRUE)))
  expect_true(any(grepl("y xlab)", content, fixed = TRUE, useBytes = TRUE)))  # the PDF kerns "my"
})
