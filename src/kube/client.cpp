/*
 * Sends typed calls through one shared REST client. The two create calls build a path and encode
 * their argument, then PostAndDecode posts it and decodes the answer; discovery and raw GETs are
 * passed on directly.
 */
#include "kube/client.h"

namespace tessary::kube {
namespace {

template <typename T>
Expected<T> PostAndDecode(const RestClient& rest, const Context& ctx, RestRequest req, const Json& body) {
  // Takes req by value, so it can set the method and body itself; callers fill in only the path
  // and what identifies the resource.
  req.method = "POST";
  req.body = body.dump();
  auto answer = rest.Do(ctx, req);
  if (!answer) {
    return answer.error();
  }
  auto json = ParseJson(*answer);
  if (!json) {
    // Names the expected kind, as the parse error alone would not tell which answer was malformed.
    return internal::DecodeError(T::kResource.kind, json.error());
  }
  return DecodeObject<T>(*json);
}

}  // namespace

Expected<Client> Client::New(const RestConfig& config, const ClientOptions& options) {
  auto rest = RestClient::New(config, options);
  if (!rest) {
    return rest.error();
  }
  return Client(std::move(*rest));
}

Expected<TokenRequest> Client::CreateToken(const Context& ctx, std::string_view ns, std::string_view name,
                                           const TokenRequest& request) const {
  RestRequest req;
  // The token is a subresource, so the path and resource name are those of the ServiceAccount, not
  // of TokenRequest. The group is left unset because service accounts belong to the core group,
  // whose name is empty.
  req.path = ServiceAccount::kResource.ItemPath(ns, name) + "/token";
  req.resource = "serviceaccounts";
  req.name = std::string(name);
  return PostAndDecode<TokenRequest>(*rest_, ctx, std::move(req), Encode(request));
}

Expected<SubjectAccessReview> Client::CreateSubjectAccessReview(const Context& ctx,
                                                                const SubjectAccessReview& review) const {
  RestRequest req;
  // The review is not tied to a namespace, hence the empty argument; the namespace being asked
  // about is in the body.
  req.path = SubjectAccessReview::kResource.CollectionPath("");
  req.resource = std::string(SubjectAccessReview::kResource.plural);
  req.group = std::string(SubjectAccessReview::kResource.group);
  return PostAndDecode<SubjectAccessReview>(*rest_, ctx, std::move(req), Encode(review));
}

PreferredResources Client::ServerPreferredResources(const Context& ctx) const {
  // The qualifier is needed: unqualified, the name would find this member and not the free
  // function.
  return kube::ServerPreferredResources(*rest_, ctx);
}

Expected<std::string> Client::RawGet(const Context& ctx, std::string_view path,
                                     std::string_view accept) const {
  RestRequest req;
  req.path = std::string(path);
  req.accept = std::string(accept);
  return rest_->Do(ctx, req);
}

}  // namespace tessary::kube
