// Number texts without the C run time's locale and rounding: the reading finds the extent of
// the number itself and converts it with std::from_chars (locale-free, correctly rounded); the
// formatting expands the double exactly in decimal and rounds that expansion itself.
#include "ui/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace numtext {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal exponent of the first significant digit of digits[begin, end) with the exponent
// value added; saturating, only its sign and size matter.
int64_t MagnitudeEstimate(const char* begin, const char* end, int64_t exponent) {
  int64_t position = 0;  // digits before the point, counted from the first significant one
  bool seenPoint = false;
  bool significant = false;
  int64_t leadingFractionZeros = 0;
  for (const char* p = begin; p != end; ++p) {
    if (*p == '.') {
      seenPoint = true;
      continue;
    }
    if (*p == 'e' || *p == 'E') break;
    if (!significant && *p == '0') {
      if (seenPoint) ++leadingFractionZeros;
      continue;
    }
    significant = true;
    if (!seenPoint) ++position;
  }
  if (!significant) return 0;
  const int64_t base = position > 0 ? position : -leadingFractionZeros;
  return base + exponent;
}

// Leading blanks, then an optional sign: where the digits of a number start.
const char* SkipBlanksAndSign(const char* p, bool* negative) {
  while (IsBlank(*p)) ++p;
  *negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  return p;
}

}  // namespace

double ReadDecimal(const char* text) {
  if (text == nullptr) return 0.0;
  bool negative = false;
  const char* p = SkipBlanksAndSign(text, &negative);
  const char* begin = p;
  int digits = 0;
  while (IsDigit(*p)) {
    ++p;
    ++digits;
  }
  if (*p == '.') {
    ++p;
    while (IsDigit(*p)) {
      ++p;
      ++digits;
    }
  }
  if (digits == 0) return 0.0;
  const char* end = p;
  int64_t exponent = 0;
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    bool expNegative = false;
    if (*q == '+' || *q == '-') {
      expNegative = *q == '-';
      ++q;
    }
    if (IsDigit(*q)) {
      while (IsDigit(*q)) {
        if (exponent < 100000000) exponent = exponent * 10 + (*q - '0');
        ++q;
      }
      if (expNegative) exponent = -exponent;
      end = q;
    }
  }
  double value = 0.0;
  const std::from_chars_result r = std::from_chars(begin, end, value, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    value = MagnitudeEstimate(begin, end, exponent) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (r.ec != std::errc()) {
    value = 0.0;
  }
  return negative ? -value : value;
}

namespace {

// A non-negative integer in base 10^9, least significant limb first: enough for 2^53 * 5^1074
// (about 767 decimal digits) and for 2^1024.
struct BigDecimal {
  static constexpr int kLimbs = 100;
  static constexpr uint32_t kBase = 1000000000u;
  uint32_t limb[kLimbs] = {};
  int used = 1;

  explicit BigDecimal(uint64_t v) {
    used = 0;
    do {
      limb[used++] = static_cast<uint32_t>(v % kBase);
      v /= kBase;
    } while (v != 0);
  }
  void Multiply(uint32_t factor) {
    uint64_t carry = 0;
    for (int i = 0; i < used; ++i) {
      const uint64_t t = uint64_t{limb[i]} * factor + carry;
      limb[i] = static_cast<uint32_t>(t % kBase);
      carry = t / kBase;
    }
    while (carry != 0 && used < kLimbs) {
      limb[used++] = static_cast<uint32_t>(carry % kBase);
      carry /= kBase;
    }
  }
  // Writes the decimal digits, most significant first; returns their count.
  int Digits(char* out) const {
    int n = 0;
    uint32_t top = limb[used - 1];
    char head[10];
    int h = 0;
    do {
      head[h++] = static_cast<char>('0' + top % 10);
      top /= 10;
    } while (top != 0);
    while (h > 0) out[n++] = head[--h];
    for (int i = used - 2; i >= 0; --i) {
      uint32_t v = limb[i];
      for (int k = 8; k >= 0; --k) {
        out[n + k] = static_cast<char>('0' + v % 10);
        v /= 10;
      }
      n += 9;
    }
    return n;
  }
};

// Room for every digit of the expansion, padded to one digit before the point (1075 for the
// smallest subnormal, whose expansion has 1074 fraction digits).
constexpr int kMaxDigits = BigDecimal::kLimbs * 9 + 1100;

// A bounded writer: keeps at most capacity characters.
struct Output {
  char* out;
  int32_t capacity;
  int32_t length = 0;
  void Put(char c) {
    if (length < capacity) out[length] = c;
    ++length;
  }
  void Put(const char* s) {
    while (*s != '\0') Put(*s++);
  }
};

}  // namespace

int32_t FormatFixed(double value, int32_t decimals, char* out, int32_t size) {
  if (out == nullptr || size <= 0) return 0;
  if (decimals < 0) decimals = 0;
  Output o{out, size - 1};
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = (bits >> 63) != 0;
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  if (biased == 0x7FF) {
    if (fraction != 0) {
      o.Put("nan");
    } else {
      o.Put(negative ? "-inf" : "inf");
    }
  } else {
    // value = mantissa * 2^exponent, exactly.
    const uint64_t mantissa = biased == 0 ? fraction : fraction | (uint64_t{1} << 52);
    const int exponent = biased == 0 ? -1074 : biased - 1075;
    BigDecimal n(mantissa);
    int fractionDigits = 0;  // the exact expansion is n / 10^fractionDigits
    if (exponent >= 0) {
      for (int e = exponent; e > 0; e -= 29) n.Multiply(uint32_t{1} << (e < 29 ? e : 29));
    } else {
      // m / 2^k = m * 5^k / 10^k.
      for (int k = -exponent; k > 0; k -= 13) {
        uint32_t power = 1;
        for (int i = 0; i < (k < 13 ? k : 13); ++i) power *= 5;
        n.Multiply(power);
      }
      fractionDigits = -exponent;
    }
    char digits[kMaxDigits + 1];
    int count = n.Digits(digits);
    // At least one digit before the point.
    if (count <= fractionDigits) {
      const int pad = fractionDigits + 1 - count;
      std::memmove(digits + pad, digits, static_cast<size_t>(count));
      std::memset(digits, '0', static_cast<size_t>(pad));
      count += pad;
    }
    const int integerDigits = count - fractionDigits;
    // Kept: the integer digits and min(decimals, fractionDigits) fraction digits; the first
    // dropped digit decides the rounding: 5 or more rounds the magnitude up.
    const int keptFraction = decimals < fractionDigits ? decimals : fractionDigits;
    int kept = integerDigits + keptFraction;
    bool carry = kept < count && digits[kept] >= '5';
    int lead = 0;  // 1 when the carry ran out of the top digit
    for (int i = kept - 1; carry && i >= 0; --i) {
      if (digits[i] == '9') {
        digits[i] = '0';
      } else {
        ++digits[i];
        carry = false;
      }
    }
    if (carry) lead = 1;
    if (negative) o.Put('-');
    if (lead) o.Put('1');
    for (int i = 0; i < integerDigits; ++i) o.Put(digits[i]);
    if (decimals > 0) {
      o.Put('.');
      for (int i = 0; i < keptFraction; ++i) o.Put(digits[integerDigits + i]);
      for (int32_t i = keptFraction; i < decimals && o.length <= o.capacity; ++i) o.Put('0');
    }
  }
  const int32_t written = o.length < o.capacity ? o.length : o.capacity;
  out[written] = '\0';
  return written;
}

int32_t ReadInt32(const char* text) {
  if (text == nullptr) return 0;
  bool negative = false;
  const char* p = SkipBlanksAndSign(text, &negative);
  int64_t magnitude = 0;
  constexpr int64_t kLimit = int64_t{INT32_MAX} + 1;
  while (IsDigit(*p)) {
    magnitude = magnitude * 10 + (*p - '0');
    if (magnitude > kLimit) magnitude = kLimit;  // saturated; stays small enough to multiply
    ++p;
  }
  const int64_t v = negative ? -magnitude : magnitude;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

void FormatInt32(int32_t v, char* out) {
  char reversed[11];
  int n = 0;
  int64_t magnitude = v < 0 ? -int64_t{v} : int64_t{v};
  do {
    reversed[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  int k = 0;
  if (v < 0) out[k++] = '-';
  while (n > 0) out[k++] = reversed[--n];
  out[k] = '\0';
}

}  // namespace numtext
