// The calling-convention and stack-alignment attributes of every entry that code outside the
// module reaches: the host's exports and table slots, the host's callback, and the window
// procedures the system calls. It depends on nothing, so that every layer can spell its entries
// without pulling in another layer's declarations.
#pragma once

// The host guarantees only 4-byte stack alignment, so every entry it can reach realigns.
#define TARVEX_STDCALL __attribute__((stdcall))
#define TARVEX_THISCALL __attribute__((thiscall))
#define TARVEX_REALIGN __attribute__((force_align_arg_pointer))
