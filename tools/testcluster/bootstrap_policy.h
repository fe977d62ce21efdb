#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "testcluster/store.h"

namespace tessary::testcluster {

// The bindings every real cluster is born with that let any authenticated
// user read discovery and ask what it may do (system:discovery,
// system:basic-user, system:public-info-viewer). They are built in rather
// than stored so that listing bindings shows only what tests create.
const std::vector<nlohmann::json>& BootstrapBindings();
// The ClusterRoles those bindings refer to.
const StoreView& BootstrapView();

}  // namespace tessary::testcluster
