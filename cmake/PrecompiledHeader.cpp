// The unit that makes the libraries' precompiled standard headers (cmake/Km310.cmake); it has no
// code of its own.
