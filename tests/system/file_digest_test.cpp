/*
 * Checks FileDigest against known MD5 digests, its failures on files that cannot be opened or are
 * held by another process, and how it treats the message queue. Each test writes pattern bytes
 * into a ScratchFolder and calls FileDigest with pumping off and on. The held-file test starts the
 * probe program. The pumping test uses a message-only window whose procedure counts WM_APP
 * messages.
 */
#include "common/file_digest.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "common/errors.h"
#include "common/unique_handle.h"
#include "common/win32_error.h"
#include "wine_test_support.h"

namespace kelvane {
namespace {

using testing::ScratchFolder;

// A pattern whose period (251) does not divide the block size, so that every block differs.
std::string PatternBytes(size_t size) {
    std::string bytes(size, '\0');
    // Byte i is ((i mod 251) * 131 + 7) mod 256: 7 at i = 0, 138 at i = 1, and 7 again at i = 251.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(((i % 251) * 131 + 7) % 256);
    return bytes;
}

struct DigestCase {
    size_t size;
    const wchar_t* md5;  // md5sum of PatternBytes(size), upper case
};

// Around one and two blocks of 16384 bytes.
const DigestCase kDigestCases[] = {
    {0, L"D41D8CD98F00B204E9800998ECF8427E"},     {1, L"89E74E640B8C46257A29DE0616794D5D"},
    {16383, L"E4E4CE86D39BAE3BD997DEDDC2398CD8"}, {16384, L"FC562D906F581859C5F62DB5A5076D15"},
    {16385, L"C30A79E4D5277770CA2DB509FEDCDC2F"}, {32767, L"DD4FF2982499D3EC20DA355FE2D42DD8"},
    {32768, L"8E713893D6D3E47B18B3E3ABDA51B11B"}, {32769, L"9581C64F024B8AA701407CCC8978AAE8"},
};

TEST(FileDigest, MatchesMd5sumAroundTheBlockSizeWithAndWithoutPumping) {
    const ScratchFolder folder;
    for (const DigestCase& c : kDigestCases) {
        const std::wstring path = folder / (std::to_wstring(c.size) + L".bin");
        testing::WriteBytes(path, PatternBytes(c.size));
        // Both modes must give the same digest for each size.
        for (const bool pump : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.size << " bytes, pump " << pump);
            EXPECT_EQ(FileDigest(path, pump), c.md5);
        }
    }
}

TEST(FileDigest, FailsWhenTheFileCannotBeOpened) {
    const ScratchFolder folder;
    // A missing file, an empty path and the folder itself each fail to open.
    for (const std::wstring& path : {folder / L"missing.bin", std::wstring(), folder.path()}) {
        for (const bool pump : {false, true}) {
            SCOPED_TRACE(::testing::Message() << ToUtf8(path) << ", pump " << pump);
            EXPECT_THROW(FileDigest(path, pump), Win32Error);
        }
    }
}

TEST(FileDigest, FailsWhileAnotherProcessHoldsTheFileOpen) {
    const ScratchFolder folder;
    const std::wstring path = folder / L"held.bin";
    testing::WriteBytes(path, PatternBytes(100));
    const std::wstring eventName = L"kelvane-digest-test-" + std::to_wstring(::GetCurrentProcessId());
    const UniqueHandleObject ready(::CreateEventW(nullptr, TRUE, FALSE, eventName.c_str()));
    ASSERT_TRUE(ready);

    const UniqueHandleObject holder =
        testing::StartProcess(L"\"" + testing::WinePath(PROBE_PATH) + L"\" hold \"" + path + L"\" " + eventName);
    const HANDLE events[] = {ready.get(), holder.get()};
    // The probe gets the word hold, the path and the event name; the test goes on only once the
    // event is set, not when the probe exits.
    ASSERT_EQ(::WaitForMultipleObjects(2, events, FALSE, 120000), WAIT_OBJECT_0) << "the probe did not take the file";

    EXPECT_THROW(FileDigest(path, false), Win32Error);
    ::TerminateProcess(holder.get(), 0);
    // Once the probe has ended the file is free again, and its digest must be the MD5 of the 100
    // pattern bytes written above.
    testing::WaitForExit(holder.get());
    EXPECT_EQ(FileDigest(path, false), L"FCA925B05BEFA85CFC9ED8C970696050") << "readable again once released";
}

// Counts the messages that reach a message-only window.
int g_handledMessages = 0;
LRESULT CALLBACK CountingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    // Every message goes on to DefWindowProcW; only WM_APP is counted.
    if (message == WM_APP) ++g_handledMessages;
    return ::DefWindowProcW(window, message, wParam, lParam);
}

TEST(FileDigest, HandlesPendingMessagesOnlyWhenPumpingAndKeepsAQuitRequest) {
    const ScratchFolder folder;
    const std::wstring path = folder / L"pumped.bin";
    testing::WriteBytes(path, PatternBytes(40000));
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = CountingWindowProc;
    windowClass.lpszClassName = L"KelvaneDigestTestWindow";
    ::RegisterClassW(&windowClass);
    const UniqueWindow window(::CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr));
    ASSERT_TRUE(window);

    g_handledMessages = 0;
    ::PostMessageW(window.get(), WM_APP, 0, 0);
    // Without pumping, the posted WM_APP stays in the queue.
    FileDigest(path, false);
    EXPECT_EQ(g_handledMessages, 0);

    ::PostQuitMessage(7);
    // This pumping run handles the WM_APP posted before the first call, which brings the count to
    // one, and leaves the quit request in the queue.
    FileDigest(path, true);
    EXPECT_EQ(g_handledMessages, 1);
    MSG message{};
    // WM_QUIT must still be queued, carrying the exit code 7 that PostQuitMessage gave it.
    ASSERT_TRUE(::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(message.wParam, 7u);
}

}  // namespace
}  // namespace kelvane
