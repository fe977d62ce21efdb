// Access files, YAML or JSON: the strict reading of the grants list and the
// checks of each desired grant.
#include "fuzz_input.h"
#include "service/access/access_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessary;
  auto grants = service::ParseAccessManifest(fuzz::AsText(data, size));
  if (!grants) {
    (void)grants.error().Message();
  }
  return 0;
}
