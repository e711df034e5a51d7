// AddressSanitizer options of the fuzz targets.
//
// The libFuzzer runtime brings the C++ library onto the link line ahead of the shared sanitizer
// runtime, which the project's libraries and modules share. The C++ library intercepts nothing
// the sanitizer does, so that order is safe and the start-up check of it is off.
//
// The driver's setting reads build and drop many small choice lists: new blocks are not filled
// with a pattern (a fill of up to 4 KB each took a sixth of an input's time), and an
// allocation's report keeps its innermost ten callers, enough to name the driver's code.
extern "C" const char* __asan_default_options() {
  return "verify_asan_link_order=0:max_malloc_fill_size=0:malloc_context_size=10";
}
