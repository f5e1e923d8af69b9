#include "tools/seconds_text.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace quillmere::tools {

namespace {

__extension__ typedef unsigned __int128 uint128;

// A non-negative integer in base 10^9 limbs, least significant first: just
// enough arithmetic to write m * 2^e exactly for the largest doubles.
class Decimal {
 public:
  explicit Decimal(uint128 value) {
    do {
      limbs_.push_back(static_cast<uint32_t>(value % kBase));
      value /= kBase;
    } while (value != 0);
  }

  void double_it() {
    uint32_t carry = 0;
    for (auto& limb : limbs_) {
      const uint64_t v = uint64_t{limb} * 2 + carry;
      limb = static_cast<uint32_t>(v % kBase);
      carry = static_cast<uint32_t>(v / kBase);
    }
    if (carry != 0) limbs_.push_back(carry);
  }

  std::string digits() const {
    std::string text = std::to_string(limbs_.back());
    for (size_t i = limbs_.size() - 1; i-- > 0;) {
      const std::string part = std::to_string(limbs_[i]);
      text += std::string(9 - part.size(), '0') + part;
    }
    return text;
  }

 private:
  static constexpr uint32_t kBase = 1000000000;
  std::vector<uint32_t> limbs_;
};

// The number of thousandths, rounded half to even, as decimal digits.
std::string thousandths(double magnitude) {
  int exponent = 0;
  const double fraction = std::frexp(magnitude, &exponent);  // magnitude = fraction * 2^exponent
  // 53 significant bits as an integer: magnitude = mantissa * 2^shift.
  const auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
  const int shift = exponent - 53;
  const uint128 scaled = static_cast<uint128>(mantissa) * 1000u;  // < 2^63
  if (shift >= 0) {
    Decimal value(scaled);
    for (int i = 0; i < shift; ++i) value.double_it();
    return value.digits();
  }
  const int drop = -shift;
  if (drop > 64) return "0";  // scaled < 2^63 <= half of 2^drop: rounds to zero
  const uint128 one = 1;
  const uint128 quotient = scaled >> drop;
  const uint128 remainder = scaled & ((one << drop) - 1);
  const uint128 half = one << (drop - 1);
  uint128 rounded = quotient;
  if (remainder > half || (remainder == half && (quotient & 1) != 0)) ++rounded;
  return Decimal(rounded).digits();
}

}  // namespace

std::string format_seconds(double seconds) {
  if (std::isnan(seconds)) return "nan";
  if (std::isinf(seconds)) return seconds > 0 ? "inf" : "-inf";
  const std::string raw = seconds == 0 ? "0" : thousandths(std::fabs(seconds));
  const std::string digits = raw.size() < 4 ? std::string(4 - raw.size(), '0') + raw : raw;
  const size_t whole = digits.size() - 3;
  // Callers only write positive values; a negative one keeps its sign
  // rather than turning into a different number.
  const bool negative = std::signbit(seconds) && digits.find_first_not_of('0') != std::string::npos;
  std::string text = negative ? "-" : "";
  text.append(digits, 0, whole);
  text += '.';
  text.append(digits, whole, 3);
  return text;
}

}  // namespace quillmere::tools
