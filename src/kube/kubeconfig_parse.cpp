/*
 * Turns the YAML text of one kubeconfig into a RawConfig and makes its file references absolute.
 * ParseKubeconfig loads the text and runs ReadNamed over the three named lists, giving it a reader
 * that fills one entry from its body. Field errors, extension items aside, go to one shared Error,
 * which the parser checks before it hands out the config. ResolveLocalPaths is a separate step
 * that relies on the location stored in the entries, so it works on one parsed file as well as on
 * several merged ones.
 */
#include <yaml-cpp/yaml.h>

#include <filesystem>

#include "core/format.h"
#include "kube/kubeconfig.h"
#include "kube/yaml_fields.h"
#include "kube/yaml_json.h"
#include "kube/yaml_load.h"

namespace tessary::kube {
namespace {

constexpr std::string_view kExecExtension = "client.authentication.k8s.io/exec";

Cluster ReadCluster(const YamlFields& f, const std::string& location) {
  Cluster c;
  c.server = f.String("server");
  c.tls_server_name = f.String("tls-server-name");
  c.insecure_skip_tls_verify = f.Bool("insecure-skip-tls-verify");
  c.certificate_authority = f.String("certificate-authority");
  c.certificate_authority_data = f.Data("certificate-authority-data");
  c.proxy_url = f.String("proxy-url");
  c.disable_compression = f.Bool("disable-compression");
  for (const YAML::Node& ext : f.List("extensions")) {
    Error ignored;  // other extensions are not ours to judge
    YamlFields named(ext, "", &ignored);
    // Without a match `exec_extension` stays unset. The loop does not stop at a match, so of two
    // items with this name the later one wins.
    if (named.String("name") == kExecExtension) {
      c.exec_extension = YamlToJson(named.Get("extension"));
    }
  }
  c.location = location;
  return c;
}

// `where` repeats the prefix `f` was built with, so that an error in the second variable can be
// placed as `user "dev": exec: env[1]`.
ExecConfig ReadExec(const YamlFields& f, const std::string& where, Error* error) {
  ExecConfig e;
  e.command = f.String("command");
  e.args = f.Strings("args");
  e.api_version = f.String("apiVersion");
  e.install_hint = f.String("installHint");
  e.provide_cluster_info = f.Bool("provideClusterInfo");
  e.interactive_mode = f.String("interactiveMode");
  size_t i = 0;
  for (const YAML::Node& item : f.List("env")) {
    YamlFields var(item, Sprintf("%s: env[%d]", where, static_cast<int64_t>(i++)), error);
    e.env.push_back({var.String("name"), var.String("value")});
  }
  return e;
}

// Collects the credentials as written without choosing between them: a token and a token file, or
// a path and inline data, can both be set in the result.
AuthInfo ReadUser(const YamlFields& f, const std::string& where, const std::string& location, Error* error) {
  AuthInfo u;
  u.client_certificate = f.String("client-certificate");
  u.client_certificate_data = f.Data("client-certificate-data");
  u.client_key = f.String("client-key");
  u.client_key_data = f.Data("client-key-data");
  u.token = f.String("token");
  u.token_file = f.String("tokenFile");
  u.impersonate = f.String("as");
  u.impersonate_uid = f.String("as-uid");
  u.impersonate_groups = f.Strings("as-groups");
  u.impersonate_user_extra = f.StringsMap("as-user-extra");
  u.username = f.String("username");
  u.password = f.String("password");
  // A null value counts as not written and leaves the optional unset, while a scalar or a list is
  // an error. The same holds for `exec` below.
  if (f.Get("auth-provider").IsMap()) {
    YamlFields p(f.Get("auth-provider"), where + ": auth-provider", error);
    u.auth_provider = AuthProviderConfig{p.String("name"), p.StringMap("config")};
  } else if (f.Get("auth-provider").IsDefined() && !f.Get("auth-provider").IsNull()) {
    f.Fail("auth-provider", "expected a mapping");
  }
  if (f.Get("exec").IsMap()) {
    u.exec = ReadExec(YamlFields(f.Get("exec"), where + ": exec", error), where + ": exec", error);
  } else if (f.Get("exec").IsDefined() && !f.Get("exec").IsNull()) {
    f.Fail("exec", "expected a mapping");
  }
  u.location = location;
  return u;
}

// Reads one named list ("clusters", "users", "contexts") into its map.
template <typename T, typename ReadFn>
void ReadNamed(const YamlFields& root, const char* list, const char* singular, const char* body,
               std::map<std::string, T>* out, Error* error, ReadFn read) {
  // Until its name is known an entry is identified by position, counted from 0: the second cluster
  // is `clusters[1]`, and later `cluster "dev"`.
  size_t index = 0;
  for (const YAML::Node& item : root.List(list)) {
    YamlFields entry(item, Sprintf("%s[%d]", list, static_cast<int64_t>(index++)), error);
    const std::string name = entry.String("name");
    // Checked before the empty test, so that a malformed entry or name is not reported as a
    // missing name.
    if (*error) {
      return;
    }
    if (name.empty()) {
      entry.Fail("name", "missing");
      return;
    }
    const std::string where = Sprintf("%s %q", singular, name);
    // Names must be unique within one document. The same name in two files is no error, because
    // those are parsed into separate configs and merged later.
    if (out->count(name) != 0) {
      *error = Errorf("duplicate %s", where);
      return;
    }
    // Only a mapping is indexed by key; any other item gets an empty node.
    YamlFields fields(item.IsMap() ? item[body] : YAML::Node(), where, error);
    (*out)[name] = read(fields, where);
    // The entry is already in the map at this point, but ParseKubeconfig returns the error instead
    // of the config.
    if (*error) {
      return;
    }
  }
}

// An empty path stays empty, so an unset field does not turn into the base directory. With base
// `/home/a/.kube`, `../ca.crt` becomes `/home/a/ca.crt`; this is done on the text alone, without
// following symlinks.
std::string Resolve(const std::filesystem::path& base, const std::string& path) {
  if (path.empty() || std::filesystem::path(path).is_absolute()) {
    return path;
  }
  return (base / path).lexically_normal().string();
}

// A relative location is taken against the working directory at the time of the call. If that
// fails, the parent of the location as written is used, which may be relative.
std::filesystem::path BaseDir(const std::string& location) {
  std::error_code ec;
  auto abs = std::filesystem::absolute(std::filesystem::path(location), ec);
  return ec ? std::filesystem::path(location).parent_path() : abs.parent_path();
}

}  // namespace

Expected<RawConfig> ParseKubeconfig(std::string_view yaml, const std::string& location) {
  RawConfig config;
  Error error;
  // yaml-cpp reports failures by throwing, so both loading and field access sit inside the try and
  // come out as an Expected error.
  try {
    auto loaded = LoadBoundedYaml(yaml);
    if (!loaded) {
      return loaded.error();
    }
    const YAML::Node& root = *loaded;
    YamlFields top(root, "", &error);
    // With nothing else read yet, an error here can only concern the root node, so it is replaced
    // by a plainer message.
    if (error) {
      return Error::New("not a kubeconfig: the document is not a mapping");
    }
    ReadNamed(top, "clusters", "cluster", "cluster", &config.clusters, &error,
              [&](const YamlFields& f, const std::string&) { return ReadCluster(f, location); });
    ReadNamed(
        top, "users", "user", "user", &config.users, &error,
        [&](const YamlFields& f, const std::string& where) { return ReadUser(f, where, location, &error); });
    ReadNamed(top, "contexts", "context", "context", &config.contexts, &error,
              [&](const YamlFields& f, const std::string&) {
                return ContextEntry{f.String("cluster"), f.String("user"), f.String("namespace"), location};
              });
    config.current_context = top.String("current-context");
  } catch (const YAML::Exception& e) {
    // yaml-cpp reports the position and the grammar rule, not the text.
    return Errorf("invalid YAML at line %d, column %d: %s", e.mark.line + 1, e.mark.column + 1, e.msg);
  }
  // The list readers return early on an error but do not stop this function, so the check here
  // keeps a partly filled config from getting out.
  if (error) {
    return error;
  }
  // Text without a file has an empty location: it adds nothing to `files`, and ResolveLocalPaths
  // leaves its entries alone.
  if (!location.empty()) {
    config.files.push_back(location);
  }
  return config;
}

// Each entry uses its own location, so entries from different directories can share a config.
// Paths that are already absolute do not change when this runs again.
void ResolveLocalPaths(RawConfig* config) {
  for (auto& [name, c] : config->clusters) {
    if (c.location.empty()) {
      continue;
    }
    const auto base = BaseDir(c.location);
    c.certificate_authority = Resolve(base, c.certificate_authority);
  }
  for (auto& [name, u] : config->users) {
    if (u.location.empty()) {
      continue;
    }
    const auto base = BaseDir(u.location);
    u.client_certificate = Resolve(base, u.client_certificate);
    u.client_key = Resolve(base, u.client_key);
    u.token_file = Resolve(base, u.token_file);
    // A bare command name is looked up on PATH; only a path is taken relative to the file.
    if (u.exec && u.exec->command.find('/') != std::string::npos) {
      // For a file in `/home/a/.kube`, `./bin/login` becomes `/home/a/.kube/bin/login`, while
      // `login` has no slash and stays as it is.
      u.exec->command = Resolve(base, u.exec->command);
    }
  }
}

}  // namespace tessary::kube
