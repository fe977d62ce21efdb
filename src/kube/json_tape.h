#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::kube {

// A JSON text read in one pass into a flat array of nodes, each with its
// slice of the text; strings without escapes point into the text, which must
// outlive the tape. It reads List bodies of thousands of objects without
// building a tree of maps and strings first.
//
// Parse accepts a subset of what ParseJson accepts and, for that subset, reads
// the same values. It declines (nullopt) a byte order mark, a NUL byte, a
// repeated key in one object, an integer outside 64 bits, a number that does
// not convert exactly, nesting deeper than kMaxDepth and texts of 4 GiB or
// more, besides all invalid JSON; the caller then parses with ParseJson, which
// also names the byte of an error.
class JsonTape {
 public:
  using Index = std::uint32_t;

  enum class Type : std::uint8_t { kNull, kBoolean, kInteger, kUnsigned, kFloat, kString, kArray, kObject };

  static constexpr int kMaxDepth = 512;

  [[nodiscard]] static std::optional<JsonTape> Parse(std::string_view text);

  [[nodiscard]] static constexpr Index Root() { return 0; }
  [[nodiscard]] Type TypeOf(Index node) const { return nodes_[node].type; }
  [[nodiscard]] bool BooleanOf(Index node) const { return nodes_[node].value.boolean; }
  // kInteger as it is; kUnsigned converted as nlohmann's get<int64_t> does.
  [[nodiscard]] std::int64_t IntegerOf(Index node) const;
  [[nodiscard]] std::string_view StringOf(Index node) const;
  // The bytes of the value in the text, from its first to its last character.
  [[nodiscard]] std::string_view TextOf(Index node) const;
  // Members of an object, elements of an array.
  [[nodiscard]] std::uint32_t SizeOf(Index node) const { return nodes_[node].size; }

  // The value of member `key` of an object.
  [[nodiscard]] std::optional<Index> Find(Index object, std::string_view key) const;
  // The elements of an array; the members of an object as key and value
  // nodes, in the order of the text.
  [[nodiscard]] std::vector<Index> Elements(Index array) const;
  [[nodiscard]] std::vector<std::pair<Index, Index>> Members(Index object) const;

 private:
  friend class JsonTapeParser;

  struct Node {
    Type type = Type::kNull;
    bool escaped = false;  // a string whose value sits in unescaped_
    std::uint32_t size = 0;
    std::uint32_t begin = 0;  // the slice of the text
    std::uint32_t end = 0;
    Index next = 0;  // the node after this value and everything in it
    union {
      bool boolean;
      std::int64_t integer;
      std::uint64_t unsigned_integer;
      struct {
        std::uint32_t offset;
        std::uint32_t length;
      } string;
    } value{};
  };

  std::string_view text_;
  std::vector<Node> nodes_;
  std::string unescaped_;
};

}  // namespace tessary::kube
