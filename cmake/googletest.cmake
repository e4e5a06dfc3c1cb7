# GoogleTest for the target being built, as GTest::gtest and GTest::gtest_main.
#
# The plain builds take CMake's GTest package: Debian's libgtest-dev of the target's
# architecture (libgtest-dev:i386 for linux32, found through CMAKE_LIBRARY_ARCHITECTURE).
# Where no such package can serve, GoogleTest is compiled from its sources with the target's
# own compiler and flags: the MinGW build (Debian ships no Windows GoogleTest), the sanitizer
# builds (AddressSanitizer and ThreadSanitizer: the test programs are instrumented throughout,
# GoogleTest included) and a 64-bit machine without libgtest-dev:amd64. TARVEX_GTEST_SOURCE_DIR
# says where the sources are (Debian's googletest package puts them in /usr/src/googletest).
set(TARVEX_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources, for builds that compile it")

if(NOT WIN32 AND NOT TARVEX_SANITIZE AND NOT TARVEX_TSAN)
  find_package(GTest CONFIG QUIET)
endif()
if(GTest_FOUND)
  message(STATUS "GoogleTest: package ${GTest_DIR}")
else()
  if(NOT EXISTS ${TARVEX_GTEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest: no package for this target and no sources in ${TARVEX_GTEST_SOURCE_DIR} "
                        "(Debian: googletest, or libgtest-dev for the target's architecture)")
  endif()
  message(STATUS "GoogleTest: built from ${TARVEX_GTEST_SOURCE_DIR}")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(${TARVEX_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
