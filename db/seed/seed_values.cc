/*
 * Wraps plain values into vcl::Variant for generated rows, and formats padded codes and working
 * days.
 */
#include "db/seed/seed_values.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace agency_seed {

vcl::Variant Int(int64_t v) { return vcl::Variant(std::in_place_type<int64_t>, v); }
vcl::Variant Num(double v) { return vcl::Variant(std::in_place_type<double>, v); }
// Rounds half away from zero to cents: 1234.567 becomes 1234.57.
vcl::Variant Money(double v) { return Num(std::round(v * 100.0) / 100.0); }
vcl::Variant Text(std::string v) {
  return vcl::Variant(std::in_place_type<std::string>, std::move(v));
}
vcl::Variant OptText(const std::string& v) { return v.empty() ? vcl::Variant() : Text(v); }
vcl::Variant OptInt(int v) { return v == 0 ? vcl::Variant() : Int(v); }
vcl::Variant Date(Day d) { return vcl::Variant(DateValue(d)); }
vcl::Variant Stamp(Day d, double fraction) { return vcl::Variant(DateValue(d, fraction)); }

std::string Pad(int value, int width) {
  char buf[32];
  // Pad(42, 5) gives 00042; a wider value keeps all its digits.
  std::snprintf(buf, sizeof buf, "%0*d", width, value);
  return buf;
}

Day Workday(Day d) { return Weekday(d) == 0 ? d + 1 : d; }

}  // namespace agency_seed
