# The environment of every Wine run of the project, sourced by the scripts; tests/CMakeLists.txt
# reads the same two lines for ctest. No debug channels (the null graphics driver's harmless
# complaints stay out of the output), no Mono or Gecko prompts, and no debugger on a crash: a
# crashing program ends at once with the low byte of its exception code. The prefix
# (WINEPREFIX) is each caller's own.
export WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree,mshtml=;winedbg.exe=d'
