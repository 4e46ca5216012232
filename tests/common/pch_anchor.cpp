// The target that compiles the test programs' shared precompiled header (tests/CMakeLists.txt).
