# 32-bit Linux build on an x86-64 Debian host (g++-multilib).
# The compiler carries -m32 itself, so that flags given on the command line never drop it.
set(CMAKE_C_COMPILER gcc -m32)
set(CMAKE_CXX_COMPILER g++ -m32)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
