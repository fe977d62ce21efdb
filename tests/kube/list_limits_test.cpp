// A List body within the 64 MiB cap can still hold millions of tiny values;
// they are counted on the text and refused before any item is decoded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "client_test_util.h"
#include "kube/json_count.h"
#include "kube/transport_limits.h"
#include "support/files.h"

namespace tessary::kube {
namespace {

using testing::Bg;
using testing::ConfigFor;
using testing::FakeApiServer;
using testing::MustClient;

// `text` compressed by the gzip program every Debian system has.
std::string GzipOfText(const std::string& text) {
  testsupport::TempDir dir;
  const std::string plain = dir.Write("plain", text);
  const std::string packed = dir.path() + "/packed.gz";
  EXPECT_EQ(std::system(("gzip -9 -c " + plain + " > " + packed).c_str()), 0);
  std::ifstream in(packed, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A List of `count` copies of `item`.
std::string ListOf(std::size_t count, const std::string& item) {
  std::string body = R"({"kind":"ServiceAccountList","items":[)";
  body.reserve(body.size() + count * (item.size() + 1) + 2);
  for (std::size_t i = 0; i < count; ++i) {
    body += (i == 0 ? "" : ",") + item;
  }
  return body + "]}";
}

TEST(ListLimitsTest, RefusesBodiesOfTooManyValuesItemsOrNamelessItems) {
  struct Case {
    const char* name;
    std::string body;
    std::string error;  // empty: the list decodes
  };
  const std::string named = R"({"metadata":{"name":"a"}})";
  const Case cases[] = {
      {"four million empty items", ListOf(4000000, "{}"),
       "decode ServiceAccountList: more than 2000000 JSON values in one response"},
      {"more items than a response may hold", ListOf(kMaxListItems + 1, named),
       "decode ServiceAccountList: more than 50000 items in one response"},
      {"the most items a response may hold", ListOf(kMaxListItems, named), ""},
      {"an item without a name", R"({"items":[{"metadata":{"name":"a"}},{"metadata":{}}]})",
       "decode ServiceAccountList: items[1]: metadata.name is missing"},
      {"an item without a name, parsed as a document",
       R"({"items":[{"metadata":{"name":"a"}},{"metadata":{"uid":"u"},"x":1e-400}]})",
       "decode ServiceAccountList: items[1]: metadata.name is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string packed = GzipOfText(c.body);
    FakeApiServer server;
    server.SetHandler([&](const httplib::Request&, httplib::Response& res) {
      res.status = 200;
      res.set_header("Content-Encoding", "gzip");
      res.set_content(packed, "application/json");
    });
    Client client = MustClient(ConfigFor(server));
    auto list = client.ServiceAccounts().List(Bg(), "");
    if (c.error.empty()) {
      ASSERT_TRUE(list) << list.error().Message();
      continue;
    }
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error().Message(), c.error);
  }
}

TEST(ListLimitsTest, CountsEveryValueOnce) {
  struct Case {
    const char* text;
    std::size_t values;
  };
  const Case cases[] = {
      {"1", 1},
      {"[]", 1},
      {"{ }", 1},
      {"[1,2,3]", 4},
      {R"({"a":1,"b":[],"c":{"d":null}})", 5},
      {R"(["a,b[{", "\"],{", [ {} ]])", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CountJsonValues(c.text, 100), c.values);
    EXPECT_EQ(CountJsonValues(c.text, 0), std::min<std::size_t>(c.values, 1));
  }
}

}  // namespace
}  // namespace tessary::kube
