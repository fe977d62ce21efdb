#pragma once

#include <string>
#include <vector>

namespace tessary::service {

// Puts "view", "edit", "admin" and "cluster-admin" first, in that order, and
// keeps every other name in ascending byte order after them.
void OrderClusterRoleNames(std::vector<std::string>& names);

}  // namespace tessary::service
