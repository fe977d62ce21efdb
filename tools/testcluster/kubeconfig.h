#pragma once

#include <string>

#include "core/error.h"

namespace tessary::testcluster {

// A kubeconfig with one cluster (`server`, the CA inline when `ca_pem` is not
// empty), one user authenticating with `token`, and one context named
// `context_name` that is the current context. The cluster entry is named
// after the context; the user entry is "<context_name>-user".
std::string RenderKubeconfig(const std::string& server, const std::string& ca_pem, const std::string& token,
                             const std::string& context_name);

// Writes `content` to `path` with mode 0600, atomically: readers never see a
// partial file. An existing file is replaced.
Error WritePrivateFile(const std::string& path, const std::string& content);

}  // namespace tessary::testcluster
