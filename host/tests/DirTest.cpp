/*
 * Tests CDir::GetFiles on temporary trees: the order of the listing, what empty, missing or
 * non-directory paths give, how directory links are followed, and how each returned path is
 * spelled.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "TempDir.h"
#include "tools/Dir.h"

namespace VK {
namespace {

// Lists `listed` below the temporary directory and cuts the directory's path and the separator
// after it off each result, so expectations read as relative paths.
std::vector<std::string> Relative(const TestSupport::TempDir& dir, const std::string& listed) {
    std::vector<std::string> files;
    for (const std::string& path : Tools::CDir(dir / listed).GetFiles()) files.push_back(path.substr(dir.Path().size() + 1));
    return files;
}

TEST(CDir, ListsFilesFirstThenEachSubdirectoryInNameOrder) {
    TestSupport::TempDir dir;
    for (const char* file : {"Bots/b.so", "Bots/a.so", "Bots/.c.so", "Bots/sub/z.so", "Bots/sub/deeper/y.so",
                             "Bots/aaa/x.so", "Bots/.hidden/h.so", "Bots/Z.so"})
        dir.Write(file, "x");
    dir.MakeDir("Bots/empty");
    // Each level lists its own files first, in byte order so Z.so comes before a.so, then descends
    // into its subdirectories by name; dot-names and the empty directory add nothing, and sub/z.so
    // precedes sub/deeper/y.so.
    EXPECT_EQ(Relative(dir, "Bots"), (std::vector<std::string>{"Bots/Z.so", "Bots/a.so", "Bots/b.so", "Bots/aaa/x.so",
                                                               "Bots/sub/z.so", "Bots/sub/deeper/y.so"}));
}

TEST(CDir, EmptyMissingOrPlainFilePathListsNothing) {
    TestSupport::TempDir dir;
    dir.Write("file", "x");
    EXPECT_TRUE(Tools::CDir("").GetFiles().empty());
    EXPECT_TRUE(Tools::CDir(dir / "missing").GetFiles().empty());
    EXPECT_TRUE(Tools::CDir(dir / "file").GetFiles().empty());
}

TEST(CDir, FollowsDirectoryLinksButNotBackIntoItsOwnPath) {
    TestSupport::TempDir dir;
    dir.Write("Bots/a.so", "x");
    dir.Write("Other/b.so", "x");
    ASSERT_EQ(symlink((dir / "Other").c_str(), (dir / "Bots/linked").c_str()), 0);
    ASSERT_EQ(symlink((dir / "Bots").c_str(), (dir / "Bots/loop").c_str()), 0);
    ASSERT_EQ(symlink((dir / "nowhere").c_str(), (dir / "Bots/broken.so").c_str()), 0);
    // The link to Other is listed through as linked/b.so, the loop back to Bots is skipped, and
    // the dangling link is kept as a plain file.
    EXPECT_EQ(Relative(dir, "Bots"),
              (std::vector<std::string>{"Bots/a.so", "Bots/broken.so", "Bots/linked/b.so"}));
}

TEST(CDir, PathIsTheDirectoryTextJoinedWithTheName) {
    TestSupport::TempDir dir;
    dir.Write("Bots/x.so", "x");
    TestSupport::ScopedWorkingDir inside(dir.Path());
    const auto plain = Tools::CDir("Bots").GetFiles();
    const auto slashed = Tools::CDir("./Bots/").GetFiles();
    EXPECT_EQ(plain, (std::vector<std::string>{"Bots/x.so"}));
    // No normalisation takes place: the text is joined to the name with one slash, so ./Bots/
    // yields ./Bots//x.so.
    EXPECT_EQ(slashed, (std::vector<std::string>{"./Bots//x.so"}));
}

}  // namespace
}  // namespace VK
