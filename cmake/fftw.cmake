# FFTW (double precision) of the target architecture (the 32-bit build finds lib/i386-linux-gnu
# through CMAKE_LIBRARY_ARCHITECTURE), for the benchmarks' comparison alone (nothing shipped
# links it), which uses it when it is there. tarvex_fftw exists when both the
# header and the library were found.
include_guard(GLOBAL)
find_path(TARVEX_FFTW_INCLUDE_DIR fftw3.h)
find_library(TARVEX_FFTW_LIBRARY NAMES fftw3)
if(TARVEX_FFTW_INCLUDE_DIR AND TARVEX_FFTW_LIBRARY)
  add_library(tarvex_fftw INTERFACE)
  target_include_directories(tarvex_fftw INTERFACE ${TARVEX_FFTW_INCLUDE_DIR})
  target_link_libraries(tarvex_fftw INTERFACE ${TARVEX_FFTW_LIBRARY})
endif()
