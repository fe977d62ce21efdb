// Error responses: a body (a Status object, or anything else a server or
// proxy sends) with an HTTP code and content type, turned into the error the
// client returns and classified.
#include "fuzz_input.h"
#include "kube/status_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessary;
  if (size < 2) {
    return 0;
  }
  // The first byte picks the code, the second the content type; the rest is the body.
  static constexpr int kCodes[] = {400, 401, 403, 404, 405, 406, 409, 410, 413, 415,
                                   422, 429, 500, 501, 502, 503, 504, 418, 302, 0};
  static constexpr std::string_view kTypes[] = {"application/json", "text/plain; charset=utf-8", "",
                                                "TEXT/PLAIN", "text/html"};
  const int code = kCodes[data[0] % std::size(kCodes)];
  const std::string_view type = kTypes[data[1] % std::size(kTypes)];
  const std::string_view body = fuzz::AsText(data + 2, size - 2);

  const kube::RequestTarget target{"GET", "serviceaccounts", "", "alice"};
  const Error err = kube::ErrorFromResponse(code, type, body, target);
  if (!err) {
    fuzz::Fail("an error response gave no error");
  }
  (void)err.Message();
  (void)IsNotFound(err);
  (void)IsConflict(err);
  (void)IsForbidden(err);
  if (auto json = kube::ParseJson(body)) {
    if (auto status = kube::DecodeStatus(*json)) {
      (void)kube::KindForStatus(status->reason, status->code);
    }
  }
  return 0;
}
