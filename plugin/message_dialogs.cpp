/*
 * Shows a modal message box built at run time: an in-memory dialog template holds only the
 * caption, and the icon, text, optional check box and button row are created at WM_INITDIALOG,
 * sized from measured text in a fixed font. ShowMessageDialog constructs a MessageDialog, whose
 * Run passes itself to the dialog as its init parameter. Procedure stores that pointer in
 * DWLP_USER and forwards to Handle, which builds the controls once and turns WM_COMMAND into an
 * answer. An exception thrown inside the dialog procedure is stored, ends the dialog, and is
 * raised again by Run after the modal loop returns.
 */
#include "plugin/message_dialogs.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "common/boundary.h"
#include "common/unique_handle.h"
#include "common/win32_error.h"
#include "plugin/visual_styles.h"

namespace kelvane {
namespace {

// Button i gets the id kFirstButtonId + i, so OnCommand finds its entry in request_.buttons by
// subtraction; the static controls take -1.
constexpr int kCheckBoxId = 100;
constexpr int kFirstButtonId = 200;
// Pixel height at 96 DPI; CreateFont scales it to the screen's DPI.
constexpr int kFontPixelHeight = 12;
constexpr wchar_t kFontFace[] = L"ＭＳ Ｐゴシック";

std::wstring_view CaptionOf(DialogType type) {
    switch (type) {
        case DialogType::Error: return kErrorDialogCaption;
        case DialogType::Confirmation: return kConfirmationDialogCaption;
        case DialogType::Plain: break;
    }
    return kPlainDialogCaption;
}

// Plain gets no icon, so Build creates no icon control and starts the text at the left margin.
LPCWSTR IconOf(DialogType type) {
    switch (type) {
        case DialogType::Error: return IDI_ERROR;
        case DialogType::Confirmation: return IDI_QUESTION;
        case DialogType::Plain: break;
    }
    return nullptr;
}

// An empty dialog (the controls are made at WM_INITDIALOG, sized to their texts) with a
// dialog border and the caption; the template must be DWORD-aligned.
std::vector<DWORD> DialogTemplate(std::wstring_view caption) {
    // Nine WORDs hold the DLGTEMPLATE header; without DS_SETFONT no font fields follow, and the
    // control count, position and size stay zero.
    std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD));
    DLGTEMPLATE header{};
    header.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    header.dwExtendedStyle = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST;
    std::memcpy(words.data(), &header, sizeof header);
    words.push_back(0);  // no menu
    words.push_back(0);  // the system's dialog class
    words.insert(words.end(), caption.begin(), caption.end());
    words.push_back(0);
    // Rounds up to whole DWORDs, and the spare half stays zero: a three-character caption gives 9
    // + 2 + 3 + 1 = 15 WORDs, so 8 DWORDs.
    std::vector<DWORD> aligned((words.size() + 1) / 2);
    std::memcpy(aligned.data(), words.data(), words.size() * sizeof(WORD));
    return aligned;
}

// Sizes in the manner of dialog units, so that the layout follows the font.
struct Metrics {
    // Horizontal units are quarters of the average character width and vertical units eighths of
    // the character height: with baseX 6 and baseY 16, X(50) = 75 and Y(14) = 28 pixels.
    int baseX, baseY;
    int X(int units) const { return ::MulDiv(units, baseX, 4); }
    int Y(int units) const { return ::MulDiv(units, baseY, 8); }
};

class MessageDialog {
public:
    explicit MessageDialog(const MessageDialogRequest& request) : request_(request) {}

    MessageDialogAnswer Run() {
        const std::vector<DWORD> dialogTemplate = DialogTemplate(CaptionOf(request_.type));
        CommonControlsScope visualStyles;
        // The owner is the thread's active window, and this pointer reaches Procedure as the
        // WM_INITDIALOG parameter.
        const INT_PTR outcome = ::DialogBoxIndirectParamW(
            PluginModule(), reinterpret_cast<LPCDLGTEMPLATEW>(dialogTemplate.data()), ::GetActiveWindow(),
            &MessageDialog::Procedure, reinterpret_cast<LPARAM>(this));
        // Checked before outcome, because a stored failure ends the dialog with 0, which is not
        // -1.
        if (failure_) std::rethrow_exception(failure_);
        if (outcome == -1) throw Win32Error(L"DialogBoxIndirectParamW");
        return answer_;
    }

private:
    static INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
        // Messages that arrive before WM_INITDIALOG find no pointer yet and return FALSE, leaving
        // them to the dialog manager.
        if (message == WM_INITDIALOG) ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        auto* self = reinterpret_cast<MessageDialog*>(::GetWindowLongPtrW(dialog, DWLP_USER));
        if (!self) return FALSE;
        return Guarded(INT_PTR{FALSE}, [&]() -> INT_PTR {
            try {
                return self->Handle(dialog, message, wParam);
            } catch (...) {
                // Carried out of the modal loop and raised again by Run.
                self->failure_ = std::current_exception();
                ::EndDialog(dialog, 0);
                return TRUE;
            }
        });
    }

    INT_PTR Handle(HWND dialog, UINT message, WPARAM wParam) {
        switch (message) {
            case WM_INITDIALOG:
                Build(dialog);
                return FALSE;  // the focus is set on the default button
            case WM_COMMAND:
                OnCommand(dialog, LOWORD(wParam));
                return TRUE;
            default:
                return FALSE;
        }
    }

    // Any other id, such as the check box's, leaves result at 0 and keeps the dialog open; so does
    // a button, Esc or Enter whose result is 0.
    void OnCommand(HWND dialog, int id) {
        int result = 0;
        if (id >= kFirstButtonId && id < kFirstButtonId + static_cast<int>(request_.buttons.size()))
            result = request_.buttons[id - kFirstButtonId].result;
        else if (id == IDCANCEL)  // Esc
            result = request_.cancelResult;
        else if (id == IDOK)      // Enter without a focused button
            result = DefaultResult();
        if (result == 0) return;
        answer_.result = result;
        // Read here, before EndDialog destroys the control; without a check box, checked stays
        // false.
        answer_.checked = checkBox_ && ::SendMessageW(checkBox_, BM_GETCHECK, 0, 0) == BST_CHECKED;
        ::EndDialog(dialog, 1);
    }

    // The request's own default when non-zero, else the first button's result, else 0 when there
    // are no buttons.
    int DefaultResult() const {
        if (request_.defaultResult != 0) return request_.defaultResult;
        return request_.buttons.empty() ? 0 : request_.buttons.front().result;
    }

    HWND AddControl(HWND dialog, LPCWSTR className, const std::wstring& text, DWORD style, int id,
                    const RECT& bounds) {
        // A child window takes its id through the menu parameter; the control is given font_, so
        // CreateFont must already have run.
        const HWND control = ::CreateWindowExW(0, className, text.c_str(), WS_CHILD | WS_VISIBLE | style,
                                               bounds.left, bounds.top, bounds.right - bounds.left,
                                               bounds.bottom - bounds.top, dialog,
                                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                               PluginModule(), nullptr);
        if (!control) throw Win32Error(L"CreateWindowExW");
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
        return control;
    }

    void CreateFont(HDC dc) {
        LOGFONTW font{};
        // A negative height asks for the character height: at 144 DPI, MulDiv(12, 144, 96) = 18,
        // so lfHeight is -18.
        font.lfHeight = -::MulDiv(kFontPixelHeight, ::GetDeviceCaps(dc, LOGPIXELSY), 96);
        font.lfWeight = FW_NORMAL;
        font.lfCharSet = SHIFTJIS_CHARSET;
        // Copies at most LF_FACESIZE - 1 characters, so the zero-initialised last element keeps
        // the name terminated.
        std::wcsncpy(font.lfFaceName, kFontFace, LF_FACESIZE - 1);
        font_.reset(::CreateFontIndirectW(&font));
        if (!font_) throw Win32Error(L"CreateFontIndirectW");
    }

    static SIZE TextExtent(HDC dc, std::wstring_view text) {
        SIZE size{};
        ::GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
        return size;
    }

    static std::wstring WithoutMnemonic(std::wstring_view caption) {
        std::wstring shown(caption);
        // Buttons draw '&' as an underline rather than as a character, so every '&' is left out of
        // the measured width.
        std::erase(shown, L'&');
        return shown;
    }

    void Build(HWND dialog) {
        const HDC dc = ::GetDC(dialog);
        if (!dc) throw Win32Error(L"GetDC");
        // Releases the device context on every way out of Build, including the throws of
        // CreateFont and AddControl.
        struct Release { HWND w; HDC d; ~Release() { ::ReleaseDC(w, d); } } releaseDc{dialog, dc};
        CreateFont(dc);
        const HGDIOBJ previousFont = ::SelectObject(dc, font_.get());

        TEXTMETRICW tm{};
        ::GetTextMetricsW(dc, &tm);
        const SIZE alphabet = TextExtent(dc, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        // The extent of the 52 letters divided by 26, then halved with rounding, gives the average
        // character width: a 312-pixel extent gives (12 + 1) / 2 = 6.
        const Metrics m{(alphabet.cx / 26 + 1) / 2, tm.tmHeight};
        const int hMargin = m.X(8), vMargin = m.Y(8), hSpacing = m.X(10), vSpacing = m.Y(10);

        const LPCWSTR iconName = IconOf(request_.type);
        const int iconSize = iconName ? ::GetSystemMetrics(SM_CXICON) : 0;
        const int textLeft = hMargin + (iconName ? iconSize + hSpacing : 0);

        constexpr UINT kTextFormat = DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX;
        // The text wraps at half the screen width; with DT_CALCRECT, DrawTextW only measures and
        // sets right and bottom to the wrapped size.
        RECT textBounds{0, 0, ::GetSystemMetrics(SM_CXSCREEN) / 2, 0};
        ::DrawTextW(dc, request_.text.c_str(), static_cast<int>(request_.text.size()), &textBounds,
                    kTextFormat | DT_CALCRECT);
        const int textWidth = textBounds.right + 2, textHeight = textBounds.bottom;

        int buttonWidth = m.X(50);
        // Each button gets the width of the widest caption plus a margin on each side, and at
        // least 50 units.
        for (const DialogButton& button : request_.buttons)
            buttonWidth = std::max<int>(buttonWidth, TextExtent(dc, WithoutMnemonic(button.caption)).cx + 2 * hMargin);
        const int buttonHeight = m.Y(14), buttonGap = m.X(4);
        const int buttonCount = static_cast<int>(request_.buttons.size());
        // Two 75-pixel buttons with a 6-pixel gap make a 156-pixel row; no buttons make 0.
        const int buttonRowWidth = buttonCount * buttonWidth + std::max(0, buttonCount - 1) * buttonGap;

        const bool hasCheckBox = !request_.checkBoxCaption.empty();
        const int checkWidth = hasCheckBox ? TextExtent(dc, request_.checkBoxCaption).cx +
                                                 ::GetSystemMetrics(SM_CXMENUCHECK) + 2 * m.baseX : 0;
        const int checkHeight = std::max<int>(tm.tmHeight, ::GetSystemMetrics(SM_CYMENUCHECK)) + 4;
        ::SelectObject(dc, previousFont);

        const int contentBottom = vMargin + std::max(textHeight, iconSize);
        const int checkTop = contentBottom + vSpacing;
        const int buttonTop = hasCheckBox ? checkTop + checkHeight + vSpacing : contentBottom + vSpacing;
        // The widest of the text, the check box and the button row decides the client width, with
        // the row counted between two margins.
        const int clientWidth = std::max({textLeft + textWidth, textLeft + checkWidth, buttonRowWidth + hMargin}) + hMargin;
        const int clientHeight = buttonTop + buttonHeight + vMargin;

        if (iconName) {
            const HWND icon = AddControl(dialog, L"STATIC", L"", SS_ICON, -1,
                                         RECT{hMargin, vMargin, hMargin + iconSize, vMargin + iconSize});
            ::SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(::LoadIconW(nullptr, iconName)), 0);
        }
        AddControl(dialog, L"STATIC", request_.text, SS_LEFT | SS_NOPREFIX, -1,
                   RECT{textLeft, vMargin, textLeft + textWidth, vMargin + textHeight});
        if (hasCheckBox)
            checkBox_ = AddControl(dialog, L"BUTTON", request_.checkBoxCaption, BS_AUTOCHECKBOX | WS_TABSTOP,
                                   kCheckBoxId, RECT{textLeft, checkTop, textLeft + checkWidth, checkTop + checkHeight});

        const int defaultResult = DefaultResult();
        HWND defaultButton = nullptr;
        // Centres the row: a 300-pixel client area and a 156-pixel row put the first button at 72.
        int left = (clientWidth - buttonRowWidth) / 2;
        for (int i = 0; i < buttonCount; ++i) {
            const DialogButton& spec = request_.buttons[i];
            // Every button whose result equals the default gets the default style, but only the
            // first becomes the dialog's default id and takes the focus.
            const bool isDefault = spec.result == defaultResult;
            const HWND button = AddControl(dialog, L"BUTTON", spec.caption,
                                           (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP,
                                           kFirstButtonId + i,
                                           RECT{left, buttonTop, left + buttonWidth, buttonTop + buttonHeight});
            if (isDefault && !defaultButton) {
                defaultButton = button;
                ::SendMessageW(dialog, DM_SETDEFID, kFirstButtonId + i, 0);
            }
            left += buttonWidth + buttonGap;
        }

        // The template's size was zero, so the dialog gets its real size only here, after the
        // layout is known.
        PlaceCentred(dialog, clientWidth, clientHeight);
        ::DeleteMenu(::GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND);
        if (defaultButton) ::SetFocus(defaultButton);
    }

    static void PlaceCentred(HWND dialog, int clientWidth, int clientHeight) {
        // Turns the client size into a window size for the dialog's own styles, then centres it on
        // the primary screen, topmost, without activating it.
        RECT frame{0, 0, clientWidth, clientHeight};
        ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                             static_cast<DWORD>(::GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
        const int width = frame.right - frame.left, height = frame.bottom - frame.top;
        ::SetWindowPos(dialog, HWND_TOPMOST, (::GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                       (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, SWP_NOACTIVATE);
    }

    // Held by reference, so the request must outlive Run; ShowMessageDialog's argument lives for
    // the whole call.
    const MessageDialogRequest& request_;
    // Owns the font the controls use; it is released with this object, after Run has returned and
    // the dialog and its controls are gone.
    UniqueGdiObject font_;
    HWND checkBox_ = nullptr;
    MessageDialogAnswer answer_;
    std::exception_ptr failure_;
};

}  // namespace

MessageDialogAnswer ShowMessageDialog(const MessageDialogRequest& request) {
    return MessageDialog(request).Run();
}

int ShowPlainMessage(std::wstring_view text) {
    // A plain dialog whose single button is kOkButton; the result of the answer is returned.
    return ShowMessageDialog({DialogType::Plain, std::wstring(text), {kOkButton}, kResultOk, kResultOk, {}}).result;
}

void ShowErrorMessage(std::wstring_view text) {
    // The answer is dropped; an exception raised by Run still reaches the caller.
    ShowMessageDialog({DialogType::Error, std::wstring(text), {kOkButton}, kResultOk, kResultOk, {}});
}

}  // namespace kelvane
