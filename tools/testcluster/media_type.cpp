/*
 * Chooses the form of an answer from an Accept header. ChooseRepresentation splits the header at
 * commas, has ParseOne break each choice into a lowercase type and its parameters, and returns at
 * the first choice it can serve, in the order written. If none fits, the result is kNone.
 */
#include "testcluster/media_type.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

namespace tessary::testcluster {
namespace {

std::string Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) {
    s.remove_prefix(1);
  }
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) {
    s.remove_suffix(1);
  }
  return std::string(s);
}

struct MediaType {
  std::string type;
  std::map<std::string, std::string> params;
};

MediaType ParseOne(std::string_view text) {
  MediaType mt;
  std::size_t semi = text.find(';');
  // Without a semicolon semi is npos, and substr then takes the whole text.
  mt.type = Trim(text.substr(0, semi));
  std::transform(mt.type.begin(), mt.type.end(), mt.type.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  while (semi != std::string_view::npos) {
    const std::size_t start = semi + 1;
    semi = text.find(';', start);
    const std::string param = Trim(text.substr(start, semi == std::string_view::npos ? semi : semi - start));
    const std::size_t eq = param.find('=');
    // A parameter without "=" is dropped.
    if (eq != std::string::npos) {
      mt.params[Trim(param.substr(0, eq))] = Trim(param.substr(eq + 1));
    }
  }
  return mt;
}

std::string Param(const MediaType& mt, const std::string& key) {
  const auto it = mt.params.find(key);
  return it == mt.params.end() ? "" : it->second;
}

}  // namespace

Representation ChooseRepresentation(std::string_view accept, bool list) {
  // A missing or blank header means no preference and gets the full object.
  if (Trim(accept).empty()) {
    return Representation::kFull;
  }
  std::size_t start = 0;
  while (start <= accept.size()) {
    std::size_t comma = accept.find(',', start);
    if (comma == std::string_view::npos) {
      comma = accept.size();
    }
    const MediaType mt = ParseOne(accept.substr(start, comma - start));
    start = comma + 1;
    const bool json_ok = mt.type == "application/json" || mt.type == "application/*" || mt.type == "*/*";
    // An empty piece, as left by a trailing comma, has an empty type and is skipped here too.
    if (!json_ok) {
      continue;
    }
    const std::string as = Param(mt, "as");
    if (as.empty()) {
      return Representation::kFull;
    }
    const std::string group = Param(mt, "g");
    const std::string version = Param(mt, "v");
    const bool meta_v1 = group == "meta.k8s.io" && (version == "v1" || version == "v1beta1");
    // The name asked for has to fit the request: PartialObjectMetadata on a list is passed over.
    // For "application/json;as=Table;g=meta.k8s.io;v=v1,application/json" the first choice fails
    // here and the second, having no "as", gives kFull.
    if (meta_v1 && as == (list ? "PartialObjectMetadataList" : "PartialObjectMetadata")) {
      return Representation::kPartialMetadata;
    }
    // Tables and other conversions are not offered; the client's next choice decides.
  }
  return Representation::kNone;
}

}  // namespace tessary::testcluster
