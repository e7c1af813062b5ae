# The report in a real browser: headless Chromium loads index.html and every
# set page from the file system, sorts and filters the table through its
# controls, and screenshots the index and a set page.
skip_if(!nzchar(chromiumPath()), "no chromium on PATH")
skip_if_not_installed("DT")
skip_if_not_installed("jsonlite")
skip_if_not_installed("png")

go <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
set.seed(4)
table <- enrichmentTable(myoblast, go, nperm = 500, minSize = 1, maxSize = Inf)
dir <- file.path(tempfile("report-"), "report")
dir.create(dirname(dir))
index <- writeReport(table, dir, top = 4)
pages <- sort(list.files(file.path(dir, "sets"), full.names = TRUE))

harness <- function() {
  path <- tempfile("harness-", fileext = ".html")
  script <- test_path("fixtures", "report-harness.js")
  writeLines(c("<!DOCTYPE html><html><body><pre id=\"result\">pending</pre>",
               "<iframe id=\"frame\" width=\"1280\" height=\"1000\"></iframe><script>",
               sprintf("const indexUrl = %s;", jsonlite::toJSON(fileUrl(index), auto_unbox = TRUE)),
               sprintf("const pageUrls = %s;", jsonlite::toJSON(vapply(pages, fileUrl, ""))),
               "const filterText = \"GO:0006260\";",
               readLines(script), "</script></body></html>"), path)
  path
}

# What the harness saw, and the console lines of its run.
harnessRun <- runChromium(fileUrl(harness()), "--dump-dom", extra = "--allow-file-access-from-files")
result <- local({
  dom <- paste(harnessRun$stdout, collapse = "\n")
  json <- regmatches(dom, regexpr("(?s)<pre id=\"result\">.*?</pre>", dom, perl = TRUE))
  json <- gsub("^<pre id=\"result\">|</pre>$", "", json)
  text <- gsub("&quot;", "\"", gsub("&amp;", "&", json))
  tryCatch(jsonlite::fromJSON(text, simplifyVector = FALSE),
           error = function(e) list(harnessError = if (length(text)) text else "no result"))
})

test_that("every page loads with no console message and no missing resource", {
  expect_null(result$harnessError)
  expect_identical(consoleLines(harnessRun), character())
  expect_true(result$index$ready)
  expect_identical(result$index$missing, list())
  expect_identical(result$index$rows, 20L)
  expect_identical(result$index$setLinks, 4L)
  expect_match(result$index$info, "Showing 1 to 20 of 20 entries")
  # Sorting by the es header: ascending, then descending.
  first <- as.numeric(unlist(result$sortFirst))
  second <- as.numeric(unlist(result$sortSecond))
  expect_identical(first, sort(signif(table$es, 4)))
  expect_identical(second, sort(signif(table$es, 4), decreasing = TRUE))
  # The search box keeps the one matching set.
  expect_identical(unlist(result$filtered), "GO:0006260")
  expect_length(result$pages, 4)
  top <- quillmore:::reportRows(table, 4)
  for (i in seq_along(result$pages)) {
    page <- result$pages[[i]]
    expect_identical(page$missing, list())
    expect_identical(page$images, 1L)
    expect_match(page$heading, table$set[top[i]], fixed = TRUE)
    expect_identical(page$genes, table$leadingEdgeSize[top[i]])
  }
})

# Shares of the pixels of a screenshot, within a box (left, top, width,
# height in CSS pixels) or all: not near white, and in the red of rising
# and the blue of falling sets.
pixelShares <- function(img, box = c(0, 0, dim(img)[2], dim(img)[1])) {
  cols <- seq(max(1, floor(box[1]) + 1), min(dim(img)[2], floor(box[1] + box[3])))
  rows <- seq(max(1, floor(box[2]) + 1), min(dim(img)[1], floor(box[2] + box[4])))
  rgb <- img[rows, cols, 1:3, drop = FALSE]
  flat <- matrix(rgb, ncol = 3)
  list(inked = mean(rowSums(flat < 0.85) > 0),
       red = mean(flat[, 1] > 0.6 & flat[, 2] < 0.35 & flat[, 3] < 0.3),
       blue = mean(flat[, 3] > 0.5 & flat[, 1] < 0.3 & flat[, 2] < 0.55),
       colours = length(unique(drop(round(flat * 255) %*% c(65536, 256, 1)))))
}

test_that("screenshots of the index and of a set page show the table and the plot", {
  shot <- function(url, height) {
    path <- tempfile(fileext = ".png")
    run <- runChromium(url, paste0("--screenshot=", path), height = height)
    expect_identical(consoleLines(run), character())
    png::readPNG(path)
  }
  front <- shot(fileUrl(index), 5000)
  page <- shot(fileUrl(pages[1]), 1400)
  expect_identical(dim(front)[1:2], c(5000L, 1280L))
  tableBox <- unlist(result$index$tableBox)
  plotBox <- unlist(result$index$plotBox)
  expect_lt(tableBox[2] + tableBox[4], 5000)  # the whole table is in the shot
  # The table's box holds text on every row; the top-sets plot its red barcodes.
  expect_gt(pixelShares(front, tableBox)$inked, 0.02)
  expect_gt(pixelShares(front, plotBox)$red, 0.002)
  whole <- pixelShares(front)
  expect_gt(whole$colours, 200)
  # The set page: its enrichment plot (the top set falls: blue) and the gene list.
  expect_lt(table$es[quillmore:::reportRows(table, 1)], 0)
  shown <- pixelShares(page)
  expect_gt(shown$inked, 0.03)
  expect_gt(shown$blue, 0.001)
  expect_gt(shown$colours, 200)
})
