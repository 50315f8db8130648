/*
 * Shows the plug-in's modal message dialogs from an in-memory template that holds only the frame
 * and caption. Run starts the modal loop with the MessageDialog as the init parameter, and
 * Procedure keeps that pointer in DWLP_USER. At WM_INITDIALOG, Build measures the texts in a
 * DPI-scaled font, lays out and creates the controls, and centres the window. A button, Esc or
 * Enter reaches OnCommand, which records the result and the tick and ends the dialog. An exception
 * in the dialog procedure is kept in failure_ and raised again by Run after the loop.
 */
#include "plugin/dialogs/message_dialogs.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "common/boundary.h"
#include "common/unique_handle.h"
#include "common/win32_error.h"
#include "plugin/gui/device_context.h"
#include "plugin/gui/plugin_module.h"
#include "plugin/gui/visual_styles.h"
#include "plugin/gui/window_fonts.h"

namespace kelvane {
namespace {

// The buttons are numbered from 200 in request order, so OnCommand maps id 201 to the second
// button; both ids stay clear of IDOK and IDCANCEL.
constexpr int kCheckBoxId = 100;
constexpr int kFirstButtonId = 200;

// Plain, and any value outside the enum, get the plug-in's title.
std::wstring_view CaptionOf(DialogType type) {
    switch (type) {
    case DialogType::Error: return kErrorDialogCaption;
    case DialogType::Confirmation: return kConfirmationDialogCaption;
    case DialogType::Plain: break;
    }
    return kPlainDialogCaption;
}

// Null means no icon; Measure and Build both test this to leave the icon out.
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
    // Starts with the header's size in words: 18 bytes, so nine words. Its item count, position
    // and size stay zero, because controls are added later and PlaceCentred sizes the window.
    std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD));
    DLGTEMPLATE header{};
    header.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    header.dwExtendedStyle = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST;
    std::memcpy(words.data(), &header, sizeof header);
    words.push_back(0);  // no menu
    words.push_back(0);  // the system's dialog class
    words.insert(words.end(), caption.begin(), caption.end());
    words.push_back(0);
    // Rounds up to whole DWORDs; for example, 15 words become 8 DWORDs, and the last one is padded
    // with a zero word because the vector starts zeroed.
    std::vector<DWORD> aligned((words.size() + 1) / 2);
    std::memcpy(aligned.data(), words.data(), words.size() * sizeof(WORD));
    return aligned;
}

// Sizes in the manner of dialog units, so that the layout follows the font.
struct Metrics {
    // baseX is half the average character width and baseY the font height; for example, baseX 7
    // turns X(8) into 14 pixels.
    int baseX, baseY;
    int X(int units) const { return ::MulDiv(units, baseX, 4); }
    int Y(int units) const { return ::MulDiv(units, baseY, 8); }
};

// The sizes of what the dialog shows, measured in its font.
struct Measurements {
    Metrics metrics;
    int iconSize;     // 0 without an icon
    SIZE text;        // wrapped at half the screen's width
    int buttonWidth;  // one width for all, wide enough for the widest caption
    SIZE checkBox;    // 0 x 0 without a check box
};

struct Layout {
    SIZE client;
    RECT icon, text, checkBox;
    std::vector<RECT> buttons;
};

constexpr UINT kTextFormat = DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX;  // as the static control draws

std::wstring WithoutMnemonic(std::wstring_view caption) {
    std::wstring shown(caption);
    std::erase(shown, L'&');
    return shown;
}

Measurements Measure(HWND dialog, HFONT font, const MessageDialogRequest& request) {
    const WindowDc dc(dialog);
    const SelectedObject selectedFont(dc.get(), font);
    TEXTMETRICW tm{};
    ::GetTextMetricsW(dc.get(), &tm);
    // The width of the 52 letters gives the average. For example, 364 pixels gives 364 / 26 = 14,
    // then (14 + 1) / 2 = 7 for baseX.
    const SIZE alphabet = TextExtent(dc.get(), L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    Measurements m{{(alphabet.cx / 26 + 1) / 2, tm.tmHeight}, 0, {}, 0, {}};

    if (IconOf(request.type)) m.iconSize = ::GetSystemMetrics(SM_CXICON);

    // Only the width is bounded, at most 960 pixels on a 1920-pixel screen; DT_CALCRECT sets
    // bottom to the wrapped height and right to the widest line.
    RECT text{0, 0, ::GetSystemMetrics(SM_CXSCREEN) / 2, 0};
    ::DrawTextW(dc.get(), request.text.c_str(), static_cast<int>(request.text.size()), &text, kTextFormat | DT_CALCRECT);
    m.text = SIZE{text.right + 2, text.bottom};  // a little room, so that the control wraps as measured

    // At least X(50), which is 87 pixels with baseX 7; a wider caption plus X(8) on each side
    // widens every button alike.
    m.buttonWidth = m.metrics.X(50);
    for (const DialogButton& button : request.buttons)
        m.buttonWidth =
            std::max<int>(m.buttonWidth, TextExtent(dc.get(), WithoutMnemonic(button.caption)).cx + 2 * m.metrics.X(8));

    // The box is the caption plus the system's check mark and two baseX of padding. Its height is
    // the taller of text and mark, plus 4 pixels.
    if (!request.checkBoxCaption.empty())
        m.checkBox =
            SIZE{TextExtent(dc.get(), request.checkBoxCaption).cx + ::GetSystemMetrics(SM_CXMENUCHECK) + 2 * m.metrics.baseX,
                 std::max<int>(tm.tmHeight, ::GetSystemMetrics(SM_CYMENUCHECK)) + 4};
    return m;
}

// The icon at the top left, the message beside it, the check box under the message and the
// buttons centred in a row at the bottom.
Layout LayOut(const Measurements& m, size_t buttonCount) {
    // With baseX 7 and baseY 16 this gives margins of 14 and 16 pixels and buttons 28 pixels high.
    const int hMargin = m.metrics.X(8), vMargin = m.metrics.Y(8);
    const int hSpacing = m.metrics.X(10), vSpacing = m.metrics.Y(10);
    const int buttonHeight = m.metrics.Y(14), buttonGap = m.metrics.X(4);
    const int buttons = static_cast<int>(buttonCount);
    // For example, two 87-pixel buttons with a 7-pixel gap make a 181-pixel row; no buttons make
    // 0.
    const int rowWidth = buttons * m.buttonWidth + std::max(0, buttons - 1) * buttonGap;

    Layout layout;
    layout.icon = RECT{hMargin, vMargin, hMargin + m.iconSize, vMargin + m.iconSize};
    // The text, and the check box under it, start right of the icon, or at the margin when there
    // is no icon.
    const int textLeft = hMargin + (m.iconSize ? m.iconSize + hSpacing : 0);
    layout.text = RECT{textLeft, vMargin, textLeft + m.text.cx, vMargin + m.text.cy};
    // The row under the message starts below the taller of text and icon.
    const int checkTop = vMargin + std::max<int>(m.text.cy, m.iconSize) + vSpacing;
    layout.checkBox = RECT{textLeft, checkTop, textLeft + m.checkBox.cx, checkTop + m.checkBox.cy};
    // Without a check box its zero height adds no row, so the buttons sit straight under the text.
    const int buttonTop = checkTop + (m.checkBox.cy ? m.checkBox.cy + vSpacing : 0);

    // The widest of text, check box and button row, plus the right margin; the row's left margin
    // is counted in rowWidth + hMargin.
    layout.client.cx = std::max<int>({textLeft + m.text.cx, textLeft + m.checkBox.cx, rowWidth + hMargin}) + hMargin;
    layout.client.cy = buttonTop + buttonHeight + vMargin;
    // The first left edge centres the row; for example, a client width of 300 and a row of 181
    // give 59.
    for (int i = 0, left = (layout.client.cx - rowWidth) / 2; i < buttons; ++i, left += m.buttonWidth + buttonGap)
        layout.buttons.push_back(RECT{left, buttonTop, left + m.buttonWidth, buttonTop + buttonHeight});
    return layout;
}

// The window's font, grown with the screen's resolution like the rest of the dialog.
UniqueGdiObject CreateDialogFont(HWND dialog) {
    const WindowDc dc(dialog);
    // kWindowFontPixels is meant for 96 pixels per inch; at 144 the font grows by half.
    return CreatePixelFont(kWindowFontFace, ::MulDiv(kWindowFontPixels, ::GetDeviceCaps(dc.get(), LOGPIXELSY), 96));
}

void PlaceCentred(HWND dialog, SIZE client) {
    // The window size is derived from the client area the layout needs, adding the frame and
    // caption implied by the window's own styles.
    RECT frame{0, 0, client.cx, client.cy};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
    // Centred on the primary screen and kept topmost; SWP_NOACTIVATE keeps this call from
    // activating the window.
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    ::SetWindowPos(dialog, HWND_TOPMOST, (::GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                   (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, SWP_NOACTIVATE);
}

class MessageDialog {
public:
    // Keeps only a reference, so the request must outlive Run; ShowMessageDialog's argument does.
    explicit MessageDialog(const MessageDialogRequest& request) : request_(request) {}

    MessageDialogAnswer Run() {
        const std::vector<DWORD> dialogTemplate = DialogTemplate(CaptionOf(request_.type));
        // Held across the whole modal loop, while the controls are created and drawn.
        CommonControlsScope visualStyles;
        const INT_PTR outcome =
            ::DialogBoxIndirectParamW(PluginModule(), reinterpret_cast<LPCDLGTEMPLATEW>(dialogTemplate.data()),
                                      ::GetActiveWindow(), &MessageDialog::Procedure, reinterpret_cast<LPARAM>(this));
        // Checked before the outcome, because a dialog ended by an exception returns 0, not -1.
        if (failure_) std::rethrow_exception(failure_);
        if (outcome == -1) throw Win32Error(L"DialogBoxIndirectParamW");
        return answer_;
    }

private:
    static INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
        // Messages that arrive before WM_INITDIALOG find no pointer yet and get FALSE.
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
                // TRUE marks the message handled, since the dialog is already ending.
                return TRUE;
            }
        });
    }

    INT_PTR Handle(HWND dialog, UINT message, WPARAM wParam) {
        switch (message) {
        case WM_INITDIALOG: Build(dialog); return FALSE;  // the focus is set on the default button
        // Every command counts as handled, even the ones OnCommand ignores.
        case WM_COMMAND: OnCommand(dialog, LOWORD(wParam)); return TRUE;
        default: return FALSE;
        }
    }

    void OnCommand(HWND dialog, int id) {
        int result = 0;
        // With two buttons, ids 200 and 201 are buttons; the check box's id 100 and any other id
        // give 0.
        if (id >= kFirstButtonId && id < kFirstButtonId + static_cast<int>(request_.buttons.size()))
            result = request_.buttons[id - kFirstButtonId].result;
        else if (id == IDCANCEL)  // Esc
            result = request_.cancelResult;
        else if (id == IDOK)  // Enter without a focused button
            result = DefaultResult();
        // A result of 0 leaves the dialog open: a check box click, Esc with no cancelResult, or
        // Enter with no buttons.
        if (result == 0) return;
        answer_.result = result;
        // The tick is read before EndDialog, while the control still exists; without a check box
        // it is false.
        answer_.checked = checkBox_ && ::SendMessageW(checkBox_, BM_GETCHECK, 0, 0) == BST_CHECKED;
        ::EndDialog(dialog, 1);
    }

    int DefaultResult() const {
        // An explicit defaultResult wins even if no button has it; AddButtons then marks no
        // button, but Enter still answers with this value.
        if (request_.defaultResult != 0) return request_.defaultResult;
        return request_.buttons.empty() ? 0 : request_.buttons.front().result;
    }

    HWND AddControl(HWND dialog, LPCWSTR className, const std::wstring& text, DWORD style, int id, const RECT& bounds) {
        // Controls are placed in pixels straight from the layout, not in dialog units.
        const HWND control = ::CreateWindowExW(0, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, bounds.left, bounds.top,
                                               bounds.right - bounds.left, bounds.bottom - bounds.top, dialog,
                                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), PluginModule(), nullptr);
        // This throws inside WM_INITDIALOG; Procedure catches it and ends the dialog, so the error
        // surfaces from Run.
        if (!control) throw Win32Error(L"CreateWindowExW");
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
        return control;
    }

    void Build(HWND dialog) {
        // The font is made first, because Measure sizes everything in it.
        font_ = CreateDialogFont(dialog);
        const Layout layout = LayOut(Measure(dialog, static_cast<HFONT>(font_.get()), request_), request_.buttons.size());

        // System icons loaded with a null module are shared and need no freeing.
        if (const LPCWSTR iconName = IconOf(request_.type)) {
            const HWND icon = AddControl(dialog, L"STATIC", L"", SS_ICON, -1, layout.icon);
            ::SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(::LoadIconW(nullptr, iconName)), 0);
        }
        // SS_NOPREFIX matches the DT_NOPREFIX used when measuring, so an "&" shows as written and
        // the sizes agree.
        AddControl(dialog, L"STATIC", request_.text, SS_LEFT | SS_NOPREFIX, -1, layout.text);
        // Only a non-empty caption makes a check box; otherwise checkBox_ stays null, which
        // OnCommand relies on.
        if (!request_.checkBoxCaption.empty())
            checkBox_ = AddControl(dialog, L"BUTTON", request_.checkBoxCaption, BS_AUTOCHECKBOX | WS_TABSTOP, kCheckBoxId,
                                   layout.checkBox);
        const HWND defaultButton = AddButtons(dialog, layout.buttons);

        // Placed once the controls exist, at the size the layout measured; removing SC_CLOSE next
        // also disables the caption's close box.
        PlaceCentred(dialog, layout.client);
        ::DeleteMenu(::GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND);
        // Without a default button, nothing is focused here.
        if (defaultButton) ::SetFocus(defaultButton);
    }

    // Returns the default button.
    HWND AddButtons(HWND dialog, const std::vector<RECT>& bounds) {
        // Only the first button whose result equals the default is marked; two IDOK buttons make
        // the first one default, and none is marked when no button matches.
        const int defaultResult = DefaultResult();
        HWND defaultButton = nullptr;
        for (size_t i = 0; i < request_.buttons.size(); ++i) {
            const DialogButton& choice = request_.buttons[i];
            const int id = kFirstButtonId + static_cast<int>(i);
            const bool isDefault = choice.result == defaultResult && !defaultButton;
            const HWND button = AddControl(dialog, L"BUTTON", choice.caption,
                                           (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP, id, bounds[i]);
            // DM_SETDEFID makes Enter arrive as that button's id, such as 200, rather than IDOK.
            if (isDefault) {
                defaultButton = button;
                ::SendMessageW(dialog, DM_SETDEFID, id, 0);
            }
        }
        return defaultButton;
    }

    const MessageDialogRequest& request_;
    UniqueGdiObject font_;
    // Null when the request has no check box caption.
    HWND checkBox_ = nullptr;
    MessageDialogAnswer answer_;
    // Set by Procedure when a handler throws; empty otherwise.
    std::exception_ptr failure_;
};

}  // namespace

MessageDialogAnswer ShowMessageDialog(const MessageDialogRequest& request) { return MessageDialog(request).Run(); }

int ShowPlainMessage(std::wstring_view text) {
    // Enter and Esc both answer IDOK, and there is no check box.
    return ShowMessageDialog({DialogType::Plain, std::wstring(text), {kOkButton}, IDOK, IDOK, {}}).result;
}

void ShowErrorMessage(std::wstring_view text) {
    ShowMessageDialog({DialogType::Error, std::wstring(text), {kOkButton}, IDOK, IDOK, {}});
}

}  // namespace kelvane
