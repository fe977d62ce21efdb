#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessary::kube {

// Standard base64 with padding, as kubeconfig *-data fields hold it.
[[nodiscard]] std::string Base64Encode(std::string_view bytes);

// Decodes standard base64; padding may be left out and line breaks are
// skipped. Returns nothing for any other character, so callers can report
// the field without echoing its (possibly secret) content.
[[nodiscard]] std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace tessary::kube
