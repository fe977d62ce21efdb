#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "account_fixture.h"
#include "service/access/access_manifest.h"
#include "service/access/access_plan.h"
#include "service/records/access_state.h"
#include "service/records/grant_id.h"
#include "service/records/ownership.h"
#include "service/service.h"
#include "support/files.h"
#include "testcluster/seed.h"
#include "testcluster/server.h"

namespace tessary::service::testing {

using nlohmann::json;

inline constexpr const char* kRbac = "/apis/rbac.authorization.k8s.io/v1";

// A seeded test cluster (namespaces team-a and team-b, the usual ClusterRoles,
// Role reader in team-a) and a Service connected to it through the operator
// kubeconfig it wrote, with helpers to seed accounts and bindings directly
// into its store and to read its request log.
class AccessClusterTest : public AccountClusterTest {
 protected:
  void SeedCluster() override { ASSERT_FALSE(testcluster::Seed(*server_)); }

  json MustGet(std::string_view resource, std::string_view ns, std::string_view name) const {
    auto got = server_->Get(resource, ns, name);
    EXPECT_TRUE(got) << got.error().Message();
    return got ? *got : json();
  }
  // Reads the object, lets `edit` change it and writes it back.
  json MustEdit(std::string_view resource, std::string_view ns, std::string_view name,
                const std::function<void(json&)>& edit) {
    json object = MustGet(resource, ns, name);
    edit(object);
    auto updated = server_->Update(resource, object);
    EXPECT_TRUE(updated) << updated.error().Message();
    return updated ? *updated : json();
  }
  void MustDelete(std::string_view resource, std::string_view ns, std::string_view name) {
    auto deleted = server_->Delete(resource, ns, name);
    EXPECT_TRUE(deleted) << deleted.error().Message();
  }

  // A managed account; returns its reference with the UID the server gave it.
  AccountRef Account(const std::string& ns, const std::string& name, json annotations = json::object()) {
    const json created = AccountClusterTest::Account(ns, name, std::move(annotations));
    return {ns, name, created["metadata"].value("uid", "")};
  }

  using AccountClusterTest::ManagedBinding;
  // The binding tessary makes for `spec`; a legacy one lacks the grant-id label.
  json ManagedBinding(const AccountRef& account, const GrantSpec& spec, bool legacy = false) {
    json labels = GrantLabels(account, spec);
    if (legacy) {
      labels.erase(std::string(kGrantIDLabel));
    }
    return Binding(spec.scope == kScopeCluster ? "" : spec.namespace_name, BindingName(account, spec),
                   spec.role_kind, spec.role_name,
                   json::array({SASubject(account.namespace_name, account.username)}), labels);
  }

  static std::string Resource(const GrantSpec& spec) {
    return spec.scope == kScopeCluster ? "clusterrolebindings" : "rolebindings";
  }
  static std::string BindingNamespace(const GrantSpec& spec) {
    return spec.scope == kScopeCluster ? "" : spec.namespace_name;
  }

  // Every request since the last ClearRequests as "METHOD path[?query]".
  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    for (const auto& r : server_->Requests()) {
      lines.push_back(r.method + " " + r.path + (r.query.empty() ? "" : "?" + r.query));
    }
    return lines;
  }
  // The log as consecutive groups of the given sizes, each sorted: requests
  // sent together may be answered in any order, but a group only starts once
  // the one before it has ended. Compare with Grouped(expected).
  std::vector<std::vector<std::string>> LogGroups(const std::vector<std::vector<std::string>>& like) const {
    const std::vector<std::string> log = Log();
    std::vector<std::vector<std::string>> groups;
    size_t at = 0;
    for (const auto& group : like) {
      std::vector<std::string> got(
          log.begin() + static_cast<std::ptrdiff_t>(std::min(at, log.size())),
          log.begin() + static_cast<std::ptrdiff_t>(std::min(at + group.size(), log.size())));
      std::sort(got.begin(), got.end());
      groups.push_back(std::move(got));
      at += group.size();
    }
    if (at < log.size()) {
      groups.emplace_back(log.begin() + static_cast<std::ptrdiff_t>(at), log.end());
    }
    return groups;
  }
  static std::vector<std::vector<std::string>> Grouped(std::vector<std::vector<std::string>> groups) {
    for (auto& group : groups) {
      std::sort(group.begin(), group.end());
    }
    return groups;
  }
  // Whether the logged requests were all in flight at one moment: the last
  // one reached the server before the first one was answered.
  bool AllInFlightTogether() const {
    const auto requests = server_->Requests();
    if (requests.empty()) {
      return false;
    }
    auto lastArrival = requests.front().arrived;
    auto firstCompletion = requests.front().completed;
    for (const auto& r : requests) {
      lastArrival = std::max(lastArrival, r.arrived);
      firstCompletion = std::min(firstCompletion, r.completed);
    }
    return lastArrival < firstCompletion;
  }
  // Requests that may have changed the cluster (everything but reads and dry runs).
  std::vector<std::string> Writes() const {
    std::vector<std::string> writes;
    for (const auto& r : server_->Requests()) {
      if (r.method != "GET" && r.query.find("dryRun=All") == std::string::npos) {
        writes.push_back(r.method + " " + r.path);
      }
    }
    return writes;
  }
  // Everything the service could touch, as stored.
  json Snapshot() const {
    json snapshot = json::object();
    for (const char* resource :
         {"namespaces", "serviceaccounts", "roles", "clusterroles", "rolebindings", "clusterrolebindings"}) {
      auto items = server_->List(resource);
      EXPECT_TRUE(items) << items.error().Message();
      snapshot[resource] = items ? json(*items) : json();
    }
    return snapshot;
  }
};

// Changes the cluster inside one window of a running operation: the `nth`
// request matching `heldMethod` and `heldPath` is held for a second on
// arrival, and `edit` runs on another thread as soon as the request log shows
// `triggerCount` requests matching `triggerMethod` and `triggerPath`. With the
// trigger being the last request before the held one, the edit lands after the
// trigger was answered and before the held request is served.
class EditInWindow {
 public:
  struct Match {
    std::string method;
    std::string path;
  };

  EditInWindow(testcluster::Server& server, Match held, int nth, Match trigger, std::size_t triggerCount,
               std::function<void()> edit)
      : server_(server) {
    if (nth > 1) {
      server.AddFault({held.method, held.path, 0, "", std::chrono::milliseconds(0), false, nth - 1});
    }
    server.AddFault({held.method, held.path, 0, "", std::chrono::milliseconds(1000), false, 1});
    thread_ = std::thread([this, trigger, triggerCount, edit = std::move(edit)] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (server_.CountRequests(trigger.method, trigger.path) < triggerCount) {
        if (stop_ || std::chrono::steady_clock::now() > deadline) {
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      edit();
      ran_ = true;
    });
  }
  ~EditInWindow() { Join(); }
  EditInWindow(const EditInWindow&) = delete;
  EditInWindow& operator=(const EditInWindow&) = delete;

  // Waits for the edit (or gives up on it once the operation is over).
  bool Join() {
    stop_ = true;
    if (thread_.joinable()) {
      thread_.join();
    }
    server_.ClearFaults();
    return ran_;
  }

 private:
  testcluster::Server& server_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> ran_{false};
  std::thread thread_;
};

}  // namespace tessary::service::testing
