# Every GO biological process term with its descendants' genes, by gene symbol,
# built once from Debian's r-bioc-org.hs.eg.db and r-bioc-go.db into
# bench/gobp-symbols.rds (not shipped). Sourced by the benchmarks that need it;
# returns NULL, with a note, when the packages are not installed.
goBpSets <- function(file = "bench/gobp-symbols.rds") {
  if (!file.exists(file)) {
    ok <- suppressWarnings(suppressPackageStartupMessages(
      requireNamespace("org.Hs.eg.db", quietly = TRUE) && requireNamespace("GO.db", quietly = TRUE)))
    if (!ok) {
      cat("GO packages not installed (apt-get install r-bioc-org.hs.eg.db r-bioc-go.db)\n")
      return(NULL)
    }
    all <- as.list(org.Hs.eg.db::org.Hs.egGO2ALLEGS)
    ontology <- AnnotationDbi::Ontology(names(all))
    bp <- all[!is.na(ontology) & ontology == "BP"]
    symbol <- unlist(as.list(org.Hs.eg.db::org.Hs.egSYMBOL))
    saveRDS(lapply(bp, function(eg) unique(unname(symbol[unique(eg)]))), file)
  }
  readRDS(file)
}
