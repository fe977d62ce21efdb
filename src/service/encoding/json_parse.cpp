/*
 * Wraps the JSON library's throwing parser so that failures become error values with readable
 * text.
 */
#include "service/encoding/json_parse.h"

namespace tessary::service {

std::string JSONErrorText(const nlohmann::json::exception& e) {
  std::string_view text = e.what();
  if (text.starts_with("[json.exception.")) {
    // "[json.exception.parse_error.101] parse error" becomes "parse error"; the 2 skips the
    // bracket and the space. Without a closing bracket the text stays whole.
    if (const size_t end = text.find("] "); end != std::string_view::npos) {
      text.remove_prefix(end + 2);
    }
  }
  return std::string(text);
}

Expected<nlohmann::json> ParseJSON(std::string_view text) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return Error::New(JSONErrorText(e));
  }
}

}  // namespace tessary::service
