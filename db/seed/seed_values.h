// The values the generator puts in its rows: whole numbers, money rounded to
// cents, texts, dates and moments, and their "absent means null" forms.
#pragma once

#include <cstdint>
#include <string>

#include "db/seed/calendar.h"
#include "host/vcl/variant.h"

namespace agency_seed {

vcl::Variant Int(int64_t v);
vcl::Variant Num(double v);
vcl::Variant Money(double v);  // rounded to cents
vcl::Variant Text(std::string v);
vcl::Variant OptText(const std::string& v);  // null when empty
vcl::Variant OptInt(int v);                  // null when 0
vcl::Variant Date(Day d);
vcl::Variant Stamp(Day d, double fraction);  // the day plus a fraction of it

// VALUE with leading zeros to WIDTH digits.
std::string Pad(int value, int width);

// Sundays move to the Monday after.
Day Workday(Day d);

}  // namespace agency_seed
