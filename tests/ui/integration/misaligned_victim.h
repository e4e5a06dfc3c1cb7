// The negative control of the misaligned-entry tests (misaligned_victim.cpp): the same body
// with and without stack realignment. Both answer (msg + wParam + lParam + 1) times
// (msg^2 + wParam^2 + lParam^2 + 1), plus 1 for a non-null window.
#pragma once

#include <cstdint>

#include "effect/abi.h"

extern "C" intptr_t TARVEX_STDCALL UnrealignedProcedure(void* window, uint32_t msg, uintptr_t wParam, intptr_t lParam);
extern "C" intptr_t TARVEX_STDCALL RealignedProcedure(void* window, uint32_t msg, uintptr_t wParam, intptr_t lParam);
