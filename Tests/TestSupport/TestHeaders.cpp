// Holds the precompiled GoogleTest headers that the test executables share (see
// Tests/TestSupport/CMakeLists.txt); the file itself compiles to nothing.
