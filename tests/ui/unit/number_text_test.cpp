// Number texts: reading in the C locale's form whatever the process locale, exact formatting
// with half-away-from-zero rounding, and the saturating integer reading of the controls.
#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "ui/number_text.h"

namespace {

std::string Format(double v, int32_t decimals, int32_t size = 4096) {
  std::string out(static_cast<size_t>(size), '#');
  const int32_t n = numtext::FormatFixed(v, decimals, &out[0], size);
  EXPECT_EQ(out[static_cast<size_t>(n)], '\0');
  return out.substr(0, static_cast<size_t>(n));
}

TEST(NumberText, ReadsDecimalTextsInTheCLocaleForm) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"0", 0.0},     {"42", 42.0},      {"  \t-17.25xyz", -17.25},
      {"+3.5", 3.5},  {".5", 0.5},       {"12.", 12.0},
      {"1.2.3", 1.2}, {"1.5e3", 1500.0}, {"1.5E-2", 0.015},
      {"2e", 2.0},    {"2e+", 2.0},      {"abc", 0.0},
      {"", 0.0},      {"-", 0.0},        {".", 0.0},
      {"1,5", 1.0},   {"0x10", 0.0},     {"inf", 0.0},
      {"nan", 0.0},   {"1e-400", 0.0},   {"123456789012345678901234567890", 1.2345678901234568e29},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(numtext::ReadDecimal(c.text), c.value);
  }
  EXPECT_EQ(numtext::ReadDecimal("1e999"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(numtext::ReadDecimal("-1e999"), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::signbit(numtext::ReadDecimal("-0")));
}

TEST(NumberText, ReadingDoesNotFollowTheProcessLocale) {
  const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "German_Germany.1252", "de-DE"};
  const char* set = nullptr;
  for (const char* name : names) {
    if ((set = std::setlocale(LC_NUMERIC, name)) != nullptr) break;
  }
  if (set == nullptr) GTEST_SKIP() << "no locale with a decimal comma on this machine";
  EXPECT_EQ(numtext::ReadDecimal("1.5"), 1.5);
  EXPECT_EQ(numtext::ReadDecimal("1,5"), 1.0);
  EXPECT_EQ(Format(2.25, 2), "2.25");
  std::setlocale(LC_NUMERIC, "C");
}

TEST(NumberText, RoundsExactTiesAwayFromZero) {
  const struct {
    double value;
    int32_t decimals;
    const char* text;
  } cases[] = {
      {2.5, 0, "3"},
      {-2.5, 0, "-3"},
      {0.5, 0, "1"},
      {-0.5, 0, "-1"},
      {1.5, 0, "2"},
      {0.125, 2, "0.13"},
      {-0.125, 2, "-0.13"},
      {0.375, 2, "0.38"},
      {1.005, 2, "1.00"},
      {2.675, 2, "2.67"},
      {9.5, 0, "10"},
      {0.995, 2, "0.99"},
      {999.5, 0, "1000"},
      {-0.4, 0, "-0"},
      {0.0, 3, "0.000"},
      {-0.0, 0, "-0"},
      {1e22, 0, "10000000000000000000000"},
      {5e-324, 0, "0"},
      {1.0, -5, "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.value << " with " << c.decimals);
    EXPECT_EQ(Format(c.value, c.decimals), c.text);
  }
  EXPECT_EQ(Format(std::numeric_limits<double>::infinity(), 2), "inf");
  EXPECT_EQ(Format(-std::numeric_limits<double>::infinity(), 2), "-inf");
  EXPECT_EQ(Format(std::numeric_limits<double>::quiet_NaN(), 2), "nan");
}

// The exact decimal expansion of v to `digits` fraction digits, made with long division of the
// binary fraction in the test itself.
std::string ExactExpansion(double v, int digits) {
  std::string out = v < 0 ? "-" : "";
  double a = std::fabs(v);
  const double integer = std::floor(a);
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.0f", integer);  // integers are exact in every printf
  out += buffer;
  double fraction = a - integer;  // exact: both are doubles of the same binade or below
  out += '.';
  for (int i = 0; i < digits; ++i) {
    fraction *= 10.0;  // exact while the fraction has few enough significant bits, checked below
    const double digit = std::floor(fraction);
    out += static_cast<char>('0' + static_cast<int>(digit));
    fraction -= digit;
  }
  return out;
}

TEST(NumberText, MatchesTheExactExpansionRoundedHalfAwayFromZero) {
  // Values k / 2^10 have exact expansions of at most 10 fraction digits, all representable
  // through the long division above; every tie among them is checked against away-from-zero.
  std::mt19937 random(1234);
  std::uniform_int_distribution<int32_t> numerator(-2000000, 2000000);
  for (int i = 0; i < 3000; ++i) {
    const double v = std::ldexp(static_cast<double>(numerator(random)), -10);
    const std::string exact = ExactExpansion(v, 12);
    for (int32_t d = 0; d <= 11; ++d) {
      // Round the exact digits by hand: keep d digits, add one unit when the next is 5 or more.
      const size_t point = exact.find('.');
      std::string kept = exact.substr(0, point) + exact.substr(point + 1, static_cast<size_t>(d));
      const bool up = exact[point + 1 + static_cast<size_t>(d)] >= '5';
      const bool negative = kept[0] == '-';
      std::string digits = negative ? kept.substr(1) : kept;
      if (up) {
        int j = static_cast<int>(digits.size()) - 1;
        while (j >= 0 && digits[static_cast<size_t>(j)] == '9') digits[static_cast<size_t>(j--)] = '0';
        if (j < 0) {
          digits.insert(digits.begin(), '1');
        } else {
          ++digits[static_cast<size_t>(j)];
        }
      }
      const size_t integerDigits = digits.size() - static_cast<size_t>(d);
      std::string expected = (negative ? "-" : "") + digits.substr(0, integerDigits);
      if (d > 0) expected += "." + digits.substr(integerDigits);
      ASSERT_EQ(Format(v, d), expected) << v << " with " << d;
    }
  }
}

TEST(NumberText, FormattingIsBoundedByTheBuffer) {
  EXPECT_EQ(Format(DBL_MAX, 0).size(), 309u);
  EXPECT_EQ(Format(5e-324, 1074).size(), 1076u);           // the smallest subnormal, all its digits
  EXPECT_EQ(Format(5e-324, 1074).substr(1070), "265625");  // 2^-1074 ends in ...265625
  const std::string cut = Format(DBL_MAX, 5000, 2048);
  EXPECT_EQ(cut.size(), 2047u);
  EXPECT_EQ(cut.substr(0, 6), "179769");
  EXPECT_EQ(Format(123.0, std::numeric_limits<int32_t>::max(), 10), "123.00000");
  char one[1] = {'#'};
  EXPECT_EQ(numtext::FormatFixed(1.0, 2, one, 1), 0);
  EXPECT_EQ(one[0], '\0');
  EXPECT_EQ(numtext::FormatFixed(1.0, 2, nullptr, 10), 0);
}

TEST(NumberText, ReadsControlIntegersSaturating) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"16", 16},
      {"  -42x", -42},
      {"+7", 7},
      {"abc", 0},
      {"", 0},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"999999999999999", INT32_MAX},
      {"12.9", 12},
      {"- 5", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(numtext::ReadInt32(c.text), c.value);
  }
  const int32_t values[] = {0, 1, -1, 16, 16384, INT32_MAX, INT32_MIN};
  for (int32_t v : values) {
    char text[12];
    numtext::FormatInt32(v, text);
    EXPECT_EQ(numtext::ReadInt32(text), v) << text;
  }
}

}  // namespace
