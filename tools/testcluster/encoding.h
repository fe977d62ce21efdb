#pragma once

#include <string>
#include <string_view>

namespace tessary::testcluster {

// Lowercase hexadecimal.
std::string HexEncode(std::string_view data);

}  // namespace tessary::testcluster
