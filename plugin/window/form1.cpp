/*
 * Builds and runs the plug-in's single window, which holds both the settings and the stages of a
 * check. The constructor registers the window classes and creates the font through Controls, then
 * creates the hidden top-level window, its child controls and the keyboard navigation.
 * HandleMessage routes WM_COMMAND clicks to the Button, CheckBox and Label handlers through
 * RunUserHandler. Button2Click passes the controls' settings and B2TimeProc to the owner's
 * CheckRequest, and the check reports back through the CheckWindow overrides. B2TimeProc and
 * FormVisible carry the timer-check state between StartTimerCheck, OpenForUser and ShowForInstall.
 */
#include "plugin/window/form1.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>

#include "build_settings.h"
#include "common/errors.h"
#include "common/win32_error.h"
#include "plugin/check/check_environment.h"
#include "plugin/dialogs/dsa_dialogs.h"
#include "plugin/dialogs/message_dialogs.h"
#include "plugin/gui/visual_styles.h"
#include "plugin/gui/window_fonts.h"
#include "plugin/window/form1_controls.h"
#include "plugin/window/form1_layout.h"
#include "plugin/window/keyboard_navigation.h"
#include "plugin/window/window_class.h"

namespace kelvane {
namespace {

using namespace form1;

constexpr const wchar_t* kFormClassName = L"TForm1";
constexpr const wchar_t* kCaption = L"Kelvane";
// A fixed border and a title bar without window menu or boxes: the Close button closes it.
constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
constexpr DWORD kFormExtendedStyle = WS_EX_CONTROLPARENT;
// A private message posted by Release; HandleMessage answers it by destroying the window. Being in
// the WM_APP range keeps it clear of system message numbers.
constexpr UINT kReleaseMessage = WM_APP + 1;
constexpr int kEnvelopeIconId = 100;
constexpr COLORREF kLinkColour = RGB(0, 0, 255);
constexpr int kShowCommand = SW_SHOW;
constexpr int kLabel2Width = 46;
// Between the version and the home page link: the laid-out 10 pixels, or more when the version
// label has grown with a wider font.
constexpr int kVersionLinkGap = 10;
constexpr const wchar_t* kSavedMessage = L"設定を保存しました。";

}  // namespace

// Everything that lives exactly as long as the window object: the classes, the font, the handles.
struct TForm1::Controls {
    // Members initialise in declaration order, so the three window classes are registered before
    // the font is created. The form's class carries the envelope icon, and all three classes use
    // WindowBase's procedure.
    explicit Controls(HINSTANCE module)
        : formClass(module, kFormClassName, WindowBase::Procedure(), ::LoadIconW(module, MAKEINTRESOURCEW(kEnvelopeIconId))),
          groupClass(module, GroupPanel::kClassName, WindowBase::Procedure()),
          stageClass(module, InstallLabel::kClassName, WindowBase::Procedure()),
          font(CreatePixelFont(kWindowFontFace, kWindowFontPixels)) {}

    WindowClassRegistration formClass, groupClass, stageClass;
    UniqueGdiObject font;
    Form1ControlHandles handles;
    // The child that had the focus when the window was last deactivated; WM_ACTIVATE hands it back
    // and WindowGone clears it.
    HWND lastFocus = nullptr;
};

// controls_ is built in the initialiser list, so the classes exist before CreateFor creates a
// window of kFormClassName.
TForm1::TForm1(HINSTANCE pluginModule) : module_(pluginModule), controls_(std::make_unique<Controls>(pluginModule)) {
    CommonControlsScope commonControls;  // the controls are bound to the version in force at creation
    // The progress bar class must be registered before CreateControls creates ProgressBar1.
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&classes);
    // AdjustWindowRectEx grows the client rectangle by the caption and borders of kFormStyle,
    // which can make left and top negative. The window size is therefore right - left by bottom -
    // top.
    RECT frame{0, 0, kForm1ClientWidth, kForm1ClientHeight};
    ::AdjustWindowRectEx(&frame, kFormStyle, FALSE, kFormExtendedStyle);
    // Placed when shown: centred on the work area.
    CreateFor(kFormExtendedStyle, kFormClassName, kCaption, kFormStyle,
              {0, 0, frame.right - frame.left, frame.bottom - frame.top}, nullptr, nullptr, module_);
    // A constructor that throws runs no destructor, so the window created above is destroyed here
    // before the exception goes on.
    try {
        CreateControls();
        navigation_ = std::make_unique<KeyboardNavigation>(Handle());
        FormCreate();
    } catch (...) {
        ::DestroyWindow(Handle());
        throw;
    }
}

// The window is destroyed in the body, before any member goes, so the class registrations and the
// font held by controls_ outlive it.
TForm1::~TForm1() {
    if (Handle()) ::DestroyWindow(Handle());
    navigation_.reset();
}

void TForm1::CreateControls() {
    CreateForm1Controls(module_, Handle(), static_cast<HFONT>(controls_->font.get()), groupPanel_, stageDisplay_,
                        controls_->handles);
}

void TForm1::FormCreate() { RegisterConfirmationDialog(ConfirmationStoreKey()); }

void TForm1::SetWorkingFolders(std::wstring tempPath, std::wstring appPath) {
    TempPath = std::move(tempPath);
    AppPath = std::move(appPath);
}

const std::wstring& TForm1::SettingsFolder() const noexcept { return AppPath; }

bool TForm1::Visible() const noexcept { return Handle() && ::IsWindowVisible(Handle()); }

// An id outside the control list gives null, as does any id after WindowGone has cleared the
// table.
HWND TForm1::Control(int id) const noexcept { return controls_->handles[id]; }

void TForm1::Show() {
    if (!Handle()) return;
    // Only a hidden window has its settings re-shown and is re-centred. Show on a visible window
    // only raises it and keeps the place the user moved it to.
    if (!::IsWindowVisible(Handle())) {
        FormShow();
        CenterOnWorkArea();
    }
    ::ShowWindow(Handle(), SW_SHOW);
    ::SetForegroundWindow(Handle());
}

void TForm1::Release() {
    if (Handle()) ::PostMessageW(Handle(), kReleaseMessage, 0, 0);
}

void TForm1::CenterOnWorkArea() {
    RECT workArea{}, frame{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    ::GetWindowRect(Handle(), &frame);
    // Example: a work area of 0,0 to 1920,1040 and a 280 by 390 frame give x = (1920 - 280) / 2 =
    // 820 and y = (1040 - 390) / 2 = 325.
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    ::SetWindowPos(Handle(), nullptr, workArea.left + (workArea.right - workArea.left - width) / 2,
                   workArea.top + (workArea.bottom - workArea.top - height) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- Handlers ------------------------------------------------------------------------------

void TForm1::FormShow() { ShowSettings(true); }

// BS_AUTOCHECKBOX has already toggled the box when the click arrives, so the new state decides.
void TForm1::CheckBox1Click() { SetIntervalControlsEnabled(CheckBox1Checked()); }

void TForm1::Button1Click() {
    // If SaveSettings throws, the confirmation is skipped and RunUserHandler shows the error
    // instead.
    SaveSettings();
    ShowPlainMessage(kSavedMessage);
}

void TForm1::Button2Click() {
    // Without a request set through OnCheckClicked, the click does nothing. B2TimeProc tells the
    // owner whether the periodic trigger started the check.
    if (checkRequest_) checkRequest_(SettingsForCheck(), B2TimeProc);
}

void TForm1::OnCheckClicked(CheckRequest request) { checkRequest_ = std::move(request); }

void TForm1::OpenForUser(bool stageDisplay, bool checkRunning) {
    // While a check runs, its origin flag and stage display stay as that check set them. Otherwise
    // the flag is reset so the next check counts as the user's.
    if (!checkRunning) {
        B2TimeProc = false;
        ShowStageDisplay(stageDisplay);
    }
    Show();
}

void TForm1::ClickCheck() { ClickButton2(); }

void TForm1::StartTimerCheck() {
    // Both flags are set before the click, so the check sees timerCheck true and
    // HiddenForTimerCheck reports true from the start.
    B2TimeProc = true;
    FormVisible = true;
    ClickButton2();
}

bool TForm1::HiddenForTimerCheck() const noexcept { return FormVisible; }

// Showing the window shows its settings, which a running check hides again.
void TForm1::ShowForInstall() {
    // Only a window held hidden by a timer check is brought up. Show comes first because its
    // FormShow re-shows the settings, which ShowSettings(false) then hides again.
    if (FormVisible) {
        Show();
        ShowSettings(false);
    }
    // Cleared in every case, so HiddenForTimerCheck reports false from here on.
    FormVisible = false;
}

void TForm1::StopKeepingHidden() noexcept { FormVisible = false; }

bool TForm1::CheckEnabled() const { return Button2Enabled(); }

void TForm1::Button3Click() {
    if (Handle()) ::ShowWindow(Handle(), SW_HIDE);
}

// AppPath is both the folder opened and the working folder; the result of the call is not checked.
void TForm1::Button4Click() {
    ::ShellExecuteW(ApplicationWindow(), L"open", AppPath.c_str(), L"", AppPath.c_str(), kShowCommand);
}

void TForm1::Label3Click() {
    ::ShellExecuteW(ApplicationWindow(), L"open", settings::kHomePageUrl, nullptr, nullptr, kShowCommand);
}

// Counts are taken by their low 32 bits. A total that is unknown (announced as -1) or reads as
// negative that way leaves the bar empty during the transfer; it is full at the end all the same.
void TForm1::IdHTTP1WorkBegin(std::int64_t expectedTotal) { SetProgressMaximum(std::max(LowBits(expectedTotal), 0)); }

void TForm1::IdHTTP1Work(std::int64_t countSoFar) { SetProgress(LowBits(countSoFar)); }

void TForm1::IdHTTP1WorkEnd() {
    // Example: a total announced as -1 set the maximum to max(-1, 0) = 0. Here it becomes 1 and
    // the position 1, so the bar shows full.
    if (ProgressMaximum() <= 0) SetProgressMaximum(1);  // an empty range cannot show a full bar
    SetProgress(ProgressMaximum());
}

// Example: 0x1'0000'0005 gives 5, and 4294967295 gives -1.
int TForm1::LowBits(std::int64_t count) noexcept { return static_cast<std::int32_t>(static_cast<std::uint32_t>(count)); }

// ---- Controls ------------------------------------------------------------------------------

void TForm1::ShowSettings(bool visible) {
    // Only the group box and the Save button change; every other control stays as it is.
    const int command = visible ? SW_SHOW : SW_HIDE;
    ::ShowWindow(Control(GroupBox1), command);
    ::ShowWindow(Control(Button1), command);
}

void TForm1::ShowStageDisplay(bool visible) { ::ShowWindow(Control(JvInstallLabel1), visible ? SW_SHOW : SW_HIDE); }

InstallLabel& TForm1::StageDisplay() noexcept { return stageDisplay_; }

void TForm1::SetStageExclusive(int line, StageStyle style, StageMark mark) { stageDisplay_.SetExclusive(line, style, mark); }

void TForm1::SetStageStyle(int line, StageStyle style, StageMark mark) { stageDisplay_.SetStyle(line, style, mark); }

void TForm1::SetVersionCaption(const std::wstring& text) {
    SetText(Label2, text);
    // Label2 keeps at least its laid-out 46 pixels and grows to the width of a longer text. Label3
    // is then pushed right only if the gap has fallen under 10.
    FitLabelToText(Control(Label2), static_cast<HFONT>(controls_->font.get()), kLabel2Width);
    KeepGapAfter(Control(Label2), Control(Label3), kVersionLinkGap);
}

void TForm1::SetStatusText(const std::wstring& text) { SetText(Memo1, text); }

void TForm1::AppendStatusLine(const std::wstring& line) {
    std::wstring text = StatusText();
    // Examples: "a" becomes "a\r\nline", "a\r\n" becomes "a\r\nline", and an empty memo becomes
    // "line".
    if (!text.empty() && !text.ends_with(L"\r\n")) text += L"\r\n";
    SetStatusText(text + line);
}

std::wstring TForm1::StatusText() const { return Text(Memo1); }

void TForm1::SetProgress(int position) { ::SendMessageW(Control(ProgressBar1), PBM_SETPOS, position, 0); }

int TForm1::Progress() const { return static_cast<int>(::SendMessageW(Control(ProgressBar1), PBM_GETPOS, 0, 0)); }

// PBM_SETRANGE32 sets the range 0 to maximum. PBM_GETRANGE with FALSE returns the high limit, so
// ProgressMaximum reads back the value set here.
void TForm1::SetProgressMaximum(int maximum) { ::SendMessageW(Control(ProgressBar1), PBM_SETRANGE32, 0, maximum); }

int TForm1::ProgressMaximum() const { return static_cast<int>(::SendMessageW(Control(ProgressBar1), PBM_GETRANGE, FALSE, 0)); }

// Goes through RunUserHandler, so a DisplayableError from the owner's check is shown just as for
// the user's own click.
void TForm1::ClickButton2() { RunUserHandler(&TForm1::Button2Click); }

bool TForm1::Button2Enabled() const { return ::IsWindowEnabled(Control(Button2)) != FALSE; }

void TForm1::SetButton2Enabled(bool enabled) { ::EnableWindow(Control(Button2), enabled); }

bool TForm1::CheckBox1Checked() const { return Checked(CheckBox1); }
bool TForm1::CheckBox2Checked() const { return Checked(CheckBox2); }
bool TForm1::CheckBox3Checked() const { return Checked(CheckBox3); }

void TForm1::SetIntervalControlsEnabled(bool enabled) {
    ::EnableWindow(Control(Label1), enabled);
    ::EnableWindow(Control(ComboBox1), enabled);
}

void TForm1::SetCheckEnabled(bool enabled) { SetButton2Enabled(enabled); }
void TForm1::TransferStarted(std::int64_t expectedTotal) { IdHTTP1WorkBegin(expectedTotal); }
void TForm1::TransferProgressed(std::int64_t countSoFar) { IdHTTP1Work(countSoFar); }
void TForm1::TransferEnded() { IdHTTP1WorkEnd(); }
bool TForm1::PeriodicCheckOn() const { return CheckBox1Checked(); }
bool TForm1::SilentInstallChosen() const { return CheckBox3Checked(); }
bool TForm1::RemovesPastInstallers() const { return CheckBox2Checked(); }

std::wstring TForm1::ProxyHost() const { return Text(LabeledEdit1); }
std::wstring TForm1::ProxyPort() const { return Text(LabeledEdit2); }
std::wstring TForm1::ProxyUser() const { return Text(LabeledEdit3); }
std::wstring TForm1::ProxyPassword() const { return Text(LabeledEdit4); }

CheckSettings TForm1::SettingsForCheck() const {
    return {ProxyHost(), ProxyPort(), ProxyUser(), ProxyPassword(), PeriodicCheckOn(), SilentInstallChosen()};
}

HWND TForm1::ApplicationWindow() const noexcept { return Handle(); }

void TForm1::SetChecked(int id, bool checked) {
    ::SendMessageW(Control(id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool TForm1::Checked(int id) const { return ::SendMessageW(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

std::wstring TForm1::Text(int id) const {
    HWND control = Control(id);
    // The extra element leaves room for the terminator. The resize keeps only what was copied, so
    // an empty control gives an empty string.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

void TForm1::SetText(int id, const std::wstring& text) { ::SetWindowTextW(Control(id), text.c_str()); }

// ---- Messages ------------------------------------------------------------------------------

// A failure with a message for the user, raised by a handler the user started, is shown to the
// user; anything else goes to the boundary's report.
void TForm1::RunUserHandler(void (TForm1::*handler)()) {
    // Only DisplayableError is caught; any other exception leaves through the message handling.
    try {
        (this->*handler)();
    } catch (const DisplayableError& error) {
        ShowErrorMessage(error.message());
    }
}

void TForm1::OnCommand(int id, int notification) {
    // Buttons report BN_CLICKED, and Label3 reports STN_CLICKED because of SS_NOTIFY. The IDOK and
    // IDCANCEL commands made from Enter and Esc match no case.
    if (notification == BN_CLICKED || (id == Label3 && notification == STN_CLICKED)) {
        switch (id) {
        case CheckBox1: RunUserHandler(&TForm1::CheckBox1Click); break;
        case Button1: RunUserHandler(&TForm1::Button1Click); break;
        case Button2: RunUserHandler(&TForm1::Button2Click); break;
        case Button3: RunUserHandler(&TForm1::Button3Click); break;
        case Button4: RunUserHandler(&TForm1::Button4Click); break;
        case Label3: RunUserHandler(&TForm1::Label3Click); break;
        default: break;
        }
    }
}

// After destruction, Control returns null instead of stale handles, and WM_ACTIVATE finds no old
// focus.
void TForm1::WindowGone() noexcept {
    controls_->handles.Clear();
    controls_->lastFocus = nullptr;
}

LRESULT TForm1::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND: OnCommand(LOWORD(wParam), HIWORD(wParam)); return 0;
    case WM_CTLCOLORSTATIC: {
        // Labels, check boxes and the read-only Memo1 ask here. All of them paint on the
        // button-face colour, with Label3 in the link colour. A system colour brush is shared and
        // is not deleted.
        auto dc = reinterpret_cast<HDC>(wParam);
        const bool link = reinterpret_cast<HWND>(lParam) == Control(Label3);
        ::SetTextColor(dc, link ? kLinkColour : ::GetSysColor(COLOR_WINDOWTEXT));
        ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_SETCURSOR:
        // wParam is the window under the cursor. Returning TRUE keeps default handling from
        // resetting the cursor.
        if (reinterpret_cast<HWND>(wParam) == Control(Label3)) {
            ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        }
        break;
    case WM_ACTIVATE:
        // The focus goes back to the control that had it, as in a dialog.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = ::GetFocus();
            // Only a child of this window is kept, so a focus elsewhere leaves the last saved
            // control in place.
            if (focus && ::IsChild(Handle(), focus)) controls_->lastFocus = focus;
        } else {
            HWND focus = controls_->lastFocus;
            // The saved control may since have been hidden or disabled, for example when a check
            // hides the settings. The first tab stop is used then, and WS_EX_CONTROLPARENT lets
            // the search enter the group.
            if (!focus || !::IsWindowVisible(focus) || !::IsWindowEnabled(focus)) {
                focus = ::GetNextDlgTabItem(Handle(), nullptr, FALSE);
            }
            if (focus) ::SetFocus(focus);
        }
        // Returning 0 keeps default handling from putting the focus on the form itself.
        return 0;
    case WM_CLOSE:
        Button3Click();  // closing only hides; the window lives until the plug-in exits
        return 0;
    case kReleaseMessage: ::DestroyWindow(Handle()); return 0;
    // Default handling still runs after the navigation is dropped.
    case WM_DESTROY: navigation_.reset(); break;
    default: break;
    }
    return DefaultHandling(message, wParam, lParam);
}

}  // namespace kelvane
