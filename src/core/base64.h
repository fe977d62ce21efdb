#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessary {

// Standard base64 ("+" and "/") with padding, as kubeconfig *-data fields and
// HTTP Basic credentials hold it.
[[nodiscard]] std::string Base64Encode(std::string_view bytes);

// Decodes standard base64; padding may be left out and line breaks are
// skipped. Returns nothing for any other character, data after padding or an
// impossible length, so callers can report the field without echoing its
// (possibly secret) content.
[[nodiscard]] std::optional<std::string> Base64Decode(std::string_view text);

// Unpadded base64url ("-" and "_", no "="), as JWT segments hold it.
[[nodiscard]] std::string Base64URLEncode(std::string_view bytes);

// Decodes unpadded base64url; line breaks are skipped. Returns nothing for
// any other character ("=" included) or an impossible length.
[[nodiscard]] std::optional<std::string> Base64URLDecode(std::string_view text);

}  // namespace tessary
