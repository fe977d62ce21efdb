#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace tessary::service {

// The DNS subdomain that marks every label and annotation key tessary owns.
// Stored objects depend on it, so it must never change between versions.
inline constexpr std::string_view kOwnershipPrefix = "tessary.dev";

namespace detail {

// A string literal usable as a template argument, so ownership keys can be
// composed from the one prefix at compile time.
template <std::size_t N>
struct KeyName {
  constexpr KeyName(const char (&text)[N]) { std::copy_n(text, N, chars); }  // NOLINT
  char chars[N];
};

template <KeyName Name>
inline constexpr auto kOwnershipKeyChars = [] {
  constexpr std::size_t kNameLength = sizeof(Name.chars) - 1;
  std::array<char, kOwnershipPrefix.size() + 1 + kNameLength> out{};
  std::copy(kOwnershipPrefix.begin(), kOwnershipPrefix.end(), out.begin());
  out[kOwnershipPrefix.size()] = '/';
  std::copy_n(Name.chars, kNameLength, out.begin() + kOwnershipPrefix.size() + 1);
  return out;
}();

}  // namespace detail

// The ownership prefix, a slash and `Name`.
template <detail::KeyName Name>
inline constexpr std::string_view kOwnershipKey{detail::kOwnershipKeyChars<Name>.data(),
                                                detail::kOwnershipKeyChars<Name>.size()};

// Label on managed bindings: the grant ID of the account and grant they realise.
inline constexpr std::string_view kGrantIDLabel = kOwnershipKey<"grant-id">;
// Label on managed bindings: the UID of the account ServiceAccount.
inline constexpr std::string_view kAccountUIDLabel = kOwnershipKey<"account-uid">;
// Annotation on an account: its credential history document (JSON).
inline constexpr std::string_view kCredentialsAnnotation = kOwnershipKey<"credentials">;
// Annotation on an account: expiry of its most recently recorded credential.
inline constexpr std::string_view kLatestCredentialExpiryAnnotation =
    kOwnershipKey<"latest-credential-expiry">;
// Extension on the user entry of a generated kubeconfig: the credential as JSON.
inline constexpr std::string_view kCredentialExtension = kOwnershipKey<"credential">;

// The standard Kubernetes labels tessary sets on everything it creates.
inline constexpr std::string_view kManagedByLabel = "app.kubernetes.io/managed-by";
inline constexpr std::string_view kManagedByValue = "tessary";
inline constexpr std::string_view kNameLabel = "app.kubernetes.io/name";

// Selects every ServiceAccount, RoleBinding and ClusterRoleBinding tessary manages.
inline constexpr std::string_view kManagedSelector = "app.kubernetes.io/managed-by=tessary";

// Selects the managed objects labelled with `username`, e.g. an account's bindings.
[[nodiscard]] std::string AccountSelector(std::string_view username);

using Labels = std::map<std::string, std::string>;

// True when `labels` mark a ServiceAccount called `name` as a managed account:
// managed-by is exactly "tessary" and the name label is exactly `name`.
[[nodiscard]] bool IsManagedAccount(const Labels& labels, std::string_view name);

}  // namespace tessary::service
