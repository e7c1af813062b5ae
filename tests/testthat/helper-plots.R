# Draws `draw()` into a PNG with user settings of par() in place, and
# checks that the plot puts those back, returns its argument `value`
# invisibly and draws something.
expectPlotReturns <- function(draw, value, width = 900, height = 600) {
  path <- tempfile(fileext = ".png")
  grDevices::png(path, width, height)
  graphics::par(mar = c(1, 2, 3, 4), cex = 0.9)
  kept <- c("mar", "cex", "mfrow", "oma", "las", "mgp")
  before <- graphics::par(kept)
  drawn <- withVisible(draw())
  after <- graphics::par(kept)
  grDevices::dev.off()
  expect_identical(after, before)
  expect_false(drawn$visible)
  expect_identical(drawn$value, value)
  expect_gt(file.size(path), 5000)
}
