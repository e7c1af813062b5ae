test_that("objects are described as a user would name them", {
  describeObject <- quillmore:::describeObject
  cases <- list(
    list(NULL,                             "NULL"),
    list(sum,                              "a function"),
    list(function(x) x,                    "a function"),
    list(new.env(),                        "an environment"),
    list(matrix(1, 2, 2),                  "a numeric matrix"),
    list(matrix("a"),                      "a character matrix"),
    list(array(1L, c(1, 1, 1)),            "an integer array"),
    list(data.frame(a = 1),                "a data frame"),
    list(factor("a"),                      "a factor"),
    list(list(),                           "an empty list"),
    list(list(a = "x", b = factor("y")),   "a list of 2 sets"),
    list(list("x"),                        "a list of 1 set"),
    list(list(1, "x"),                     "a list of 2 elements"),
    list(c("a", "b", "c"),                 "a character vector of length 3"),
    list(1.5,                              "a numeric vector of length 1"),
    list(integer(),                        "an integer vector of length 0"),
    list(TRUE,                             "a logical vector of length 1"),
    list(Sys.Date(),                       "an object of class 'Date'"),
    list(quote(x),                         "an object of type symbol")
  )
  for (case in cases) expect_identical(describeObject(case[[1]]), case[[2]])
})

test_that("numbers in messages show enough digits to be told apart", {
  formatValue <- quillmore:::formatValue
  cases <- list(list(1, "1"), list(-3, "-3"), list(1e10, "10000000000"), list(2^31, "2147483648"),
                list(0.5, "0.5"), list(1 + 1e-15, "1.000000000000001"), list(0.1, "0.1"),
                list(3 - 2^-51, "2.9999999999999996"), list(NA_real_, "NA"), list(NaN, "NaN"),
                list(-Inf, "-Inf"), list(NA_integer_, "NA"))
  for (case in cases) expect_identical(formatValue(case[[1]]), case[[2]])
})

test_that("every error of the package has the class of its kind", {
  stats <- c(a = 1, b = -1)
  calls <- list(
    list(quote(enrichment(1, "a")),                           "names"),
    list(quote(enrichment("a", "a")),                         "type"),
    list(quote(enrichment(c(a = NaN), "a")),                  "value"),
    list(quote(enrichment(stats, list("a", "b"))),            "type"),
    list(quote(enrichment(stats, "zz")),                      "empty_set"),
    list(quote(enrichment(stats, "a", name = 1)),             "type"),
    list(quote(enrichment(c(a = 1e308, b = 1e308), "a")),     "overflow"),
    list(quote(enrichmentTable(stats, data.frame(x = "a"))),  "type"),
    list(quote(enrichmentTable(stats, list(x = "a", x = "b"))), "names"),
    list(quote(enrichmentTable(stats, list(x = "a"), minSize = NA)), "type"),
    list(quote(runningScore(1, 1.5)),                         "value"),
    list(quote(runningScore(1, 2)),                           "value"),
    list(quote(runningScore(factor(1), 1)),                   "type"),
    list(quote(runningScore(1, seq_len(2^31))),               "size"),
    list(quote(readGmt(1)),                                   "type"),
    list(quote(readGmt(tempfile())),                          "file"),
    list(quote(readGmt(tempdir())),                           "file")
  )
  for (case in calls) {
    err <- tryCatch(eval(case[[1]]), error = identity)
    expect_s3_class(err, c(paste0("quillmore_error_", case[[2]]), "quillmore_error", "error", "condition"),
                    exact = TRUE)
    expect_null(conditionCall(err))
    # Fragments: a lower-case start, no final period.
    expect_match(conditionMessage(err), "^['a-z].*[^.]$")
  }
  caught <- tryCatch(enrichment(stats, "zz"), quillmore_error = function(e) "caught")
  expect_identical(caught, "caught")
})
