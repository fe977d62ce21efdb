#pragma once

#include <string_view>
#include <vector>

namespace tessary::testcluster {

// The protobuf field layouts of the kinds the server accepts in protobuf,
// as the API's generated.proto files define them.
struct ProtoMessage;

struct ProtoField {
  enum class Type {
    kString,
    kBytes,  // base64 in JSON
    kInt,    // int32 or int64
    kBool,
    kMessage,
    kTime,       // meta.v1.Time: RFC 3339 in JSON
    kStringMap,  // map<string, string>
    kBytesMap,   // map<string, bytes>
    kListMap,    // map<string, ExtraValue>: lists of strings in JSON
  };
  int number;
  std::string_view name;
  Type type;
  bool repeated = false;
  const ProtoMessage* message = nullptr;
};

struct ProtoMessage {
  std::vector<ProtoField> fields;
  const ProtoField* Find(int number) const;
};

// The schema of the top-level object of that kind, or nullptr.
const ProtoMessage* ProtoSchemaForKind(std::string_view kind);

}  // namespace tessary::testcluster
