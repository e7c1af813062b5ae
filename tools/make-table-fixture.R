# Writes tests/testthat/fixtures/tables.rds: the runs of
# tests/testthat/helper-table-fixture.R, which test-tables-fixture.R compares
# with it bit for bit. Made again when the random streams were keyed by the run (the null by
# sample, multilevel by set size and side) instead of by chunk and first set,
# with scores unchanged; run again only when a change of results is
# intended, and say why.
# From the package root, package installed: Rscript tools/make-table-fixture.R
suppressPackageStartupMessages(library(quillmore))
source("tests/testthat/helper-table-fixture.R")
saveRDS(tableFixtureRuns(), "tests/testthat/fixtures/tables.rds", version = 2)
