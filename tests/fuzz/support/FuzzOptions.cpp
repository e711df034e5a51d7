// AddressSanitizer options of the fuzz targets, and of their corpus replays.
//
// The libFuzzer runtime brings the C++ library onto the link line ahead of the shared sanitizer
// runtime, which the project's libraries and modules share. The C++ library intercepts nothing
// the sanitizer does, so that order is safe and the start-up check of it is off.
//
// The driver's setting reads build and drop many small choice lists: new blocks are not filled
// with a pattern (a fill of up to 4 KB each took a sixth of an input's time), and an
// allocation's report keeps its innermost ten callers, enough to name the driver's code.
//
// A freed block waits in the quarantine (where a use after its free is caught) until 64 MB of
// later frees have passed, a quarter of the default: an input of the driver targets frees well
// under a megabyte (scanner 0.2 MB, zonmain 0.4 MB), so a use after free is still caught across
// a hundred inputs or more, while the allocator hands out memory the caches and page tables
// still hold. With the default's 256 MB, replays of 800 zonmain and 1,000 scanner inputs took
// 7-10 % more time and a third more of it in the kernel.
//
// The runtime's own record of each thread's dynamic thread-local blocks (the driver library's and
// the modules', loaded at run time) is off: clang 14's runtime takes a new block's bounds from a
// header it expects in front of a block that starts 16 bytes into a page, and a block that lands
// there by chance gets bounds of whatever lies before it; the leak check at exit then faults
// walking them ("Tracer caught signal 11"). No root of the leak search is lost: glibc allocates
// those blocks on the heap and a thread's static area reaches them through its vector of blocks.
extern "C" const char* __asan_default_options() {
  return "verify_asan_link_order=0:max_malloc_fill_size=0:malloc_context_size=10:quarantine_size_mb=64:intercept_tls_get_addr=0";
}
