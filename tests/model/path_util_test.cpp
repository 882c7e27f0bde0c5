/*
 * Checks the path helpers: splitting a path into folder and file name, joining the parts again,
 * chained bounded copies, and asking whether a file exists. Buffer sizes are counted in wide
 * characters and include the terminating NUL. When room runs out, PathToFolder and JoinPath return
 * false and leave an empty string, while CopyStringGetEnd keeps what fits. The string tests use
 * literals and stack buffers; the last test needs a writable temporary folder.
 */
#include <windows.h>

#include <cwchar>

#include "model/path_util.h"
#include "test_support.h"

namespace {

class PathUtilTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
};

TEST_F(PathUtilTest, FileNameIsThePartAfterTheLastBackslash) {
    EXPECT_STREQ(PathToFileName(L"\\My Documents\\Book1.vlm"), L"Book1.vlm");
    EXPECT_STREQ(PathToFileName(L"Book1.vlm"), L"Book1.vlm");
    EXPECT_STREQ(PathToFileName(L"\\Folder\\"), L"");
    EXPECT_STREQ(SkipFolderPart(L"a\\b\\c.txt"), L"c.txt");
}

TEST_F(PathUtilTest, FolderIsThePathUpToItsLastBackslash) {
    struct Case {
        const wchar_t* path;
        const wchar_t* folder;
    };
    // Every expected folder ends in a backslash. A path with no backslash, even an empty one,
    // gives the root, but a relative path such as a\b keeps its own prefix.
    const Case cases[] = {
        {L"\\My Documents\\Book1.vlm", L"\\My Documents\\"},
        {L"\\My Documents\\Work\\", L"\\My Documents\\"},  // a folder gives its parent
        {L"\\My Documents", L"\\"},
        {L"\\", L"\\"},
        {L"Book1.vlm", L"\\"},
        {L"", L"\\"},
        {L"a\\b", L"a\\"},
    };
    for (const Case& c : cases) {
        wchar_t folder[MAX_PATH];
        EXPECT_TRUE(PathToFolder(folder, MAX_PATH, c.path)) << Narrow(c.path);
        EXPECT_STREQ(folder, c.folder) << Narrow(c.path);
    }
}

TEST_F(PathUtilTest, FolderThatDoesNotFitIsRefused) {
    // Filled beforehand so that the empty string expected after the refusal must have been written
    // by the call.
    wchar_t folder[5] = L"zzzz";
    EXPECT_FALSE(PathToFolder(folder, 5, L"\\abc\\d"));  // needs 5 characters and the NUL
    EXPECT_STREQ(folder, L"");
    EXPECT_TRUE(PathToFolder(folder, 5, L"\\ab\\d"));
    EXPECT_STREQ(folder, L"\\ab\\");
}

TEST_F(PathUtilTest, JoinPathAddsBackslashAndDotOnlyWhenMissing) {
    struct Case {
        const wchar_t* folder;
        const wchar_t* name;
        const wchar_t* extension;
        const wchar_t* path;
    };
    // An empty folder adds no leading backslash, and a null or empty extension adds no dot.
    const Case cases[] = {
        {L"\\My Documents", L"Book1", L"vlm", L"\\My Documents\\Book1.vlm"},
        {L"\\My Documents\\", L"Book1", L"vlm", L"\\My Documents\\Book1.vlm"},
        {L"\\My Documents", L"Book1", L".vlm", L"\\My Documents\\Book1.vlm"},
        {L"", L"Book1", L"vlm", L"Book1.vlm"},
        {L"\\Temp", L"Book1.xls", nullptr, L"\\Temp\\Book1.xls"},
        {L"\\Temp", L"Book1", L"", L"\\Temp\\Book1"},
        {L"\\", L"a", L"txt", L"\\a.txt"},
    };
    for (const Case& c : cases) {
        wchar_t path[MAX_PATH];
        EXPECT_TRUE(JoinPath(path, MAX_PATH, c.folder, c.name, c.extension)) << Narrow(c.path);
        EXPECT_STREQ(path, c.path);
    }
}

TEST_F(PathUtilTest, JoinPathRefusesAResultThatDoesNotFit) {
    wchar_t path[11];
    EXPECT_TRUE(JoinPath(path, 11, L"\\ab", L"cd", L"xyz"));  // 10 characters and the NUL
    EXPECT_STREQ(path, L"\\ab\\cd.xyz");
    // The same 10 characters with one place less leave no room for the NUL; the earlier result
    // must be cleared, not kept.
    EXPECT_FALSE(JoinPath(path, 10, L"\\ab", L"cd", L"xyz"));
    EXPECT_STREQ(path, L"");
}

TEST_F(PathUtilTest, CopyStringGetEndChainsCopies) {
    wchar_t buffer[16];
    wchar_t* end = CopyStringGetEnd(buffer, 16, L"abc");
    EXPECT_EQ(end, buffer + 3);
    // A null source adds nothing and returns the same end, so a chain can go on past an absent
    // part.
    end = CopyStringGetEnd(end, 16 - static_cast<int>(end - buffer), nullptr);
    EXPECT_EQ(end, buffer + 3);
    end = CopyStringGetEnd(end, 16 - static_cast<int>(end - buffer), L"defg");
    EXPECT_STREQ(buffer, L"abcdefg");
    EXPECT_EQ(end, buffer + 7);
    // Cut at the room left, always terminated.
    end = CopyStringGetEnd(end, 16 - static_cast<int>(end - buffer), L"0123456789");
    // Seven characters were used, so 9 places remain: 8 digits and the NUL. The returned end
    // points at that NUL, at index 15.
    EXPECT_STREQ(buffer, L"abcdefg01234567");
    EXPECT_EQ(end, buffer + 15);
    EXPECT_EQ(CopyStringGetEnd(end, 0, L"x"), end);
}

TEST_F(PathUtilTest, FileExistsForFilesOnly) {
    wchar_t folder[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, folder), 0u);
    wchar_t file[MAX_PATH];
    ASSERT_NE(GetTempFileNameW(folder, L"vlm", 0, file), 0u);  // creates the file
    EXPECT_TRUE(FileExists(file));
    DeleteFileW(file);
    EXPECT_FALSE(FileExists(file));
    // The temporary folder does exist, so this shows that a directory does not count as a file.
    EXPECT_FALSE(FileExists(folder));
    EXPECT_FALSE(FileExists(L""));
    EXPECT_FALSE(FileExists(nullptr));
}

}  // namespace
