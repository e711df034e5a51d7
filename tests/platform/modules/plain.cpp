// A shared object that is not a module of this project: it has no export table.
extern "C" __attribute__((visibility("default"))) int plain_function() { return 1; }
