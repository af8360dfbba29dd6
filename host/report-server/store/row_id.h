// The ids the store gives its own rows (a favourite), made here so that
// the store needs nothing above it: random, so that one id tells nothing of
// another, and short enough for an address.
#pragma once

#include <string>

namespace reportserver::store {

// 16 lower-case hex digits from libsodium's generator; raises
// std::runtime_error when the generator cannot be started.
std::string NewRowId();

}  // namespace reportserver::store
