#pragma once
// The grants most service tests give or find.

#include "service/records/grant_spec.h"

namespace tessary::service::testing {

inline const GrantSpec kReader{"namespace", "team-a", "Role", "reader"};
inline const GrantSpec kView{"cluster", "", "ClusterRole", "view"};
inline const GrantSpec kEditB{"namespace", "team-b", "ClusterRole", "edit"};

}  // namespace tessary::service::testing
