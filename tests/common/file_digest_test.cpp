/*
 * Checks FileDigest and DigestOfOpenFile against known MD5 and SHA-256 texts of a generated byte
 * pattern, at sizes around one and two 16384-byte blocks, with and without pumping messages.
 * Further tests cover the failures: a missing file, an empty path, a folder, and a file another
 * process holds open. The pumping tests use message-only windows whose procedures count or react
 * to WM_APP messages through file-level globals. They show that pending messages are handled only
 * when pumping, that a posted quit or a cancel set by a handler stops the digest with
 * OperationCancelled, and that a message posted mid-digest is handled before the digest returns.
 */
#include "common/file_digest.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "common/errors.h"
#include "common/unique_handle.h"
#include "common/utf8_text.h"
#include "common/win32_error.h"
#include "tests/support/wine_test_support.h"

namespace kelvane {
namespace {

using testing::ScratchFolder;

// A pattern whose period (251) does not divide the block size, so that every block differs.
std::string PatternBytes(size_t size) {
    // Byte i is ((i mod 251) * 131 + 7) mod 256, so i = 0 gives 7 and i = 1 gives 138. Because
    // 16384 mod 251 is 69, the second block starts 69 bytes into the pattern rather than at its
    // start.
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(((i % 251) * 131 + 7) % 256);
    return bytes;
}

struct DigestCase {
    size_t size;
    const wchar_t* md5;     // md5sum of PatternBytes(size), upper case
    const wchar_t* sha256;  // sha256sum of the same
};

// Around one and two blocks of 16384 bytes.
const DigestCase kDigestCases[] = {
    {0, L"D41D8CD98F00B204E9800998ECF8427E", L"E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
    {1, L"89E74E640B8C46257A29DE0616794D5D", L"CA358758F6D27E6CF45272937977A748FD88391DB679CEDA7DC7BF1F005EE879"},
    {16383, L"E4E4CE86D39BAE3BD997DEDDC2398CD8", L"685DB1BF16CF8CCC5C53A3DF1B2E1BC10D9D9C6AAAD801769549D6ACF79E0353"},
    {16384, L"FC562D906F581859C5F62DB5A5076D15", L"A7AE4425D70EC841AF67D4C3E0CFE8394F59CA9AF46C19BBC99945A09371FF29"},
    {16385, L"C30A79E4D5277770CA2DB509FEDCDC2F", L"4FD4D2E1C56872E3A065E5DCF0901BB8DAA9231F38AAF26C938035E685F96AB9"},
    {32767, L"DD4FF2982499D3EC20DA355FE2D42DD8", L"37360C4E494CC5F293C17D25628B321FC67E7D8951C6F09D41DCAC28997C09B9"},
    {32768, L"8E713893D6D3E47B18B3E3ABDA51B11B", L"906CF7200B81BDE686DE22A15452A272040E925EDBDCD8B2F6A7CDC303A7184F"},
    {32769, L"9581C64F024B8AA701407CCC8978AAE8", L"04B558F74D519C4FC5E2DEF99C4597C86EFA3439A134775509F546FB7291AF6E"},
};

// Each size gets its own file, and the pumped and unpumped digests must both give the same
// upper-case MD5 text.
TEST(FileDigest, MatchesMd5sumAroundTheBlockSizeWithAndWithoutPumping) {
    const ScratchFolder folder;
    for (const DigestCase& c : kDigestCases) {
        const std::wstring path = folder / (std::to_wstring(c.size) + L".bin");
        testing::WriteBytes(path, PatternBytes(c.size));
        for (const bool pump : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.size << " bytes, pump " << pump);
            EXPECT_EQ(FileDigest(path, pump), c.md5);
        }
    }
}

// For size 0 or 1 the pointer stays at 0. Otherwise the pointer sits mid-file, so matching the
// whole-file values shows DigestOfOpenFile rewinds. The second call on the same handle also starts
// over after the first has read to the end.
TEST(DigestOfOpenFile, ReadsTheWholeFileFromItsStartWithEitherAlgorithm) {
    const ScratchFolder folder;
    for (const DigestCase& c : kDigestCases) {
        SCOPED_TRACE(::testing::Message() << c.size << " bytes");
        const std::wstring path = folder / (std::to_wstring(c.size) + L".bin");
        testing::WriteBytes(path, PatternBytes(c.size));
        const UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(file);
        ::SetFilePointer(file.get(), static_cast<LONG>(c.size / 2), nullptr, FILE_BEGIN);  // wherever the caller left it
        EXPECT_EQ(DigestOfOpenFile(file.get(), DigestAlgorithm::Sha256), c.sha256);
        EXPECT_EQ(DigestOfOpenFile(file.get(), DigestAlgorithm::Md5), c.md5);
    }
}

TEST(FileDigest, FailsWhenTheFileCannotBeOpened) {
    const ScratchFolder folder;
    // These are a name that does not exist, an empty path and the folder itself; each must throw
    // Win32Error in both modes.
    for (const std::wstring& path : {folder / L"missing.bin", std::wstring(), folder.path()}) {
        for (const bool pump : {false, true}) {
            SCOPED_TRACE(::testing::Message() << ToUtf8(path) << ", pump " << pump);
            EXPECT_THROW(FileDigest(path, pump), Win32Error);
        }
    }
}

// Held for longer than a scanner looks, the file fails once the retries (2 s) are spent.
TEST(FileDigest, FailsWhileAnotherProcessHoldsTheFileOpen) {
    const ScratchFolder folder;
    const std::wstring path = folder / L"held.bin";
    testing::WriteBytes(path, PatternBytes(100));
    // The holder keeps the file open for 60 s, far longer than the retries, so every attempt meets
    // the hold.
    const UniqueHandleObject holder = testing::HoldFileInAnotherProcess(path, 60000);

    const ULONGLONG start = ::GetTickCount64();
    try {
        FileDigest(path, false);
        ADD_FAILURE() << "a held file was read";
    } catch (const Win32Error& error) {
        EXPECT_EQ(error.code(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    const ULONGLONG waited = ::GetTickCount64() - start;
    // The bounds bracket the 2 s of retries from both sides: failing at once or retrying far
    // longer both fail the test.
    EXPECT_GE(waited, 1900u);
    EXPECT_LT(waited, 5000u);
    ::TerminateProcess(holder.get(), 0);
    // TerminateProcess does not wait for the process to end, so the wait is needed before the file
    // can be expected free again.
    testing::WaitForExit(holder.get());
    EXPECT_EQ(FileDigest(path, false), L"FCA925B05BEFA85CFC9ED8C970696050") << "readable again once released";
}

// A message-only window that counts the WM_APP messages it handles, and cancels the signal
// given with them.
int g_handledMessages = 0;
// A nonzero lParam is taken as a CancelSignal pointer, which lets a test cancel from inside the
// pump. Every message still goes on to DefWindowProcW.
LRESULT CALLBACK CountingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    if (message == WM_APP) {
        ++g_handledMessages;
        if (lParam) reinterpret_cast<const CancelSignal*>(lParam)->Cancel();
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

class PumpedDigestTest : public ::testing::Test {
protected:
    // Each test writes 40000 pattern bytes, which is more than two blocks. A repeat RegisterClassW
    // in later tests fails because the class already exists, but the class stays usable, so only
    // the window creation is asserted. HWND_MESSAGE makes the window message-only.
    void SetUp() override {
        testing::WriteBytes(path_, PatternBytes(40000));
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = CountingWindowProc;
        windowClass.lpszClassName = L"KelvaneDigestTestWindow";
        ::RegisterClassW(&windowClass);
        window_.reset(
            ::CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr));
        ASSERT_TRUE(window_);
        // The count is reset here so each test counts only the messages it posts itself.
        g_handledMessages = 0;
    }

    const ScratchFolder folder_;
    // This relies on folder_ being declared first, since members initialize in declaration order.
    const std::wstring path_ = folder_ / L"pumped.bin";
    UniqueWindow window_;
};

// The posted message survives the unpumped digest untouched, then the pumped one handles it
// exactly once and still gives the same digest.
TEST_F(PumpedDigestTest, HandlesPendingMessagesOnlyWhenPumping) {
    ::PostMessageW(window_.get(), WM_APP, 0, 0);
    FileDigest(path_, false);
    EXPECT_EQ(g_handledMessages, 0);
    EXPECT_EQ(FileDigest(path_, true), L"3D92C832A976020E857CE698798425BE");
    EXPECT_EQ(g_handledMessages, 1);
}

// WM_QUIT is retrieved only after other posted messages, so WM_APP is handled first (count 1) and
// then the quit stops the digest. The quit, exit code 7 included, must still be in the queue
// afterwards.
TEST_F(PumpedDigestTest, StopsOnAQuitRequestAndLeavesItPosted) {
    ::PostMessageW(window_.get(), WM_APP, 0, 0);
    ::PostQuitMessage(7);
    EXPECT_THROW(FileDigest(path_, true), OperationCancelled);
    EXPECT_EQ(g_handledMessages, 1);
    MSG message{};
    ASSERT_TRUE(::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(message.wParam, 7u);

    ::PostQuitMessage(7);
    EXPECT_EQ(FileDigest(path_, false), L"3D92C832A976020E857CE698798425BE") << "the unpumped digest sees no messages";
    ASSERT_TRUE(::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
}

// The first run shows an unset signal changes nothing. The posted message then carries the signal,
// the handler cancels it, and the next pumped digest throws.
TEST_F(PumpedDigestTest, StopsWhenAHandledMessageCancels) {
    const CancelSignal cancel;
    EXPECT_EQ(FileDigest(path_, true, &cancel), L"3D92C832A976020E857CE698798425BE") << "not cancelled";
    ::PostMessageW(window_.get(), WM_APP, 0, reinterpret_cast<LPARAM>(&cancel));
    EXPECT_THROW(FileDigest(path_, true, &cancel), OperationCancelled);
    EXPECT_EQ(g_handledMessages, 1);
}

// A message that another thread posts while the digest of an installer's size runs: the passes
// through the messages between blocks handle it before the digest ends, not after.
bool g_digestEnded = false;
// This is set only when WM_APP + 1 is handled; it records whether that happened before
// g_digestEnded became true.
bool g_handledDuringDigest = false;
LRESULT CALLBACK PostingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    // The thread is joined, so WM_APP + 1 is already in this thread's queue when the handler
    // returns, in the middle of the digest.
    if (message == WM_APP) std::thread([window] { ::PostMessageW(window, WM_APP + 1, 0, 0); }).join();
    if (message == WM_APP + 1) g_handledDuringDigest = !g_digestEnded;
    return ::DefWindowProcW(window, message, wParam, lParam);
}

TEST(PumpedDigest, HandlesAMessagePostedDuringTheDigestBeforeItEnds) {
    const ScratchFolder folder;
    const std::wstring path = folder / L"installer.bin";
    // 64 MiB is 4096 blocks of 16384 bytes, leaving many passes after the first in which the
    // second message can be handled.
    testing::WriteBytes(path, PatternBytes(64 << 20));
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = PostingWindowProc;
    windowClass.lpszClassName = L"KelvaneDigestPostingWindow";
    ::RegisterClassW(&windowClass);
    const UniqueWindow window(
        ::CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr));
    ASSERT_TRUE(window);

    // Handled after the first block; its handler has the other thread post while the digest goes on.
    ::PostMessageW(window.get(), WM_APP, 0, 0);
    FileDigest(path, true);
    // This is set only after FileDigest returns, so a WM_APP + 1 handled later would record false.
    g_digestEnded = true;

    EXPECT_TRUE(g_handledDuringDigest);
    MSG left{};
    EXPECT_FALSE(::PeekMessageW(&left, window.get(), 0, 0, PM_REMOVE)) << "a message was left for after the digest";
}

}  // namespace
}  // namespace kelvane
