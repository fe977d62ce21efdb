/*
 * Checks the file that receives a credential: it is created new with mode 0600, written, synced
 * and closed, or removed again if it is not wanted. Reserve must fail if anything already has that
 * name, even a symbolic link, and must leave it unchanged. The methods return an error object that
 * tests false on success, hence the many EXPECT_FALSE checks on calls that should work.
 */
#include "service/issue/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/files.h"

namespace tessary::service {
namespace {

// lstat reports on a link itself and not its target. The mask drops the file type and keeps the
// permission, set-ID and sticky bits.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

// Restores the process umask when the test ends.
class ScopedUmask {
 public:
  // umask returns the previous mask while setting the new one, which is the only value needed to
  // undo the change.
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(OutputFileTest, CreatesWritesAndSyncsWithMode0600WhateverTheUmask) {
  // Mask 0277 removes the owner's write bit: 0600 requested at creation would end up as 0400.
  // Passing this case needs the mode to be set independently of the umask.
  for (mode_t mask : {mode_t(0), mode_t(022), mode_t(0277)}) {
    SCOPED_TRACE(mask);
    testsupport::TempDir dir;
    const std::string path = dir.path() + "/alice.kubeconfig";
    // Declared after the directory, so the directory is created under the normal umask, and the
    // old mask is back before it is deleted.
    ScopedUmask umask(mask);
    auto file = OutputFile::Reserve(path);
    ASSERT_TRUE(file) << file.error().Message();
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_FALSE(file->Write("apiVersion: v1\n"));
    EXPECT_FALSE(file->Sync());
    EXPECT_FALSE(file->Close());
    EXPECT_FALSE(file->Close()) << "a second close is harmless";
    EXPECT_EQ(testsupport::ReadFile(path), "apiVersion: v1\n");
  }
}

TEST(OutputFileTest, NeverTouchesWhatIsAlreadyThere) {
  testsupport::TempDir dir;
  const std::string existing = dir.Write("existing", "operator's own config", 0644);
  const std::string target = dir.Write("target", "do not overwrite", 0644);
  const std::string link = dir.path() + "/link";
  const std::string dangling = dir.path() + "/dangling";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  ASSERT_EQ(::symlink((dir.path() + "/nowhere").c_str(), dangling.c_str()), 0);

  // All three must fail with the same error: the name is taken, whether by a file, a link to a
  // file or a link to nothing.
  for (const std::string& path : {existing, link, dangling}) {
    SCOPED_TRACE(path);
    auto file = OutputFile::Reserve(path);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().Message(), "open " + path + ": File exists");
  }
  EXPECT_EQ(testsupport::ReadFile(existing), "operator's own config");
  EXPECT_EQ(testsupport::ReadFile(target), "do not overwrite");
  EXPECT_EQ(ModeOf(target), 0644u);
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/nowhere")) << "the dangling link was followed";

  // Missing parent directories are reported, not created.
  auto noParent = OutputFile::Reserve(dir.path() + "/missing/dir/file");
  ASSERT_FALSE(noParent);
  EXPECT_EQ(noParent.error().Message(),
            "open " + dir.path() + "/missing/dir/file: No such file or directory");
}

TEST(OutputFileTest, RemoveDeletesTheFileAndToleratesItsAbsence) {
  testsupport::TempDir dir;
  const std::string path = dir.path() + "/f";
  auto file = OutputFile::Reserve(path);
  ASSERT_TRUE(file) << file.error().Message();
  ASSERT_FALSE(file->Write("secret"));
  EXPECT_FALSE(file->Remove());  // closes first
  EXPECT_FALSE(file->IsOpen());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(file->Remove()) << "already gone counts as removed";

  // Something that cannot be unlinked where the file was: the removal
  // error names the path.
  auto other = OutputFile::Reserve(path);
  // Reserving the same path again works only because the first file is really gone.
  ASSERT_TRUE(other) << other.error().Message();
  // Replaces the file behind the object's back with a directory that has a child, which unlink
  // cannot remove.
  ASSERT_EQ(::unlink(path.c_str()), 0);
  std::filesystem::create_directories(path + "/child");
  const Error err = other->Remove();
  ASSERT_TRUE(err);
  // Only the start is compared, since systems differ in the error they give for unlinking a
  // directory.
  EXPECT_EQ(err.Message().rfind("remove " + path + ": ", 0), 0u) << err.Message();
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

}  // namespace
}  // namespace tessary::service
