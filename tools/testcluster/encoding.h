#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessary::testcluster {

// Standard base64 with padding (kubeconfig certificate data).
std::string Base64Encode(std::string_view data);
// Unpadded base64url (JWT segments).
std::string Base64UrlEncode(std::string_view data);
// Decodes unpadded or padded base64url; nullopt on any other character.
std::optional<std::string> Base64UrlDecode(std::string_view text);
// Lowercase hexadecimal.
std::string HexEncode(std::string_view data);

}  // namespace tessary::testcluster
