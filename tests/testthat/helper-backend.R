# With BiocParallel loaded, a many-rankings call without BPPARAM runs on its
# registered back-end, by default workers of most cores. Some tests load it;
# the suite registers the serial one, so that only the tests that ask for
# workers start them.
if (requireNamespace("BiocParallel", quietly = TRUE))
  BiocParallel::register(BiocParallel::SerialParam())
