// Leak-check options of every test program.
//
// The tests load and unload the maker's modules many times; those modules keep thread-local
// data. After an unload, the leak checker of GCC 12's sanitizer runtime still walks the unloaded
// module's thread-local block of each live thread and can fault on it at exit. Thread-local
// storage is therefore not used as a root of the leak search: this can only report more leaks,
// never hide one.
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }
