/*
 * Checks how a batch output path is resolved and when it counts as taken, on real directories,
 * files and symbolic links. ResolveBatchOutput yields an absolute form, cleaned but with links
 * left as written, and a resolved form whose parent has its links followed. RequireFreeOutput then
 * takes that result and refuses a path where something already exists. The fixture lays out
 * real/sub, a link to real and a plain file, which the cases combine.
 */
#include "service/batch/batch_output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/files.h"

namespace tessary::service {
namespace {

namespace fs = std::filesystem;

// Runs the test body in `dir` and returns to the previous working directory.
class ScopedWorkingDirectory {
 public:
  // The old directory is saved before the change. If the change throws, the destructor does not
  // run, and the working directory is still the old one.
  explicit ScopedWorkingDirectory(const std::string& dir) : previous_(fs::current_path()) {
    fs::current_path(dir);
  }
  ~ScopedWorkingDirectory() { fs::current_path(previous_); }
  // A copy would restore the directory a second time, at the end of its own lifetime.
  ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
  ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

 private:
  fs::path previous_;
};

class BatchOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The temporary directory itself may sit behind a symbolic link (/tmp on some systems).
    root_ = fs::canonical(dir_.path()).string();
    fs::create_directories(root_ + "/real/sub");
    fs::create_directory_symlink(root_ + "/real", root_ + "/link");
    dir_.Write("file", "x");
  }

  testsupport::TempDir dir_;
  std::string root_;
};

TEST_F(BatchOutputTest, ResolvesParentButKeepsTheGivenPath) {
  struct Case {
    std::string given;
    std::string wantAbsolute;
    std::string wantResolved;
  };
  // In the third case "sub/.." cancels out as text, leaving link/a.kubeconfig, and the parent link
  // then resolves to real. The last case shows that doubled slashes, "." and a trailing slash are
  // dropped.
  const Case cases[] = {
      {root_ + "/real/a.kubeconfig", root_ + "/real/a.kubeconfig", root_ + "/real/a.kubeconfig"},
      {root_ + "/link/a.kubeconfig", root_ + "/link/a.kubeconfig", root_ + "/real/a.kubeconfig"},
      {root_ + "/link/sub/../a.kubeconfig", root_ + "/link/a.kubeconfig", root_ + "/real/a.kubeconfig"},
      {root_ + "//real/./sub/", root_ + "/real/sub", root_ + "/real/sub"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    auto got = internal::ResolveBatchOutput(c.given);
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ(got->absolute, c.wantAbsolute);
    EXPECT_EQ(got->resolved, c.wantResolved);
  }
}

TEST_F(BatchOutputTest, RelativePathsFollowTheWorkingDirectory) {
  // The working directory belongs to the whole process, so the guard has to live until the path is
  // resolved and must restore it even when an assertion returns early.
  ScopedWorkingDirectory cwd(root_ + "/link");
  auto got = internal::ResolveBatchOutput("sub/alice.kubeconfig");
  ASSERT_TRUE(got) << got.error().Message();
  // getcwd reports the directory with links resolved.
  EXPECT_EQ(got->absolute, root_ + "/real/sub/alice.kubeconfig");
  EXPECT_EQ(got->resolved, root_ + "/real/sub/alice.kubeconfig");
}

TEST_F(BatchOutputTest, ParentMustBeAnExistingDirectory) {
  struct Case {
    std::string given;
    std::string want;
  };
  // A parent that is itself a file resolves and fails the directory check. One level deeper,
  // resolving already fails, hence the different message.
  const Case cases[] = {
      {root_ + "/missing/a.kubeconfig",
       "output directory: resolve " + root_ + "/missing: no such file or directory"},
      {root_ + "/file/a.kubeconfig", "output parent must be a directory"},
      {root_ + "/file/deeper/a.kubeconfig",
       "output directory: resolve " + root_ + "/file/deeper: not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    auto got = internal::ResolveBatchOutput(c.given);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Message(), c.want);
  }
}

TEST_F(BatchOutputTest, AnythingAtTheOutputPathIsInTheWay) {
  fs::create_symlink(root_ + "/nowhere", root_ + "/real/dangling.kubeconfig");
  fs::create_symlink(root_ + "/file", root_ + "/real/to-file.kubeconfig");
  struct Case {
    std::string given;
    bool free;
  };
  const Case cases[] = {
      {root_ + "/real/new.kubeconfig", true},       {root_ + "/file", false}, {root_ + "/real/sub", false},
      {root_ + "/link/dangling.kubeconfig", false},  // a link is not followed, so dangling still counts
      {root_ + "/real/to-file.kubeconfig", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    // Resolving succeeds even for taken paths, because it looks at the parent; whether the last
    // component is free is a separate check.
    auto output = internal::ResolveBatchOutput(c.given);
    ASSERT_TRUE(output) << output.error().Message();
    // The second argument is only the name shown in the message, so the error can quote the path
    // as the operator typed it. An empty message means the path is free.
    const Error err = internal::RequireFreeOutput(*output, "as-given");
    EXPECT_EQ(err.Message(), c.free ? "" : "output already exists: as-given");
  }
}

}  // namespace
}  // namespace tessary::service
