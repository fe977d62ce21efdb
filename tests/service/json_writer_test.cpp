/*
 * Pins down the exact bytes that the JSON output code produces, from single escaped strings
 * through nested containers to whole parsed documents. The expected values are compared as text,
 * so a change in key order, number format or escaping fails even where the JSON would mean the
 * same.
 */
#include "service/encoding/json_writer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "service/encoding/record_json.h"

namespace tessary::service {
namespace {

std::string Encoded(std::string_view text) {
  std::string out;
  AppendJSONString(out, text);
  return out;
}

TEST(JsonStringTest, Escaping) {
  struct Case {
    std::string in;
    std::string want;
  };
  // The control-character case passes its length, since a string built from a bare literal would
  // stop at the leading zero byte. The characters <, > and & are escaped although JSON does not
  // require it, while 0x7f and valid non-ASCII text pass through unchanged.
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"", R"("")"},
      {"a\"b\\c/d", R"("a\"b\\c/d")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x1b[0m", R"("\u001b[0m")"},
      {"\v", R"("\u000b")"},
      {"\x7f", "\"\x7f\""},
      {"<b>&</b>", R"("\u003cb\u003e\u0026\u003c/b\u003e")"},
      {"a\u2028b\u2029c", R"("a\u2028b\u2029c")"},
      {"team-a \u00b7 日本 \U0001F600", "\"team-a \u00b7 日本 \U0001F600\""},
      // Each invalid byte on its own, valid text around it untouched.
      {"\xff", R"("\ufffd")"},
      {"a\xc3", R"("a\ufffd")"},
      {"\xe6\x97x", R"("\ufffd\ufffdx")"},
      {"\xc0\xaf", R"("\ufffd\ufffd")"},                      // overlong "/"
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},            // a UTF-16 surrogate
      {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // beyond U+10FFFF
      {"\x80\xe6\x97\xa5", "\"\\ufffd日\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Encoded(c.in), c.want) << c.want;
  }
}

TEST(JsonStringTest, ReadsBackAsTheSameText) {
  for (const std::string& text :
       std::vector<std::string>{"<&>", "\u2028", "tab\there", "日本", std::string("\0x", 2)}) {
    // Reads the output with an independent parser, which shows that the escapes are valid JSON and
    // lose nothing.
    EXPECT_EQ(nlohmann::json::parse(Encoded(text)).get<std::string>(), text);
  }
}

TEST(JsonWriterTest, PlacesCommasInNestedContainers) {
  JsonWriter w;
  w.BeginObject();
  w.Key("a")
      .BeginArray()
      .Int(1)
      .Bool(true)
      .Null()
      .BeginObject()
      .EndObject()
      .BeginArray()
      .EndArray()
      .EndArray();
  // An empty value must drop the key and its comma too, so "kept" follows the array directly.
  w.StringOmitEmpty("skipped", "");
  w.StringOmitEmpty("kept", "x");
  w.Key("n").Int(-7);
  w.Key("d").Double(0.5);
  w.EndObject();
  EXPECT_EQ(w.str(), R"({"a":[1,true,null,{},[]],"kept":"x","n":-7,"d":0.5})");
}

TEST(ParsedJsonTest, SortsObjectKeysByBytes) {
  // Keys are ordered by byte value, so "Z" (0x5a) comes before "z" (0x7a) and the two-byte "é"
  // after all ASCII keys.
  const nlohmann::json value = {
      {"b", {1, "two", false, nullptr}},
      {"a", {{"z", true}, {"Z", 0}}},
      {"\u00e9", "accent sorts after ASCII"},
      {"", "empty key first"},
  };
  EXPECT_EQ(
      ToJSON(value),
      R"({"":"empty key first","a":{"Z":0,"z":true},"b":[1,"two",false,null],"é":"accent sorts after ASCII"})");
}

TEST(ParsedJsonTest, WritesParsedDocumentWithOurEscaping) {
  const auto json = nlohmann::json::parse(
      R"({"z":[1,-2,3.5,"<x>",null,{"b":1,"a":2}],"a":true,"big":18446744073709551615})");
  // The large number is 2^64 - 1, too big for a signed 64-bit integer, and is written in
  // floating-point form.
  EXPECT_EQ(ToJSON(json),
            R"({"a":true,"big":1.8446744073709552e+19,"z":[1,-2,3.5,"\u003cx\u003e",null,{"a":2,"b":1}]})");
}

TEST(RecordJsonTest, ContainersAndPlainValues) {
  const std::vector<std::string> triple{"namespace", "", "viewers"};
  EXPECT_EQ(ToJSON(triple), R"(["namespace","","viewers"])");
  const std::map<std::string, std::vector<bool>> flags{{"y", {true}}, {"x", {}}};
  EXPECT_EQ(ToJSON(flags), R"({"x":[],"y":[true]})");
  EXPECT_EQ(ToJSON(std::optional<int>()), "null");
  EXPECT_EQ(ToJSON(true), "true");
  // A literal's pointer would also convert to bool, so this makes sure that it is written as a
  // string.
  EXPECT_EQ(ToJSON("a&b"), R"("a\u0026b")");
}

}  // namespace
}  // namespace tessary::service
