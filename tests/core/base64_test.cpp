#include "core/base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tessary {
namespace {

const std::vector<std::string> kSamples = {
    "", "f", "fo", "foo", "foob", "fooba", "foobar", std::string("\0\xff\x10\xfb\xff\xbf", 6)};

TEST(Base64Test, RoundTripsInBothAlphabets) {
  for (const std::string& bytes : kSamples) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(Base64Decode(Base64Encode(bytes)), bytes);
    EXPECT_EQ(Base64URLDecode(Base64URLEncode(bytes)), bytes);
  }
}

TEST(Base64Test, EncodesTheRFC4648Vectors) {
  struct Case {
    std::string bytes;
    std::string standard;
    std::string url;
  };
  const Case cases[] = {
      {"", "", ""},
      {"f", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
      {"ca-bytes", "Y2EtYnl0ZXM=", "Y2EtYnl0ZXM"},
      {"\xfb\xff", "+/8=", "-_8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(Base64Encode(c.bytes), c.standard);
    EXPECT_EQ(Base64URLEncode(c.bytes), c.url);
  }
}

// The standard form takes padding or not (kubeconfigs hold both); base64url
// is the unpadded form JWT segments use. Both skip line breaks, and neither
// takes the other's alphabet.
TEST(Base64Test, DecodesOnlyItsOwnForm) {
  struct Case {
    std::string text;
    std::optional<std::string> standard;
    std::optional<std::string> url;
  };
  const Case cases[] = {
      {"", "", ""},
      {"Zg==", "f", std::nullopt},
      {"Zg", "f", "f"},
      {"Zm8=", "fo", std::nullopt},
      {"Zm9v\nYmFy", "foobar", "foobar"},
      {"Y2EtYnl0\r\nZXM=", "ca-bytes", std::nullopt},
      {"Y2EtYnl0ZXM", "ca-bytes", "ca-bytes"},
      {"+/8=", "\xfb\xff", std::nullopt},
      {"+/8", "\xfb\xff", std::nullopt},
      {"-_8", std::nullopt, "\xfb\xff"},
      {"Y2E!", std::nullopt, std::nullopt},
      {"Zm 9v", std::nullopt, std::nullopt},
      {"Y2E=x", std::nullopt, std::nullopt},  // data after padding
      {"Y2EtY===", std::nullopt, std::nullopt},
      {"Zg=", std::nullopt, std::nullopt},  // padding short of a quad
      {"Z", std::nullopt, std::nullopt},    // a lone symbol holds no byte
      {"Zm9vY", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Base64Decode(c.text), c.standard);
    EXPECT_EQ(Base64URLDecode(c.text), c.url);
  }
}

}  // namespace
}  // namespace tessary
