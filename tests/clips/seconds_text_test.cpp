#include "clips/seconds_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <locale>

namespace quillmere::clips {
namespace {

struct Case {
  double value;
  const char* text;
};

// Expected texts are the exact binary values rounded half to even.
TEST(FormatSeconds, RoundsTheExactValueHalfToEven) {
  const Case cases[] = {
      {12.5, "12.500"},
      {75, "75.000"},
      {1.23456, "1.235"},
      {59.9996, "60.000"},
      {0.0004, "0.000"},
      {0.0625, "0.062"},  // exact tie, down to even
      {0.1875, "0.188"},  // exact tie, up to even
      {2.0625, "2.062"},
      {123456789.0625, "123456789.062"},
      {1.0005, "1.000"},  // the double lies just below the tie
      {1.0015, "1.002"},  // ... and this one just above
      {0.0005, "0.001"},
      {9.9995, "9.999"},
      {0.9995, "1.000"},
      {2.675, "2.675"},
      {0, "0.000"},
      {1e-300, "0.000"},
      {5e-324, "0.000"},
      {1e22, "10000000000000000000000.000"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_seconds(c.value), c.text) << c.value;
}

TEST(FormatSeconds, NeighboursOfAnExactTieRoundAway) {
  const Case cases[] = {
      {std::nextafter(0.0625, 0.0), "0.062"}, {std::nextafter(0.0625, 1.0), "0.063"},
      {std::nextafter(2.0625, 0.0), "2.062"}, {std::nextafter(2.0625, 3.0), "2.063"},
      {std::nextafter(0.1875, 0.0), "0.187"}, {std::nextafter(0.1875, 1.0), "0.188"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_seconds(c.value), c.text) << c.value;
}

TEST(FormatSeconds, LargestDoubleIsWrittenInFull) {
  const std::string text = format_seconds(1.7976931348623157e308);
  EXPECT_EQ(text.size(), 309u + 4u);
  EXPECT_EQ(text.substr(0, 20), "17976931348623157081");
  EXPECT_EQ(text.substr(text.size() - 13), "124858368.000");
}

// A decimal comma in the user's settings must not reach the text.
class CommaLocale : public std::numpunct<char> {
 protected:
  char do_decimal_point() const override { return ','; }
};

TEST(FormatSeconds, IgnoresTheLocale) {
  const std::locale previous = std::locale::global(std::locale(std::locale(), new CommaLocale));
  for (const char* name : {"pt_BR.UTF-8", "de_DE.UTF-8", "Portuguese_Brazil.1252", "German"}) {
    if (std::setlocale(LC_ALL, name) != nullptr) break;
  }
  EXPECT_EQ(format_seconds(12.5), "12.500");
  EXPECT_EQ(format_seconds(0.0625), "0.062");
  std::setlocale(LC_ALL, "C");
  std::locale::global(previous);
}

}  // namespace
}  // namespace quillmere::clips
