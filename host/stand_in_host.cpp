// A stand-in for the mail client: a GUI program whose main window has the host's class name
// and which ends when sent the system close command, as the updater expects of the host.
//
// Options:
//   --refuse-close   keep the main window open when asked to close
#include <windows.h>
#include <shellapi.h>

#include <string_view>

namespace {

constexpr wchar_t kMainWindowClass[] = L"Becky2MainFrame";
bool g_refuseClose = false;

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    switch (message) {
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE && g_refuseClose) return 0;
        break;
    case WM_CLOSE:
        if (g_refuseClose) return 0;
        break;
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

void ReadOptions() {
    int count = 0;
    wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    for (int i = 1; args && i < count; ++i) {
        if (std::wstring_view(args[i]) == L"--refuse-close") g_refuseClose = true;
    }
    ::LocalFree(args);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    ReadOptions();
    WNDCLASSEXW windowClass{sizeof windowClass};
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    windowClass.lpszClassName = kMainWindowClass;
    if (!::RegisterClassExW(&windowClass)) return 1;

    HWND window = ::CreateWindowExW(0, kMainWindowClass, L"Becky! Internet Mail (stand-in)", WS_OVERLAPPEDWINDOW,
                                    40, 40, 640, 480, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;
    ::ShowWindow(window, show);

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return 0;
}
