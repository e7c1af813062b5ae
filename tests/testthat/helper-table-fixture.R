# The input and the runs of the table fixture (fixtures/tables.rds): a few
# enrichment tables and enrichment() results under fixed seeds, with
# permutation and multilevel significance. test-tables-fixture.R compares
# them with the fixture bit for bit; tools/make-table-fixture.R writes it.
tableFixtureInput <- function() {
  set.seed(20261221)
  n <- 400
  stats <- stats::setNames(round(stats::rnorm(n) + stats::rexp(n) / 3, 2), paste0("g", seq_len(n)))
  ranked <- names(sort(stats, decreasing = TRUE))
  sizes <- c(5, 12, 12, 25, 40, 60)
  sets <- stats::setNames(lapply(sizes, function(k) sample(names(stats), k)),
                          paste0("random", seq_along(sizes)))
  # Strong sets on both sides, so that multilevel splitting refines them, and
  # a set that scores high up but is low overall (the tails then differ).
  sets$top <- ranked[seq(1, 60, by = 3)]
  sets$bottom <- ranked[n + 1 - seq(1, 45, by = 3)]
  sets$split <- c(ranked[2:4], ranked[n - 0:8])
  list(stats = stats, sets = sets)
}

tableFixtureRuns <- function(input = tableFixtureInput()) {
  force(input)  # draws under its own seed, before the runs set theirs
  run <- function(seed, f) { set.seed(seed); suppressWarnings(f()) }
  list(
    both = run(1, function() enrichmentTable(input$stats, input$sets, nperm = 300, minSize = 1)),
    up = run(2, function() enrichmentTable(input$stats, input$sets, nperm = 300, tail = "up",
                                           minSize = 1)),
    down = run(3, function() enrichmentTable(input$stats, input$sets, nperm = 300, tail = "down",
                                             threads = 2, minSize = 1)),
    upScores = enrichmentTable(input$stats, input$sets, nperm = 0, tail = "up", minSize = 1),
    downScores = enrichmentTable(input$stats, input$sets, nperm = 0, tail = "down", minSize = 1),
    enrichmentBoth = run(4, function() enrichment(input$stats, input$sets["top"], nperm = 300)),
    enrichmentDown = run(5, function() enrichment(input$stats, input$sets["split"], nperm = 300,
                                                  tail = "down")),
    enrichmentUpScore = enrichment(input$stats, input$sets["split"], nperm = 0, tail = "up")
  )
}
