#' Leading-edge analysis of the top sets of a table
#'
#' Which genes drive the strongest sets, and which sets are driven by the
#' same genes: for the chosen sets of an [enrichmentTable()] result, the
#' Jaccard overlap of every pair of leading edges, the genes ranked by how
#' many of the leading edges hold them (the core genes), and a heat map of
#' sets by core genes in base graphics, in the manner of the leading-edge
#' analysis of the GSEA desktop tool (Subramanian et al. 2005).
#'
#' Sets are the given `sets`, or else the `top` sets with the smallest
#' `padj` (then the greatest |NES|; without significance columns the
#' greatest |ES|) among those with `padj` at most `alpha`. The heat map
#' shows the `genes` core genes held by most leading edges (ties by rank in
#' the list), a filled cell where a set's leading edge holds the gene, red
#' for a rising set and blue for a falling one. Sets are ordered by
#' hierarchical clustering (average linkage) of their Jaccard distances;
#' genes by their rank in the list (`order = "rank"`) or by clustering of
#' their binary profiles over the sets (`"cluster"`). 30 sets and 200 genes
#' are readable on a device of 16 x 9 inches. The plot sets `mar` and
#' `las` and puts them back on exit.
#'
#' @param table A table from [enrichmentTable()] (or rows of one) with its
#'   `leadingEdge` column.
#' @param top Number of sets, when `sets` is not given.
#' @param sets IDs of the sets to analyse, or `NULL`.
#' @param alpha Sets chosen by `top` must have `padj` at most this.
#' @param genes Number of core genes shown in the heat map.
#' @param order `"rank"` or `"cluster"`: the order of the genes in the heat
#'   map.
#' @param plot Whether to draw the heat map.
#' @param main Title of the heat map.
#' @param cex Size of the labels; by default chosen from the numbers of sets
#'   (for their labels) and of genes (for theirs).
#' @param ... None: any other argument is an error (class
#'   `quillmore_error_argument`) that names the closest known one.
#' @return Invisibly, a list: `jaccard`, the sets x sets matrix of Jaccard
#'   overlaps of the leading edges; `genes`, a data frame of every
#'   leading-edge gene (`gene`, `sets`: the number of leading edges holding
#'   it, `rank` in the list) ordered by `sets` then `rank`; and `membership`,
#'   the 0/1 matrix of sets x core genes in the order drawn.
#' @references Subramanian A, Tamayo P, Mootha VK, et al. (2005). Gene set
#'   enrichment analysis: a knowledge-based approach for interpreting
#'   genome-wide expression profiles. PNAS 102, 15545-15550.
#'   \doi{10.1073/pnas.0506580102}
#' @export
#' @examples
#' sets <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
#' table <- enrichmentTable(myoblast, sets, minSize = 15, nperm = 1000)
#' core <- leadingEdgeAnalysis(table, top = 10, genes = 60)
#' round(core$jaccard[1:3, 1:3], 2)
#' head(core$genes)
leadingEdgeAnalysis <- function(table, top = 30, sets = NULL, alpha = 1, genes = 200,
                                order = c("rank", "cluster"), plot = TRUE,
                                main = "Leading edges of the top sets", cex = NULL, ...) {
  checkDots("leadingEdgeAnalysis", dotNames(...), known = names(formals(leadingEdgeAnalysis)))
  checkNumber(top, "top", 1, Inf, whole = TRUE)
  checkNumber(alpha, "alpha", 0, 1)
  checkNumber(genes, "genes", 1, Inf, whole = TRUE)
  order <- match.arg(order)
  chosen <- chosenRows(table, top, sets, alpha)
  edges <- lapply(chosen, function(i) as.character(table$leadingEdge[[i]]))
  ids <- as.character(table$set[chosen])
  names(edges) <- ids
  all <- unique(unlist(edges, use.names = FALSE))
  membership <- matrix(0L, length(ids), length(all), dimnames = list(ids, all))
  for (s in ids) membership[s, edges[[s]]] <- 1L
  shared <- tcrossprod(membership)
  sizes <- rowSums(membership)
  jaccard <- shared / (outer(sizes, sizes, "+") - shared)
  jaccard[is.nan(jaccard)] <- 0
  rank <- match(all, names(attr(table, "stats")))
  counts <- as.integer(colSums(membership))
  byCount <- base::order(-counts, rank, na.last = TRUE)
  geneTable <- data.frame(gene = all[byCount], sets = unname(counts[byCount]),
                          rank = rank[byCount], stringsAsFactors = FALSE)
  core <- membership[, byCount[seq_len(min(genes, length(all)))], drop = FALSE]
  rowOrder <- clusterOrder(1 - jaccard)
  colOrder <- if (order == "rank") base::order(rank[match(colnames(core), all)]) else
    clusterOrder(stats::dist(t(core), method = "binary"))
  core <- core[rowOrder, colOrder, drop = FALSE]
  if (plot) {
    direction <- table$es[chosen][rowOrder]
    oneDeviceWarning(drawLeadingEdges(core, direction, describedIds(rownames(core),
                                      attr(table, "descriptions")), main, cex))
  }
  invisible(list(jaccard = jaccard, genes = geneTable, membership = core))
}

# The rows of `table` to analyse: the given IDs, or the top ones by padj.
chosenRows <- function(table, top, sets, alpha) {
  if (!is.data.frame(table) || !"set" %in% names(table))
    abortQuillmore(sprintf("'table' must be a table of enrichmentTable(), not %s",
                           describeObject(table)), "type")
  if (!"leadingEdge" %in% names(table) || !is.list(table$leadingEdge))
    abortQuillmore(paste("'table' has no list column 'leadingEdge': analyse a table of",
                         "enrichmentTable(), or rows of it, with its leading edges"), "value")
  if (!is.null(sets)) {
    if (!is.character(sets) || length(sets) == 0 || anyNA(sets))
      abortQuillmore(sprintf("'sets' must be a character vector of set IDs, not %s",
                             describeObject(sets)), "type")
    checkTableIds(table, sets, "sets")
    return(match(unique(sets), as.character(table$set)))
  }
  score <- if ("nes" %in% names(table)) table$nes else table$es
  rows <- if ("padj" %in% names(table)) {
    passing <- which(!is.na(table$padj) & table$padj <= alpha)
    passing[base::order(table$padj[passing], -abs(score[passing]))]
  } else base::order(-abs(score))
  rows <- utils::head(rows[!is.na(table$es[rows])], top)
  if (length(rows) == 0)
    abortQuillmore(sprintf("no set of 'table' has padj at most 'alpha' (%s)",
                           formatValue(alpha)), "value")
  rows
}

# Leaf order of an average-linkage clustering of distances `d`; fewer than
# three objects keep their order.
clusterOrder <- function(d) {
  d <- stats::as.dist(d)
  n <- attr(d, "Size")
  if (is.null(n) || n < 3) return(seq_len(if (is.null(n)) 1 else n))
  stats::hclust(d, method = "average")$order
}

drawLeadingEdges <- function(core, direction, labels, main, cex) {
  ns <- nrow(core)
  ng <- ncol(core)
  setCex <- if (is.null(cex)) max(0.45, min(0.8, 20 / ns)) else cex
  cex <- if (is.null(cex)) max(0.35, min(0.8, 60 / ng)) else cex
  op <- graphics::par(c("mar", "las"))
  on.exit(graphics::par(op), add = TRUE)
  labelIn <- max(graphics::strwidth(labels, "inches", cex = setCex))
  geneIn <- max(0.2, graphics::strwidth(colnames(core), "inches", cex = cex))
  lineIn <- graphics::par("csi")
  widthIn <- graphics::par("din")[1]
  left <- min(labelIn, 0.4 * widthIn) + 0.15
  graphics::par(mar = c(geneIn + 0.2, left, if (is.null(main)) 0.3 else 0.7, 0.2) / lineIn,
                las = 2)
  fill <- ifelse(!is.na(direction) & direction < 0, 2L, 1L)
  cells <- core * fill  # 0 none, 1 rising, 2 falling
  graphics::image(seq_len(ng), seq_len(ns), t(cells[ns:1, , drop = FALSE]),
                  col = c("grey97", risingColour, fallingColour), zlim = c(0, 2),
                  axes = FALSE, xlab = "", ylab = "", main = main)
  graphics::abline(h = seq_len(ns - 1) + 0.5, v = seq_len(ng - 1) + 0.5, col = "white",
                   lwd = 0.5)
  graphics::box(col = "grey70")
  shown <- fitLabels(rev(labels), graphics::grconvertX(left - 0.15, "inches", "user") -
                       graphics::grconvertX(0, "inches", "user"),
                     function(s) graphics::strwidth(s, cex = setCex))
  graphics::axis(2, at = seq_len(ns), labels = shown, tick = FALSE, cex.axis = setCex,
                 line = -0.6)
  graphics::axis(1, at = seq_len(ng), labels = colnames(core), tick = FALSE, cex.axis = cex,
                 line = -0.6)
  invisible()
}
