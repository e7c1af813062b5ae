# Memberships as a data frame: factors, a repeated row, NA and empty genes,
# and a set ("C") whose only row has no gene.
long <- data.frame(
  gs_name = factor(c("B", "A", "B", "B", "A", "C", "A", "B")),
  gene_symbol = factor(c("x", "y", "x", NA, "z", NA, "", "w")),
  stringsAsFactors = TRUE
)
wanted <- list(B = c("x", "w"), A = c("y", "z"), C = character())

test_that("a long data frame becomes sets in order of first appearance", {
  expect_identical(asGeneSets(long), wanted)
  # The same memberships in other layouts: other column names, columns found
  # by name in any position, or given by name or number.
  plain <- data.frame(gs_name = as.character(long$gs_name), gene_symbol = as.character(long$gene_symbol))
  layouts <- list(
    stats::setNames(plain, c("term", "gene")),
    stats::setNames(plain, c("Pathway", "SYMBOL")),
    stats::setNames(plain, c("first", "second")),
    data.frame(gene = plain$gene_symbol, extra = 1, gs_name = plain$gs_name),
    data.frame(g = plain$gene_symbol, s = plain$gs_name)
  )
  for (layout in layouts[1:4]) expect_identical(asGeneSets(layout), wanted)
  expect_identical(asGeneSets(layouts[[5]], set = "s", gene = 1), wanted)
  expect_identical(asGeneSets(data.frame(s = c("a", "a", "b"), id = c(5L, 100000L, NA))),
                   list(a = c("5", "100000"), b = character()))
  expect_identical(asGeneSets(data.frame(s = "a", id = 1e5)), list(a = "100000"))
  expect_identical(asGeneSets(data.frame(s = character(), g = character())),
                   stats::setNames(list(), character()))
})

test_that("set descriptions are kept as readGmt() keeps them", {
  msigdb <- data.frame(gs_name = c("M", "M", "C"), gene_symbol = c("g1", "g2", "g3"),
                       entrez_gene = 1:3, gs_description = c("muscle", "muscle", NA))
  three <- data.frame(s = c("M", "M", "C"), g = c("g1", "g2", "g3"), d = c("muscle", "muscle", "cycle"))
  cases <- list(
    list(asGeneSets(msigdb), c(M = "muscle", C = NA)),
    list(asGeneSets(three), c(M = "muscle", C = "cycle")),
    list(asGeneSets(three, descriptions = "d"), c(M = "muscle", C = "cycle")),
    list(asGeneSets(msigdb[1:3], descriptions = c(C = "cycle", other = "x")), c(M = NA, C = "cycle")),
    list(asGeneSets(three[1:2], descriptions = data.frame(term = c("C", "M"), name = c("c", "m"))),
         c(M = "m", C = "c")),
    list(asGeneSets(three, descriptions = FALSE), NULL),
    # A third column named as gene IDs is not taken for descriptions.
    list(asGeneSets(msigdb[1:3]), NULL)
  )
  for (case in cases) {
    expect_identical(unclass(case[[1]])[c("M", "C")], list(M = c("g1", "g2"), C = "g3"))
    expect_identical(attr(case[[1]], "descriptions"), case[[2]])
  }
  # A third column with two values for a set is not read as descriptions
  # (it may be a second gene ID), unless named as them.
  twoValues <- data.frame(s = c("M", "M"), g = c("a", "b"), d = c("one", "two"))
  expect_null(attr(asGeneSets(twoValues), "descriptions"))
  expect_error(asGeneSets(twoValues, descriptions = "d"),
               "^column 'd' of 'twoValues' \\(descriptions\\) holds more than one description for 1 set: 'M'",
               class = "quillmore_error_value")
})

test_that("missing set IDs and unusable columns are errors naming them", {
  cases <- list(
    list(quote(asGeneSets(data.frame(s = c("a", NA, ""), g = "x"))),
         "^'x' has 2 rows with an NA or empty set ID in column 's'; the first is row 2$", "names"),
    list(quote(asGeneSets(data.frame(s = factor(c("a", NA)), g = "x"))), "the first is row 2$", "names"),
    list(quote(asGeneSets(data.frame(s = "a"))),
         "^'x' must have at least two columns, set IDs and gene IDs; it has 1$", "type"),
    list(quote(asGeneSets(data.frame(s = "a", g = 1.5))),
         "^column 'g' of 'x' \\(gene IDs\\) must hold character IDs", "type"),
    list(quote(asGeneSets(data.frame(s = "a", g = "x"), set = "zz")),
         "^'set' must name a column of 'x' or give its number in 1..2, not 'zz'$", "value"),
    list(quote(asGeneSets(data.frame(s = "a", g = "x"), set = 2, gene = "g")),
         "^'set' and 'gene' are the same column of 'x' \\('g'\\)", "value"),
    list(quote(asGeneSets(data.frame(s = "a", g = "x"), descriptions = 1:2)),
         "^'descriptions' must be NULL, FALSE, a column of 'x'", "type"),
    list(quote(asGeneSets(c("a", "b"))),
         "^'x' must be a named list of character vectors, a data frame of set and gene IDs, or a GSEABase 'GeneSetCollection', not a character vector of length 2$",
         "type"),
    list(quote(asGeneSets(list(a = "x"), "extra")),
         "^unused argument to asGeneSets\\(\\): an unnamed value$", "argument")
  )
  for (case in cases)
    expect_error(eval(case[[1]]), case[[2]], class = paste0("quillmore_error_", case[[3]]))
  # Messages name the variable the caller passed.
  sets <- data.frame(s = NA, g = "x")
  expect_error(enrichmentTable(c(x = 1), sets), "^'sets' has 1 row with an NA or empty set ID")
  set <- sets
  expect_error(enrichment(c(x = 1), set), "^'set' has 1 row with an NA or empty set ID")
})

test_that("a list is returned as it is", {
  sets <- suppressWarnings(readGmt(test_path("fixtures", "awkward.gmt")))
  expect_identical(asGeneSets(sets), sets)
  expect_identical(asGeneSets(list(1:3)), list(1:3))  # enrichmentTable() judges it
})

test_that("enrichmentTable() and enrichment() take a data frame as they take the list", {
  stats <- c(a = 1, b = 3, c = -2, d = 0.5, e = 3, f = -1)
  long <- data.frame(term = c("up", "down", "up", "down", "down"), gene = c("e", "c", "a", "f", "b"))
  asList <- list(up = c("e", "a"), down = c("c", "f", "b"))
  expect_identical(enrichmentTable(stats, long, nperm = 0, minSize = 1),
                   enrichmentTable(stats, asList, nperm = 0, minSize = 1))
  expect_identical(enrichment(stats, long[long$term == "down", ], nperm = 0),
                   enrichment(stats, asList["down"], nperm = 0))
  expect_error(enrichment(stats, long), "^'set' must be one set.*not a list of 2 sets")
})

test_that("a GSEABase collection or set becomes the list of its sets", {
  skip_if_not_installed("GSEABase")
  collection <- GSEABase::GeneSetCollection(list(
    GSEABase::GeneSet(c("a", "b"), setName = "s1"),
    GSEABase::GeneSet(c("c", "a"), setName = "s2", shortDescription = "second")
  ))
  sets <- asGeneSets(collection)
  expect_identical(unclass(sets)[c("s1", "s2")], list(s1 = c("a", "b"), s2 = c("c", "a")))
  expect_identical(attr(sets, "descriptions"), c(s1 = "", s2 = "second"))
  expect_identical(asGeneSets(collection[["s2"]]),
                   structure(list(s2 = c("c", "a")), descriptions = c(s2 = "second")))
  expect_identical(names(asGeneSets(GSEABase::GeneSetCollection(list()))), character())

  stats <- c(a = 1, b = 3, c = -2)
  expect_identical(enrichmentTable(stats, collection, nperm = 0, minSize = 1),
                   enrichmentTable(stats, sets, nperm = 0, minSize = 1))
  for (one in list(collection["s2"], collection[["s2"]]))
    expect_identical(enrichment(stats, one, nperm = 0), enrichment(stats, list(s2 = c("c", "a")), nperm = 0))
  expect_error(enrichment(stats, collection), "^'set' must be one set.*not a list of 2 sets")
  expect_error(enrichment(stats, GSEABase::GeneSet("a")),
               "^'set' is a 'GeneSet' without a set name", class = "quillmore_error_names")
})

test_that("data frames: the gene column is found by the ranked list, wide tables are refused", {
  stats <- c(g1 = 3, g2 = 2, g3 = 1, g4 = -1, g5 = -2, "101" = 0.5, "102" = -0.5)
  ids <- names(stats)
  two <- list(A = c("g1", "g2"), B = "g3")
  cases <- list(
    # Unknown names, genes first: the column whose values are in the list.
    list(data.frame(V1 = c("g1", "g2", "g3"), V2 = c("A", "A", "B")), two),
    list(data.frame(id = factor(c("g1", "g2", "g3")), grp = c("A", "A", "B"), n = 1:3), two),
    # A third column of gene IDs (newer MSigDB tables): the one the list uses.
    list(data.frame(gs_name = c("A", "A", "B"), gene_symbol = c("g1", "g2", "g3"),
                    ncbi_gene = c(101, 102, 7)), two),
    list(data.frame(gs_name = c("A", "A", "B"), gene_symbol = c("x1", "x2", "x3"),
                    ncbi_gene = c(101, 102, 101)), list(A = c("101", "102"), B = "101")),
    list(data.frame(term = c("A", "A", "B"), gene = c("g1", "g2", "g3"),
                    entrez = c("101", "102", "7")), two),
    # A numeric weight per row.
    list(data.frame(term = c("A", "A", "B"), gene = c("g1", "g2", "g3"),
                    weight = c(0.5, 1, 2)), two)
  )
  for (case in cases) {
    sets <- asGeneSets(case[[1]], ids = ids)
    expect_identical(unclass(sets)[names(case[[2]])], case[[2]])
    expect_null(attr(sets, "descriptions"))
    table <- enrichmentTable(stats, case[[1]], nperm = 0, minSize = 1)
    expect_identical(table$set, names(case[[2]]))
    expect_identical(table$setSize, unname(lengths(case[[2]])))
  }
  # One column per set is not a long table: refused, saying what was expected.
  wide <- data.frame(A = c("g1", "g2", "g3"), B = c("g4", "g5", NA))
  for (call in list(quote(asGeneSets(wide)), quote(asGeneSets(wide, ids = ids)),
                    quote(enrichmentTable(stats, wide, minSize = 1)))) {
    expect_error(eval(call), paste0("is not a long table of set and gene IDs .*column '[AB]'.*",
                                    "every set would have one gene; for a wide table.*",
                                    "lapply\\(.*, as.character\\)"),
                 class = "quillmore_error_format")
  }
  expect_identical(enrichmentTable(stats, lapply(wide, as.character), nperm = 0,
                                   minSize = 1)$setSize, 3:2)
})

test_that("enrichmentTable() passes set, gene and descriptions on to asGeneSets()", {
  stats <- c(g1 = 3, g2 = 2, g3 = 1, g4 = -1)
  long <- data.frame(id = c("g1", "g2", "g3"), grp = c("A", "A", "B"),
                     description = c("one", "two", "three"))
  reference <- enrichmentTable(stats, asGeneSets(long, set = "grp", descriptions = FALSE),
                               nperm = 0, minSize = 1)
  expect_identical(reference$set, c("A", "B"))
  # The descriptions column gives two for set A: an error naming the remedy.
  expect_error(enrichmentTable(stats, long, set = "grp", nperm = 0),
               "descriptions = FALSE", class = "quillmore_error_value")
  calls <- list(
    quote(enrichmentTable(stats, long, set = "grp", descriptions = FALSE, nperm = 0,
                          minSize = 1)),
    quote(enrichmentTable(stats, long, nperm = 0, set = "grp", gene = "id",
                          descriptions = FALSE, minSize = 1)),
    quote(enrichmentTable(stats, sets = long, set = 2, descriptions = FALSE, nperm = 0,
                          minSize = 1))
  )
  for (call in calls) expect_identical(eval(call), reference)
  # 'set' is matched by its full name only, so it never abbreviates 'sets'.
  expect_error(enrichmentTable(stats, set = list(A = "g1")), "\"sets\" is missing")
  expect_error(enrichmentTable(stats, list(A = "g1"), set = "grp"),
               "^unused argument to enrichmentTable\\(\\): 'set' \\(only for a data frame 'sets'\\)$",
               class = "quillmore_error_argument")
})
