/*
 * Checks the validation of an operation before it is used: an optional namespace, then a required
 * resource and verb, then the resource's shape. Each row gives one operation and the exact message
 * expected, with an empty message for a valid one.
 */
#include "service/check/operation.h"

#include <gtest/gtest.h>

namespace tessary::service {
namespace {

TEST(OperationTest, Validate) {
  const std::string required = "resource and verb are required";
  const std::string shape = "resource must be resource or resource/subresource";
  struct Case {
    Operation op;
    std::string want;
  };
  // The fields are namespace, group, resource, verb and name. White space alone counts as missing,
  // including the ideographic space U+3000. One slash with text on both sides is allowed, so
  // "pods/log" passes while "pods/", "/pods" and "pods/log/x" do not.
  const Case cases[] = {
      {{"", "", "pods", "get", ""}, ""},
      {{"web", "", "pods/log", "get", "api-0"}, ""},
      {{"", "apps", "deployments/scale", "patch", ""}, ""},
      {{"", "any group text", "widgets", "frobnicate", ""}, ""},  // verb and group are free
      {{"", "", "", "get", ""}, required},
      {{"", "", "pods", "", ""}, required},
      {{"", "", " \t", "get", ""}, required},
      {{"", "", "pods", "\u3000", ""}, required},
      {{"", "", "pods/log/x", "get", ""}, shape},
      {{"", "", "/pods", "get", ""}, shape},
      {{"", "", "pods/", "get", ""}, shape},
      {{"", "", "/", "get", ""}, shape},
      // The namespace is checked first, and only when given.
      {{"Web", "", "", "", ""},
       "\"Web\" must be a DNS-1123 label (lowercase letters, digits or hyphens, max 63): a lowercase RFC "
       "1123 label "
       "must consist of lower case alphanumeric characters or '-', and must start and end with an "
       "alphanumeric "
       "character (e.g. 'my-name',  or '123-abc', regex used for validation is "
       "'[a-z0-9]([-a-z0-9]*[a-z0-9])?')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op.namespace_name + "|" + c.op.resource + "|" + c.op.verb);
    // The last row also lacks a resource and verb, so its namespace message proves the order of
    // the checks.
    EXPECT_EQ(c.op.Validate().Message(), c.want);
  }
}

}  // namespace
}  // namespace tessary::service
