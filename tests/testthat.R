library(testthat)
library(quillmore)

test_check("quillmore")
