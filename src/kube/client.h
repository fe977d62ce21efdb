#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/context.h"
#include "core/expected.h"
#include "kube/authentication_v1.h"
#include "kube/authorization_v1.h"
#include "kube/client_options.h"
#include "kube/core_v1.h"
#include "kube/discovery.h"
#include "kube/rbac_v1.h"
#include "kube/resource_client.h"
#include "kube/rest_client.h"
#include "kube/rest_config.h"

namespace tessary::kube {

// The Kubernetes API client: typed access to the kinds this program manages,
// the ServiceAccount token subresource, SubjectAccessReview, discovery and
// raw GETs. Cheap to copy (copies share one connection pool), immutable and
// safe for concurrent use from several threads.
class Client {
 public:
  // Reads the CA, client certificate and key files of `config` and prepares
  // the transport; contacts nothing yet.
  [[nodiscard]] static Expected<Client> New(const RestConfig& config, const ClientOptions& options = {});

  [[nodiscard]] ResourceClient<Namespace> Namespaces() const { return ResourceClient<Namespace>(rest_); }
  [[nodiscard]] ResourceClient<ServiceAccount> ServiceAccounts() const {
    return ResourceClient<ServiceAccount>(rest_);
  }
  [[nodiscard]] ResourceClient<Role> Roles() const { return ResourceClient<Role>(rest_); }
  [[nodiscard]] ResourceClient<ClusterRole> ClusterRoles() const {
    return ResourceClient<ClusterRole>(rest_);
  }
  [[nodiscard]] ResourceClient<RoleBinding> RoleBindings() const {
    return ResourceClient<RoleBinding>(rest_);
  }
  [[nodiscard]] ResourceClient<ClusterRoleBinding> ClusterRoleBindings() const {
    return ResourceClient<ClusterRoleBinding>(rest_);
  }

  // Asks for a token of ServiceAccount ns/name (POST .../serviceaccounts/name/token).
  [[nodiscard]] Expected<TokenRequest> CreateToken(const Context& ctx, std::string_view ns,
                                                   std::string_view name, const TokenRequest& request) const;

  [[nodiscard]] Expected<SubjectAccessReview> CreateSubjectAccessReview(
      const Context& ctx, const SubjectAccessReview& review) const;

  // The server's preferred resources, with partial results when some groups fail.
  [[nodiscard]] PreferredResources ServerPreferredResources(const Context& ctx) const;

  // GET of an absolute path (it may carry a query) with this Accept header;
  // the body of a 2xx answer, otherwise the API error.
  [[nodiscard]] Expected<std::string> RawGet(const Context& ctx, std::string_view path,
                                             std::string_view accept) const;

  // The server URL this client talks to.
  [[nodiscard]] const std::string& Host() const { return rest_->Host(); }
  [[nodiscard]] const std::shared_ptr<const RestClient>& Rest() const { return rest_; }

 private:
  explicit Client(std::shared_ptr<const RestClient> rest) : rest_(std::move(rest)) {}
  std::shared_ptr<const RestClient> rest_;
};

}  // namespace tessary::kube
