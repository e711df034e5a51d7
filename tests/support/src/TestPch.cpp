// The unit that makes the test code's precompiled header (tests/CMakeLists.txt); it has no code
// of its own.
