# NEWS.md is where the history is written; inst/NEWS.Rd, which utils::news()
# reads entry by entry, is generated from it by tools/make-news-rd.R.

test_that("inst/NEWS.Rd is NEWS.md's, and news() has one entry per bullet", {
  root <- Sys.getenv("QUILLMORE_ROOT")
  skip_if(!nzchar(root) || !file.exists(file.path(root, "tools", "make-news-rd.R")),
          "needs the source checkout (QUILLMORE_ROOT)")
  skip_if_not_installed("commonmark")
  skip_if_not_installed("xml2")
  tool <- new.env()
  sys.source(file.path(root, "tools", "make-news-rd.R"), tool)
  md <- file.path(root, "NEWS.md")
  expect_identical(readLines(file.path(root, "inst", "NEWS.Rd"), encoding = "UTF-8"),
                   tool$newsRd(md, "quillmore"),
                   label = "inst/NEWS.Rd (run Rscript tools/make-news-rd.R after editing NEWS.md)")
  news <- utils::news(package = "quillmore")
  expect_identical(nrow(news), sum(grepl("^\\* ", readLines(md, encoding = "UTF-8"))))
  expect_true(all(c("0.99.0", "0.1.0") %in% news$Version))
})
