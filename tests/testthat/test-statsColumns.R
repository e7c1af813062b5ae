# Tables and differential-expression results as `stats`: which column is
# ranked, the one message that says so, and the refusals. Each accepted
# case must give the table of the named vector (or list) it stands for.

local({
  set.seed(29)
  genes <- sprintf("g%03d", 1:120)
  x <- round(rnorm(120), 3)
  y <- round(rnorm(120), 3)
  p <- runif(120)
  sets <- list(A = genes[1:15], B = genes[c(10:30, 100:110)], C = sample(genes, 25))
  one <- setNames(x, genes)
  two <- list(c1 = setNames(x, genes), c2 = setNames(y, genes))
  long <- function(...) data.frame(..., check.names = FALSE)
  seurat <- long(p_val = c(p, p), avg_log2FC = c(x, y), pct.1 = 0.5, pct.2 = 0.4,
                 p_val_adj = c(p, p), cluster = factor(rep(c("c1", "c2"), each = 120)),
                 gene = c(genes, genes), row.names = c(genes, paste0(genes, "1")))
  ttable <- long(logFC = x, AveExpr = 5 + p, t = x, P.Value = p, adj.P.Val = p, B = y,
                 row.names = genes)
  deseq <- structure(long(baseMean = 100 * p, log2FoldChange = y, lfcSE = p, stat = x,
                          pvalue = p, padj = p, row.names = genes),
                     class = c("DESeqResults", "data.frame"))
  cases <- list(
    # stats, extra arguments, the rankings it stands for, message (NA: none)
    list(seurat, list(), two, "ranking 'cluster', gene 'gene', statistic 'avg_log2FC'"),
    list(seurat[seurat$cluster == "c1", c(1:5, 7)], list(), one,
         "gene 'gene', statistic 'avg_log2FC'"),
    list(long(p_val = c(p, p), avg_diff = c(x, y), cluster = rep(c("c1", "c2"), each = 120),
              gene = c(genes, genes)), list(), two, "statistic 'avg_diff'"),
    list(long(feature = c(genes, genes), group = rep(c("c1", "c2"), each = 120),
              logFC = c(x, y), statistic = 1000 * c(p, p), auc = c(p, p)), list(), two,
         "ranking 'group', gene 'feature', statistic 'logFC'"),
    list(long(Top = 1:120, p.value = p, FDR = p, summary.logFC = x, row.names = genes),
         list(), one, "genes from the row names, statistic 'summary.logFC'"),
    list(ttable, list(), one, "genes from the row names, statistic 't' of 'stats'"),
    list(ttable, list(statistic = "logFC"), one, "^using genes from the row names of 'stats'; choose with gene =\n"),
    list(deseq, list(), one, "'stat' column \\(Wald or LRT statistic\\) of the DESeq2 results"),
    list(deseq, list(statistic = "log2FoldChange"), setNames(y, genes),
         "genes from the row names of the DESeq2 results"),
    list(list(c1 = long(Top = 1:120, p.value = p, summary.logFC = x, row.names = genes),
              c2 = long(Top = 1:120, p.value = p, summary.logFC = y, row.names = genes)),
         list(), two, "statistic 'summary.logFC' of each table of 'stats'"),
    list(long(k = rep(c("c1", "c2"), each = 120), id = c(genes, genes), v = c(x, y), w = 0),
         list(ranking = 1, gene = "id", statistic = "v"), two, NA),
    list(long(c = rep(c("c1", "c2"), each = 120), g = c(genes, genes), v = 1, w = c(x, y)),
         list(ranking = "c", gene = 2, statistic = 4), two, NA)
  )
  test_that("tables and DE results rank by their signed statistic and say which", {
    for (i in seq_along(cases)) {
      case <- cases[[i]]
      call <- c(list(case[[1]], sets, nperm = 0), case[[2]])
      said <- character()
      got <- withCallingHandlers(do.call(enrichmentTable, call), message = function(m) {
        said <<- c(said, conditionMessage(m))
        invokeRestart("muffleMessage")
      })
      expect_identical(got, enrichmentTable(case[[3]], sets, nperm = 0), info = i)
      if (is.na(case[[4]])) expect_length(said, 0) else {
        expect_length(said, 1)
        expect_match(said, case[[4]], info = i)
      }
    }
  })

  test_that("p-values and unsigned scores are never the statistic", {
    refused <- list(
      list(list(seurat, statistic = "p_val"),
           "column 'p_val' .* p-value or an unsigned score \\(by its name\\).*statistic = \"avg_log2FC\""),
      list(list(seurat, statistic = "pct.1"), "signed columns: 'avg_log2FC'"),
      list(list(ttable, statistic = "adj.P.Val"), "signed columns: 'logFC', 't'\\)"),
      list(list(long(feature = genes, logFC = x, statistic = 1000 * p, auc = p), statistic = "statistic"),
           "its name, beside an 'auc' column: a rank-sum U\\)"),
      list(list(long(gene = genes, score = p, other = x), statistic = "score"),
           "by its values, all in \\[0, 1\\].*statistic = \"other\""),
      list(list(long(Top = 1:120, p.value = p, FDR = p, summary.AUC = p, row.names = genes)),
           "no column of signed statistics \\('Top', 'p.value', 'FDR', 'summary.AUC': p-values")
    )
    for (case in refused)
      expect_error(suppressMessages(do.call(enrichmentTable, c(case[[1]], list(sets, nperm = 0)))),
                   case[[2]], class = "quillmore_error_value")
    # Found by convention, an unsigned column is passed over for the next signed one.
    expect_message(enrichmentTable(long(gene = genes, score = p, other = x), sets, nperm = 0),
                   "statistic 'other'")
  })

  test_that("arguments that do not apply to the form of 'stats' are errors", {
    expect_error(enrichmentTable(one, sets, statistic = "t"), "'statistic' names a column",
                 class = "quillmore_error_argument")
    expect_error(enrichmentTable(one, sets, coef = 2), "'coef' chooses coefficients",
                 class = "quillmore_error_argument")
    expect_error(enrichmentTable(ttable, sets, statistic = "tt"), "'statistic' must name a column",
                 class = "quillmore_error_value")
    expect_error(enrichmentTable(long(a = x, b = y), sets), "without a gene column or row names",
                 class = "quillmore_error_names")
  })

  test_that("rankings of one sign get a warning about their null", {
    cut <- long(cluster = rep(c("up", "both"), each = 120), gene = c(genes, genes),
                avg_log2FC = c(abs(x), x))
    expect_warning(suppressMessages(enrichmentTable(cut, sets, nperm = 0)),
                   "in ranking 'up', every statistic is positive or 0.*drawn from these genes only")
    # Small positive fold changes are still fold changes, not shares.
    expect_warning(suppressMessages(table <- enrichmentTable(
      long(gene = genes, avg_log2FC = p), sets, nperm = 0)), "every statistic is positive")
    expect_identical(table, enrichmentTable(setNames(p, genes), sets, nperm = 0))
  })

  test_that("Bioconductor DataFrames and Lists of them are read as data frames", {
    skip_if_not_installed("S4Vectors")
    markers <- lapply(two, function(r) S4Vectors::DataFrame(p.value = p, summary.logFC = r,
                                                             row.names = genes))
    expect_message(got <- enrichmentTable(S4Vectors::SimpleList(markers), sets, nperm = 0),
                   "statistic 'summary.logFC' of each table")
    expect_identical(got, enrichmentTable(two, sets, nperm = 0))
    expect_message(got <- enrichmentTable(markers$c2, sets, nperm = 0), "statistic 'summary.logFC'")
    expect_identical(got, enrichmentTable(two$c2, sets, nperm = 0))
    expect_error(suppressMessages(enrichmentTable(unname(markers), sets)),
                 "list of tables without names", class = "quillmore_error_names")
  })

  test_that("limma fits, topTable() and edgeR topTags() are read directly", {
    skip_if_not_installed("limma")
    skip_if_not_installed("edgeR")
    counts <- matrix(rnbinom(120 * 6, mu = 40, size = 5), 120, dimnames = list(genes, NULL))
    group <- factor(rep(c("ctl", "trt"), each = 3))
    fit <- limma::eBayes(limma::lmFit(log2(counts + 1), stats::model.matrix(~ group)))
    trt <- setNames(fit$t[, "grouptrt"], genes)
    expect_message(got <- enrichmentTable(fit, sets, nperm = 0),
                   "coefficient 'grouptrt', the intercept left out\\); choose with coef =")
    expect_identical(got, enrichmentTable(trt, sets, nperm = 0))
    expect_message(both <- enrichmentTable(fit, sets, nperm = 0, coef = 1:2),
                   "coefficients '\\(Intercept\\)', 'grouptrt'\\)\n")
    expect_identical(unique(both$ranking), c("(Intercept)", "grouptrt"))
    expect_error(enrichmentTable(fit, sets, coef = "trt"), "'coef' must name or number.*'grouptrt'",
                 class = "quillmore_error_value")
    expect_error(enrichmentTable(limma::lmFit(counts), sets), "run limma::eBayes\\(\\)",
                 class = "quillmore_error_value")
    top <- limma::topTable(fit, coef = "grouptrt", number = Inf)
    expect_message(got <- enrichmentTable(top, sets, nperm = 0), "statistic 't'")
    expect_identical(got, enrichmentTable(trt, sets, nperm = 0))
    # estimateDisp() says which mode it uses.
    y <- suppressMessages(edgeR::estimateDisp(edgeR::DGEList(counts, group = group)))
    tags <- edgeR::topTags(edgeR::exactTest(y), n = Inf)
    expect_message(got <- enrichmentTable(tags, sets, nperm = 0),
                   "statistic 'logFC' of the edgeR TopTags table")
    expect_identical(got, enrichmentTable(setNames(tags$table$logFC, rownames(tags$table)), sets,
                                          nperm = 0))
  })
})
