/*
 * Turns an output path as given into two spellings, one absolute and cleaned, the other with its
 * parent's symbolic links resolved, and tests whether the place is still free. ResolveBatchOutput
 * builds the BatchOutput that RequireFreeOutput then takes. Both only query the file system and
 * hand failures back as error values.
 */
#include "service/batch/batch_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "core/format.h"

namespace tessary::service::internal {
namespace {

// "<op> <path>: <reason>", worded the way other command-line tools report file errors.
Error PathError(std::string_view op, const std::string& path, int errnum) {
  std::string reason = std::strerror(errnum);
  if (!reason.empty()) {
    reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  }
  return Error::New(std::string(op) + " " + path + ": " + reason);
}

Expected<std::string> AbsolutePath(std::string_view path) {
  std::filesystem::path absolute(path);
  if (!absolute.is_absolute()) {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) {
      return PathError("getwd", ".", errno);
    }
    absolute = std::filesystem::path(cwd) / absolute;
  }
  // This works on the text alone: "/work/a/../out/" becomes "/work/out/", so ".." is gone before
  // any link is looked at. The slash must then go too, or filename() would be empty; the size test
  // spares the root "/".
  std::string cleaned = absolute.lexically_normal().string();
  if (cleaned.size() > 1 && cleaned.back() == '/') {
    cleaned.pop_back();
  }
  return cleaned;
}

}  // namespace

Expected<BatchOutput> ResolveBatchOutput(std::string_view output) {
  auto absolute = AbsolutePath(output);
  if (!absolute) {
    return absolute.error();
  }
  const std::filesystem::path path(*absolute);
  const std::string parent = path.parent_path().string();
  const std::string name = path.filename().string();

  // Only the parent is resolved, because the file itself need not exist yet. With a null buffer
  // realpath allocates the result by malloc, hence free as the deleter.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(parent.c_str(), nullptr), &std::free);
  if (!resolved) {
    return Errorf("output directory: %w", PathError("resolve", parent, errno));
  }
  struct stat info {};
  if (::stat(resolved.get(), &info) != 0) {
    return PathError("stat", resolved.get(), errno);
  }
  if (!S_ISDIR(info.st_mode)) {
    return Error::New("output parent must be a directory");
  }
  std::string joined = resolved.get();
  if (!name.empty()) {
    // The root already ends in a slash: "/" and "out" give "/out", not "//out".
    joined += joined.back() == '/' ? "" : "/";
    joined += name;
  }
  return BatchOutput{*absolute, joined};
}

Error RequireFreeOutput(const BatchOutput& output, std::string_view given) {
  struct stat info {};
  if (::lstat(output.absolute.c_str(), &info) == 0) {
    return Errorf("output already exists: %s", given);
  }
  // Only ENOENT counts as free; after any other failure it is unknown whether something is there.
  if (errno != ENOENT) {
    return PathError("lstat", output.absolute, errno);
  }
  return {};
}

}  // namespace tessary::service::internal
