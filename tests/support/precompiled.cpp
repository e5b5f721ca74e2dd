// Compiled only to make the precompiled Qt headers that the test programs share (tests/CMakeLists.txt).
