// The cleanup on real folders: which files go, which stay.
#include "plugin/check/data_folder_cleanup.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kelvane {
namespace {

namespace fs = std::filesystem;

// A folder under the user's temp directory, named from the process id and the current test's name,
// so parallel processes and the cases of one table never share a folder; it is emptied on
// construction and removed on destruction.
class ScratchFolder {
public:
    ScratchFolder() {
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        path_ = fs::path(temp) / ("past_installers_" + std::to_string(::GetCurrentProcessId()) + "_" +
                                  testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left by an earlier run that ended before its destructor ran, so a case
        // never starts with stray files.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ScratchFolder() {
        // Errors are swallowed through the error_code overload so that a destructor cannot throw.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // The folder as the plug-in names it: with a trailing separator.
    std::wstring Text() const { return path_.wstring() + L"\\"; }
    // Writes one byte, so the file exists and is not empty; the temporary stream closes at the end
    // of the statement, before any cleanup runs.
    void AddFile(const std::wstring& name) const { std::ofstream(path_ / name) << "x"; }
    void AddFolder(const std::wstring& name) const { fs::create_directories(path_ / name); }
    // Sorted, so comparisons do not depend on enumeration order; the `after` lists in the table
    // must be written in this code-unit order.
    std::vector<std::wstring> Names() const {
        std::vector<std::wstring> names;
        for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().wstring());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    fs::path path_;
};

// One row: `title` is printed on failure, `before` lists the files created, and `after` lists the
// names expected to remain, sorted.
struct CleanupCase {
    const char* title;
    std::vector<std::wstring> before;
    std::vector<std::wstring> after;
};

class PastInstallerCleanup : public testing::TestWithParam<CleanupCase> {};

// From the rows: installers go only once at least two executables are present, and the updater
// counts towards the two whatever its case. The updater, other files and another process's partial
// download stay, and each deleted installer takes its ".page.txt" with it.
TEST_P(PastInstallerCleanup, DeletesInstallersOnceTwoExecutablesAreThere) {
    const ScratchFolder folder;
    for (const std::wstring& name : GetParam().before) folder.AddFile(name);
    RemovePastInstallers(folder.Text());
    EXPECT_EQ(folder.Names(), GetParam().after) << GetParam().title;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PastInstallerCleanup,
    testing::Values(
        CleanupCase{"empty folder", {}, {}}, CleanupCase{"only the updater", {L"Kelvanew.exe"}, {L"Kelvanew.exe"}},
        CleanupCase{"only one installer", {L"bk270.exe"}, {L"bk270.exe"}},
        CleanupCase{"two installers", {L"bk265.exe", L"bk270.exe"}, {}},
        CleanupCase{"updater and an installer", {L"Kelvanew.exe", L"bk270.exe"}, {L"Kelvanew.exe"}},
        CleanupCase{"updater in any case", {L"KELVANEW.EXE", L"bk265.exe", L"bk270.exe"}, {L"KELVANEW.EXE"}},
        CleanupCase{
            "other files stay", {L"Kelvane.ini", L"notes.txt", L"bk265.exe", L"bk270.exe"}, {L"Kelvane.ini", L"notes.txt"}},
        CleanupCase{
            "each installer's page goes with it", {L"bk265.exe", L"bk265.exe.page.txt", L"bk270.exe", L"bk270.exe.page.txt"}, {}},
        CleanupCase{
            "a page stays with its installer", {L"bk270.exe", L"bk270.exe.page.txt"}, {L"bk270.exe", L"bk270.exe.page.txt"}},
        CleanupCase{"the updater's own name has no page of an installer",
                    {L"Kelvanew.exe", L"Kelvanew.exe.page.txt", L"bk270.exe", L"bk270.exe.page.txt"},
                    {L"Kelvanew.exe", L"Kelvanew.exe.page.txt"}},
        CleanupCase{"another host's download goes on",
                    {L"Kelvane-download-212.partial", L"bk265.exe", L"bk270.exe"},
                    {L"Kelvane-download-212.partial"}}));

// If the folder "old.exe" were counted, the two executables would make bk270.exe go; it stays, and
// the folder is not removed either.
TEST(PastInstallerCleanup, FoldersNamedLikeInstallersAreNeitherCountedNorTouched) {
    const ScratchFolder folder;
    folder.AddFolder(L"old.exe");
    folder.AddFile(L"bk270.exe");
    RemovePastInstallers(folder.Text());
    EXPECT_EQ(folder.Names(), (std::vector<std::wstring>{L"bk270.exe", L"old.exe"}));
}

// The list starts as {"stale"} to show that a success replaces its contents and a failure leaves
// it empty. "missing" does not exist, so its parent is listed and full paths come back;
// "missing\deeper" has no existing parent either.
TEST(ListFiles, FallsBackToTheParentAndFailsWithoutEither) {
    const ScratchFolder folder;
    folder.AddFile(L"a.exe");
    std::vector<std::wstring> list{L"stale"};

    EXPECT_TRUE(ListFiles(folder.Text() + L"missing", L"*.exe", list));
    EXPECT_EQ(list, std::vector<std::wstring>{folder.Text() + L"a.exe"});

    EXPECT_FALSE(ListFiles(folder.Text() + L"missing\\deeper", L"*.exe", list));
    EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace kelvane
