// Reading and writing numbers as text, the same on every target and in every process locale:
// decimal reading in the C locale's form, fixed-point formatting with exact decimal expansion
// and half-away-from-zero rounding, and the integer reading of a settings control.
#pragma once

#include <cstdint>

namespace numtext {

// The text read as a decimal number in the C locale's form: leading blanks, an optional sign,
// digits with at most one point, an optional exponent ("e" or "E", optional sign, digits).
// Reading stops at the first character that does not fit; a text that is no number reads as 0.
// Too large a magnitude reads as an infinity of its sign, too small as a zero of its sign.
double ReadDecimal(const char* text);

// Writes value with exactly `decimals` digits after the point (none and no point for 0 or
// less), rounded half away from zero on the value's exact decimal expansion, as the C formats
// "%1.<decimals>f" and "%1.f" would write it: a "-" for a negative value (also when it rounds
// to 0), "inf", "-inf" or "nan" for those. Writes at most size - 1 characters and a zero
// (nothing for size 0); the rest is cut off. Returns the number of characters written.
int32_t FormatFixed(double value, int32_t decimals, char* out, int32_t size);

// A decimal integer: leading blanks, an optional sign, digits, stopping at the first other
// character; no digits read as 0, values beyond the int32 range as the nearest limit.
int32_t ReadInt32(const char* text);

// The decimal form of v; out must hold 12 bytes.
void FormatInt32(int32_t v, char* out);

}  // namespace numtext
