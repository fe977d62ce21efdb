/*
 * Holds static tables that map protobuf field numbers to JSON names and value types, one table per
 * message. ProtoSchemaForKind picks the root table for a kind name, Find looks a field number up
 * in it, and an entry of type kMessage points to the table that describes the nested message. The
 * tables refer to each other by address, so a nested table has to be defined above the ones that
 * use it. Nothing changes them after construction, and the pointers handed out stay valid until
 * program exit.
 */
#include "testcluster/protobuf_schema.h"

#include <map>
#include <string>

namespace tessary::testcluster {
namespace {

using T = ProtoField::Type;

// The numbers are the wire contract, so they must match the API's definitions and can't be
// renumbered to close a gap. Number 2 isn't listed here, so Find(2) gives nullptr.
const ProtoMessage kOwnerReference{{
    {1, "kind", T::kString},
    {3, "name", T::kString},
    {4, "uid", T::kString},
    {5, "apiVersion", T::kString},
    {6, "controller", T::kBool},
    {7, "blockOwnerDeletion", T::kBool},
}};

// Shared by the top-level kinds below as their field 1. The trailing initializers are `repeated`
// and `message`; entries that omit them are single values without a nested table. Thus
// ownerReferences is a list of kOwnerReference messages, while finalizers is a list of plain
// strings.
const ProtoMessage kObjectMeta{{
    {1, "name", T::kString},
    {2, "generateName", T::kString},
    {3, "namespace", T::kString},
    {5, "uid", T::kString},
    {6, "resourceVersion", T::kString},
    {7, "generation", T::kInt},
    {8, "creationTimestamp", T::kTime},
    {9, "deletionTimestamp", T::kTime},
    {10, "deletionGracePeriodSeconds", T::kInt},
    {11, "labels", T::kStringMap},
    {12, "annotations", T::kStringMap},
    {13, "ownerReferences", T::kMessage, true, &kOwnerReference},
    {14, "finalizers", T::kString, true},
}};

const ProtoMessage kNamespaceSpec{{{1, "finalizers", T::kString, true}}};
const ProtoMessage kNamespaceStatus{{{1, "phase", T::kString}}};
const ProtoMessage kNamespace{{
    {1, "metadata", T::kMessage, false, &kObjectMeta},
    {2, "spec", T::kMessage, false, &kNamespaceSpec},
    {3, "status", T::kMessage, false, &kNamespaceStatus},
}};

const ProtoMessage kObjectReference{{
    {1, "kind", T::kString},
    {2, "namespace", T::kString},
    {3, "name", T::kString},
    {4, "uid", T::kString},
    {5, "apiVersion", T::kString},
    {6, "resourceVersion", T::kString},
    {7, "fieldPath", T::kString},
}};
const ProtoMessage kLocalObjectReference{{{1, "name", T::kString}}};
const ProtoMessage kServiceAccount{{
    {1, "metadata", T::kMessage, false, &kObjectMeta},
    {2, "secrets", T::kMessage, true, &kObjectReference},
    {3, "imagePullSecrets", T::kMessage, true, &kLocalObjectReference},
    {4, "automountServiceAccountToken", T::kBool},
}};

// The two maps differ in value type: `data` holds text, while `binaryData` holds raw bytes that
// become base64 in JSON.
const ProtoMessage kConfigMap{{
    {1, "metadata", T::kMessage, false, &kObjectMeta},
    {2, "data", T::kStringMap},
    {3, "binaryData", T::kBytesMap},
    {4, "immutable", T::kBool},
}};
// Unlike in kConfigMap, field 2 `data` is a bytes map here and field 4 `stringData` is the text
// one. Swapping the types would put un-encoded bytes into the JSON.
const ProtoMessage kSecret{{
    {1, "metadata", T::kMessage, false, &kObjectMeta},
    {2, "data", T::kBytesMap},
    {3, "type", T::kString},
    {4, "stringData", T::kStringMap},
    {5, "immutable", T::kBool},
}};
// Pods and deployments: what the server keeps of them is the metadata and the replica count.
const ProtoMessage kPod{{{1, "metadata", T::kMessage, false, &kObjectMeta}}};
// Only field 1 is listed, so any other field number of a deployment spec finds no entry.
const ProtoMessage kDeploymentSpec{{{1, "replicas", T::kInt}}};
const ProtoMessage kDeployment{{
    {1, "metadata", T::kMessage, false, &kObjectMeta},
    {2, "spec", T::kMessage, false, &kDeploymentSpec},
}};

const ProtoMessage kPolicyRule{{
    {1, "verbs", T::kString, true},
    {2, "apiGroups", T::kString, true},
    {3, "resources", T::kString, true},
    {4, "resourceNames", T::kString, true},
    {5, "nonResourceURLs", T::kString, true},
}};
// Serves both Role and ClusterRole, which agree on these two fields.
const ProtoMessage kRole{{
    {1, "metadata", T::kMessage, false, &kObjectMeta},
    {2, "rules", T::kMessage, true, &kPolicyRule},
}};
const ProtoMessage kSubject{{
    {1, "kind", T::kString},
    {2, "apiGroup", T::kString},
    {3, "name", T::kString},
    {4, "namespace", T::kString},
}};
const ProtoMessage kRoleRef{{
    {1, "apiGroup", T::kString},
    {2, "kind", T::kString},
    {3, "name", T::kString},
}};
// Serves both RoleBinding and ClusterRoleBinding. `subjects` repeats, but `roleRef` is single: a
// binding grants exactly one role.
const ProtoMessage kBinding{{
    {1, "metadata", T::kMessage, false, &kObjectMeta},
    {2, "subjects", T::kMessage, true, &kSubject},
    {3, "roleRef", T::kMessage, false, &kRoleRef},
}};

const ProtoMessage kBoundObjectReference{{
    {1, "kind", T::kString},
    {2, "apiVersion", T::kString},
    {3, "name", T::kString},
    {4, "uid", T::kString},
}};
const ProtoMessage kTokenRequestSpec{{
    {1, "audiences", T::kString, true},
    {3, "boundObjectRef", T::kMessage, false, &kBoundObjectReference},
    {4, "expirationSeconds", T::kInt},
}};
const ProtoMessage kTokenRequest{{
    {1, "metadata", T::kMessage, false, &kObjectMeta},
    {2, "spec", T::kMessage, false, &kTokenRequestSpec},
}};

const ProtoMessage kResourceAttributes{{
    {1, "namespace", T::kString},
    {2, "verb", T::kString},
    {3, "group", T::kString},
    {4, "version", T::kString},
    {5, "resource", T::kString},
    {6, "subresource", T::kString},
    {7, "name", T::kString},
}};
const ProtoMessage kNonResourceAttributes{{
    {1, "path", T::kString},
    {2, "verb", T::kString},
}};
// `extra` is a map from string to a list of strings, hence kListMap rather than kStringMap.
const ProtoMessage kSubjectAccessReviewSpec{{
    {1, "resourceAttributes", T::kMessage, false, &kResourceAttributes},
    {2, "nonResourceAttributes", T::kMessage, false, &kNonResourceAttributes},
    {3, "user", T::kString},
    {4, "groups", T::kString, true},
    {5, "extra", T::kListMap},
    {6, "uid", T::kString},
}};
const ProtoMessage kSubjectAccessReview{{
    {1, "metadata", T::kMessage, false, &kObjectMeta},
    {2, "spec", T::kMessage, false, &kSubjectAccessReviewSpec},
}};
// Has no user, groups or extra, because a self review asks about the caller.
const ProtoMessage kSelfSubjectAccessReviewSpec{{
    {1, "resourceAttributes", T::kMessage, false, &kResourceAttributes},
    {2, "nonResourceAttributes", T::kMessage, false, &kNonResourceAttributes},
}};
const ProtoMessage kSelfSubjectAccessReview{{
    {1, "metadata", T::kMessage, false, &kObjectMeta},
    {2, "spec", T::kMessage, false, &kSelfSubjectAccessReviewSpec},
}};
const ProtoMessage kMetadataOnly{{{1, "metadata", T::kMessage, false, &kObjectMeta}}};

}  // namespace

// Scans linearly, and the first entry with the number wins, so numbers must be unique within a
// table. The result points into `fields` and lives as long as the message does.
const ProtoField* ProtoMessage::Find(int number) const {
  for (const auto& f : fields) {
    if (f.number == number) {
      return &f;
    }
  }
  return nullptr;
}

const ProtoMessage* ProtoSchemaForKind(std::string_view kind) {
  // The transparent comparator std::less<> lets find() take the string_view directly, without
  // building a std::string. The match is case-sensitive.
  static const std::map<std::string, const ProtoMessage*, std::less<>> kKinds = {
      {"Namespace", &kNamespace},
      {"ServiceAccount", &kServiceAccount},
      {"ConfigMap", &kConfigMap},
      {"Secret", &kSecret},
      {"Pod", &kPod},
      {"Deployment", &kDeployment},
      {"Role", &kRole},
      {"ClusterRole", &kRole},
      {"RoleBinding", &kBinding},
      {"ClusterRoleBinding", &kBinding},
      {"TokenRequest", &kTokenRequest},
      {"SubjectAccessReview", &kSubjectAccessReview},
      {"LocalSubjectAccessReview", &kSubjectAccessReview},
      {"SelfSubjectAccessReview", &kSelfSubjectAccessReview},
      {"SelfSubjectReview", &kMetadataOnly},
  };
  const auto it = kKinds.find(kind);
  return it == kKinds.end() ? nullptr : it->second;
}

}  // namespace tessary::testcluster
