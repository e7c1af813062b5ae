#' Gene statistics of differentiating human myoblasts
#'
#' Per-gene statistics of primary human skeletal muscle myoblasts (HSMM)
#' differentiating into myotubes in culture, 72 hours against 0 hours after
#' the switch to differentiation medium, from single-cell RNA-seq. A
#' positive statistic means higher expression at 72 h. Ranked, the list puts
#' sarcomere and muscle contraction genes at the top and DNA replication and
#' cell-division genes at the bottom, as cells stop dividing and build
#' myofibrils.
#'
#' Welch two-sample t statistics of log2(FPKM + 1) between the 49 cells
#' sampled at 72 h and the 69 at 0 h, for protein-coding genes with FPKM > 1
#' in at least 10 of all 271 cells; one entry per gene symbol (where several
#' genes share a symbol, the most highly expressed), rounded to 6 decimals.
#' `data-raw/myoblast.R` in the package sources regenerates it.
#'
#' The file `extdata/myoblast-go.gmt` (see [readGmt()]) holds 20 Gene
#' Ontology biological-process sets to try with it, each GO term with all
#' its descendant terms, by gene symbol: muscle (e.g. GO:0006936 muscle
#' contraction, GO:0045214 sarcomere organization), cell cycle (e.g.
#' GO:0006260 DNA replication, GO:0007059 chromosome segregation) and
#' unrelated processes as controls.
#'
#' @format A named numeric vector of 11,802 statistics; names are HGNC gene
#'   symbols, sorted alphabetically.
#' @source Expression: Bioconductor package HSMMSingleCell 1.18.0 (Cole
#'   Trapnell; licence Artistic-2.0). Gene sets: Bioconductor packages
#'   org.Hs.eg.db 3.16.0 and GO.db 3.16.0 (licence Artistic-2.0), built from
#'   the Gene Ontology (licence CC BY 4.0) and NCBI Gene annotations.
#' @references Trapnell C, Cacchiarelli D, Grimsby J, et al. (2014). The
#'   dynamics and regulators of cell fate decisions are revealed by
#'   pseudotemporal ordering of single cells. Nature Biotechnology 32,
#'   381-386. \doi{10.1038/nbt.2859}
#'
#'   Ashburner M, Ball CA, Blake JA, et al. (2000). Gene Ontology: tool for
#'   the unification of biology. Nature Genetics 25, 25-29.
#'   \doi{10.1038/75556}
#'
#'   The Gene Ontology Consortium (2023). The Gene Ontology knowledgebase in
#'   2023. Genetics 224, iyad031. \doi{10.1093/genetics/iyad031}
#' @examples
#' head(sort(myoblast, decreasing = TRUE))
#' sets <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
#' enrichment(myoblast, sets["GO:0006936"])
"myoblast"

#' Expression of differentiating human myoblasts, cell by cell
#'
#' Expression of the genes of [myoblast] in 40 single primary human skeletal
#' muscle myoblasts (HSMM), 20 at 0 hours and 20 at 72 hours after the switch
#' to differentiation medium, with their time point: an example for the
#' label mode ([labelEnrichmentTable()], [rankingMetric()]). The cells are
#' the first 20 of each time point in the source's sample sheet.
#'
#' @format `myoblastExpr`: a numeric matrix of 11,802 genes x 40 cells,
#'   log2(FPKM + 1) rounded to 3 decimals; row names are the HGNC symbols of
#'   [myoblast] in its order, column names the cells. `myoblastTime`: a
#'   factor of the cells' time points, levels `"0h"` (first, so the
#'   reference of a metric) and `"72h"`, named by cell: a positive metric
#'   means higher at 72 hours.
#' @source Bioconductor package HSMMSingleCell 1.18.0 (Cole Trapnell;
#'   licence Artistic-2.0); `data-raw/myoblast.R` in the package sources
#'   regenerates it.
#' @references Trapnell C, Cacchiarelli D, Grimsby J, et al. (2014). The
#'   dynamics and regulators of cell fate decisions are revealed by
#'   pseudotemporal ordering of single cells. Nature Biotechnology 32,
#'   381-386. \doi{10.1038/nbt.2859}
#' @examples
#' dim(myoblastExpr)
#' table(myoblastTime)
#' head(sort(rankingMetric(myoblastExpr, myoblastTime), decreasing = TRUE))
"myoblastExpr"

#' @rdname myoblastExpr
"myoblastTime"

#' Gene statistics of myoblasts at each time point of differentiation
#'
#' Per-gene statistics of the myoblasts of [myoblast] at each of the four
#' time points sampled, 0, 24, 48 and 72 hours after the switch to
#' differentiation medium, each against the cells of the other three: one
#' ranking per time point, for the many-rankings mode of
#' [enrichmentTable()]. A positive statistic means higher expression at that
#' time point than in the rest of the course.
#'
#' Welch two-sample t statistics of log2(FPKM + 1) between the cells of one
#' time point (69, 74, 79 and 49 cells at 0, 24, 48 and 72 h) and the other
#' cells, for the genes of [myoblast] (the same gene per symbol), rounded to
#' 3 decimals. `data-raw/myoblast.R` in the package sources regenerates it.
#'
#' @format A numeric matrix of 11,802 genes x 4 time points; row names are
#'   HGNC gene symbols, as in [myoblast]; column names `"0h"`, `"24h"`,
#'   `"48h"` and `"72h"`.
#' @source As [myoblast]: Bioconductor package HSMMSingleCell 1.18.0 (Cole
#'   Trapnell; licence Artistic-2.0).
#' @references Trapnell C, Cacchiarelli D, Grimsby J, et al. (2014). The
#'   dynamics and regulators of cell fate decisions are revealed by
#'   pseudotemporal ordering of single cells. Nature Biotechnology 32,
#'   381-386. \doi{10.1038/nbt.2859}
#' @examples
#' head(myoblastTimes)
#' sets <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
#' course <- enrichmentTable(myoblastTimes, sets, minSize = 15, nperm = 0)
#' course[course$set == "GO:0006260", c("ranking", "set", "es")]
"myoblastTimes"
