#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/error.h"
#include "testcluster/server.h"

namespace tessary::testcluster {

// Fills a cluster with what demos and tests expect to find: the namespaces
// team-a and team-b; the ClusterRoles cluster-admin, admin, edit and view with
// the rules of a real cluster (abridged to the resources that matter here);
// the binding of cluster-admin to system:masters; the Role reader in team-a
// (read pods, their logs and configmaps) and the Role deployer in team-b
// (manage deployments). Objects that already exist are left as they are.
Error Seed(Server& server);

// What Seed creates, in order: the resource name and the object.
struct SeedObject {
  std::string resource;
  nlohmann::json object;
};
std::vector<SeedObject> SeedObjects();

}  // namespace tessary::testcluster
