// Parameter names compared without regard to case (ASCII letters only, the
// names being single-byte): the runtime's name table, and the longest name.
#pragma once

#include <cstddef>

#include "host/vcl/name_map.h"

namespace printworks {

using vcl::NameMap;

// Longest parameter name, in bytes.
inline constexpr size_t kMaxParamName = 128;

}  // namespace printworks
