go <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))

test_that("overlaps, core genes and membership match a count by hand", {
  table <- enrichmentTable(myoblast, go, nperm = 0)
  ids <- c("GO:0006936", "GO:0045214", "GO:0030239", "GO:0006260")
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  le <- withVisible(leadingEdgeAnalysis(table, sets = ids, genes = 1000))
  expect_false(le$visible)
  le <- le$value
  edges <- lapply(ids, function(id) table$leadingEdge[[match(id, table$set)]])
  for (i in seq_along(ids)) for (j in seq_along(ids)) {
    a <- edges[[i]]
    b <- edges[[j]]
    expect_identical(le$jaccard[ids[i], ids[j]],
                     length(intersect(a, b)) / length(union(a, b)))
  }
  all <- unlist(edges)
  counts <- table(all)
  expect_setequal(le$genes$gene, names(counts))
  expect_identical(le$genes$sets, as.vector(counts[le$genes$gene]))
  expect_identical(le$genes$rank, match(le$genes$gene, names(sort(myoblast, decreasing = TRUE))))
  expect_false(is.unsorted(-le$genes$sets))
  expect_setequal(rownames(le$membership), ids)
  for (id in ids)
    expect_setequal(colnames(le$membership)[le$membership[id, ] == 1],
                    edges[[match(id, ids)]])
  # By rank, the heat map's genes run down the list.
  expect_false(is.unsorted(match(colnames(le$membership), names(sort(myoblast, decreasing = TRUE)))))
})

test_that("the top sets are chosen by padj and the heat map keeps par()", {
  set.seed(2)
  table <- enrichmentTable(myoblast, go, nperm = 500)
  path <- tempfile(fileext = ".png")
  grDevices::png(path, 1600, 900)
  graphics::par(mar = c(1, 2, 3, 4), las = 1)
  before <- graphics::par(c("mar", "las", "mfrow", "cex"))
  le <- leadingEdgeAnalysis(table, top = 5, genes = 50, order = "cluster")
  expect_identical(graphics::par(c("mar", "las", "mfrow", "cex")), before)
  grDevices::dev.off()
  expect_gt(file.size(path), 5000)
  best <- table$set[order(table$padj, -abs(table$nes))][1:5]
  expect_setequal(rownames(le$jaccard), best)
  expect_identical(dim(le$membership), c(5L, 50L))
  le2 <- leadingEdgeAnalysis(table, top = 30, alpha = 0.01, plot = FALSE)
  expect_setequal(rownames(le2$jaccard), table$set[!is.na(table$padj) & table$padj <= 0.01])
})

test_that("tables and arguments it cannot use are classed errors", {
  table <- enrichmentTable(myoblast, go, nperm = 0)
  noEdges <- table[, c("set", "es", "size")]
  cases <- list(
    list(list(table = noEdges),                       "no list column 'leadingEdge'"),
    list(list(table = data.frame(a = 1)),             "'table' must be a table of enrichmentTable()"),
    list(list(sets = "GO:1"),                         "'sets' names 1 set not in the table: 'GO:1'"),
    list(list(sets = 3),                              "'sets' must be a character vector"),
    list(list(top = 0),                               "'top' must be a whole number"),
    list(list(genes = 2.5),                           "'genes' must be a whole number"),
    list(list(order = "size"),                        "'arg' should be one of")
  )
  for (case in cases) {
    args <- list(table = table, plot = FALSE)
    args[names(case[[1]])] <- case[[1]]
    expect_error(do.call(leadingEdgeAnalysis, args), case[[2]], fixed = TRUE, info = case[[2]])
  }
  set.seed(1)
  significant <- enrichmentTable(myoblast, go[1:2], nperm = 100, eps = 1)
  expect_error(leadingEdgeAnalysis(significant, alpha = 0, plot = FALSE),
               "no set of 'table' has padj at most 'alpha' \\(0\\)", class = "quillmore_error_value")
})
