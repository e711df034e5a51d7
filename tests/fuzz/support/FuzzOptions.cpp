// AddressSanitizer options of the fuzz targets.
//
// The libFuzzer runtime brings the C++ library onto the link line ahead of the shared sanitizer
// runtime, which the project's libraries and modules share. The C++ library intercepts nothing
// the sanitizer does, so that order is safe and the start-up check of it is off.
extern "C" const char* __asan_default_options() { return "verify_asan_link_order=0"; }
