// The window as the user sees it: controls, modes, the small handlers, keyboard order, release.
#include <windows.h>
#include <commctrl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "build_settings.h"
#include "common/unique_handle.h"
#include "common/utf8_text.h"
#include "host/window_picture.h"
#include "plugin/window/form1_controls.h"
#include "tests/plugin/window/form_fixture.h"

namespace kelvane::testing {
namespace {

using namespace form1;

struct ControlFace {
    int id;
    const wchar_t* caption;
    bool visible;
};

// Checks the window straight after construction, before any Show: it is hidden, titled, has no
// system menu, sizing border or minimise/maximise boxes, has a client area of exactly 276 by 355,
// and has a class icon set.
TEST_F(FormTest, IsCreatedHiddenWithEveryControlCaptionedAndInItsInitialState) {
    HWND window = form->Handle();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(::IsWindowVisible(window));
    EXPECT_EQ(WindowText(window), L"Kelvane");

    const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
    EXPECT_EQ(style & (WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
    RECT client{};
    ::GetClientRect(window, &client);
    EXPECT_EQ(client.right, 276);
    EXPECT_EQ(client.bottom, 355);
    EXPECT_NE(::GetClassLongPtrW(window, GCLP_HICON), 0) << "the envelope icon";

    // Each face is checked through the WS_VISIBLE style bit, not IsWindowVisible, because the
    // parent is still hidden and IsWindowVisible would report every child as hidden; CheckBox3 is
    // the one row made without that bit.
    const ControlFace faces[] = {
        {LabeledEdit1Label, L"Proxy", true},
        {LabeledEdit2Label, L"Port", true},
        {LabeledEdit3Label, L"User", true},
        {LabeledEdit4Label, L"Pass", true},
        {LabeledEdit1, L"", true},
        {CheckBox1, L"定期的(ランダム)にチェックする。", true},
        {Label1, L"日おきにチェックする。", true},
        {CheckBox2, L"Beckyの過去Verを残さない", true},
        {CheckBox3, L"サイレントインストールを行う", false},
        {Memo1, L"", true},
        {Button4, L"過去Ver保存フォルダを開く", true},
        {Button2, L"チェック", true},
        {Button1, L"設定保存", true},
        {Button3, L"閉じる", true},
        {Label3, settings::kHomePageUrl, true},
    };
    for (const ControlFace& face : faces) {
        HWND control = Control(face.id);
        ASSERT_NE(control, nullptr) << face.id;
        EXPECT_EQ(WindowText(control), face.caption) << face.id;
        EXPECT_EQ((::GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) != 0, face.visible) << face.id;
    }
    EXPECT_NE(::GetWindowLongPtrW(Control(LabeledEdit4), GWL_STYLE) & ES_PASSWORD, 0) << "the password is masked";
    // The interval list starts with seven entries and shows the text 7.
    EXPECT_EQ(::SendMessageW(Control(ComboBox1), CB_GETCOUNT, 0, 0), 7);
    EXPECT_EQ(form->ComboBox1Text(), L"7");
    EXPECT_TRUE(form->CheckEnabled());
    EXPECT_EQ(Look().Progress(), 0);
}

// A control left out of the layout, or kept under another's id, would leave the window's code
// talking to no control or to the wrong one.
TEST_F(FormTest, EveryControlOfTheListIsMadeAndAnswersToItsOwnId) {
    // The ids are taken as consecutive from GroupBox1, kControlCount of them. GetDlgCtrlID then
    // shows that the handle found under each id carries that same id.
    for (int id = GroupBox1; id < GroupBox1 + kControlCount; ++id) {
        HWND control = Control(id);
        ASSERT_NE(control, nullptr) << id;
        EXPECT_EQ(::GetDlgCtrlID(control), id);
    }
}

// The buttons come from common controls 6 (which alone knows the ideal size of a button), not
// from the system's classic classes: the module's manifest was in force when they were made.
TEST_F(FormTest, ControlsAreMadeByCommonControls6) {
    SIZE ideal{};
    EXPECT_TRUE(::SendMessageW(Control(Button2), BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal)));
    EXPECT_GT(ideal.cx, 0);
}

TEST_F(FormTest, ShowCentresOnTheWorkAreaAndReturnsToSettingsMode) {
    // The test starts from the mode a check leaves behind, with the settings hidden, so the
    // visible group box and Save button show that Show switched back.
    CheckView().ShowSettings(false);  // as a check leaves it
    form->Show();
    PumpMessages();
    EXPECT_TRUE(Look().Visible());
    EXPECT_TRUE(::IsWindowVisible(Control(GroupBox1)));
    EXPECT_TRUE(::IsWindowVisible(Control(Button1)));

    RECT workArea{}, frame{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    ::GetWindowRect(form->Handle(), &frame);
    // The doubled centres (the sums of opposite edges) are compared to avoid halving, and a
    // difference of 1 is allowed for an odd remainder. For example, a work area from 0 to 1920 and
    // a frame from 822 to 1098 both sum to 1920.
    EXPECT_LE(std::abs((frame.left + frame.right) - (workArea.left + workArea.right)), 1);
    EXPECT_LE(std::abs((frame.top + frame.bottom) - (workArea.top + workArea.bottom)), 1);
}

// Neither the close button nor WM_CLOSE destroys anything: the handle survives, and the typed
// proxy and the status text are still there on the next Show, with no save in between.
TEST_F(FormTest, CloseOnlyHidesAndTheUnsavedEditsAreThereWhenShownAgain) {
    form->Show();
    ::SetWindowTextW(Control(LabeledEdit1), L"proxy.example");
    CheckView().SetStatusText(L"最後のチェック");
    Click(Button3);
    EXPECT_FALSE(Look().Visible());
    ::SendMessageW(form->Handle(), WM_CLOSE, 0, 0);  // Alt+F4 and the like hide it too
    ASSERT_NE(form->Handle(), nullptr);

    form->Show();
    EXPECT_EQ(form->ProxyHost(), L"proxy.example");
    EXPECT_EQ(Look().StatusText(), L"最後のチェック");
}

TEST_F(FormTest, TheTickOfCheckBox1EnablesTheIntervalListAndItsLabelTogether) {
    // The box starts unticked, so three clicks give ticked, unticked, ticked. The list and its
    // label must follow the tick every time.
    for (bool ticked : {true, false, true}) {
        Click(CheckBox1);
        EXPECT_EQ(form->PeriodicCheckOn(), ticked);
        EXPECT_EQ(::IsWindowEnabled(Control(ComboBox1)) != FALSE, ticked);
        EXPECT_EQ(::IsWindowEnabled(Control(Label1)) != FALSE, ticked);
    }
}

TEST_F(FormTest, TheProgressBarFollowsATransferAndIsFullAtItsEnd) {
    // The apply member is a plain function pointer, so each lambda in the table must capture
    // nothing.
    struct Step {
        const char* what;
        void (*apply)(CheckWindow&);
        int position, maximum;
    };
    // The steps share one window and run in order. Progress past the maximum is held at 4000, and
    // a 64-bit size of 0x1'0000'0400 leaves only its low 32 bits, so the bar becomes 1024 of 1024.
    const Step steps[] = {
        {"begin", [](CheckWindow& f) { f.TransferStarted(4000); }, 0, 4000},
        {"half", [](CheckWindow& f) { f.TransferProgressed(2000); }, 2000, 4000},
        {"beyond", [](CheckWindow& f) { f.TransferProgressed(9000); }, 4000, 4000},
        {"end", [](CheckWindow& f) { f.TransferEnded(); }, 4000, 4000},
        {"low 32 bits", [](CheckWindow& f) { f.TransferStarted(0x1'0000'0400); }, 1024, 1024},
        {"unknown size",
         [](CheckWindow& f) {
             // With a size of -1 the bar stays at 0 of 0 and ignores progress. Ending the transfer
             // then sets it to 1 of 1, so it shows as full.
             f.TransferStarted(-1);
             f.TransferProgressed(300);
         },
         0, 0},
        {"unknown size ends full", [](CheckWindow& f) { f.TransferEnded(); }, 1, 1},
    };
    for (const Step& step : steps) {
        step.apply(*form);
        EXPECT_EQ(Look().Progress(), step.position) << step.what;
        EXPECT_EQ(Look().ProgressMaximum(), step.maximum) << step.what;
    }
}

TEST_F(FormTest, TheHomePageLabelIsDrawnAsALinkWithTheHandPointer) {
    // A memory DC stands in for the paint DC: the handler sets its text colour on the DC it is
    // passed, and GetTextColor reads that colour back.
    const UniqueMemoryDc dc(::CreateCompatibleDC(nullptr));
    const auto textColourOf = [&](int id) {
        ::SendMessageW(form->Handle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc.get()),
                       reinterpret_cast<LPARAM>(Control(id)));
        return ::GetTextColor(dc.get());
    };
    // The home page label is painted pure blue, while the version label keeps the system's window
    // text colour.
    EXPECT_EQ(textColourOf(Label3), RGB(0, 0, 255));
    EXPECT_EQ(textColourOf(Label2), ::GetSysColor(COLOR_WINDOWTEXT));

    // WM_SETCURSOR names the link as the window under the mouse. The handler must return TRUE and
    // leave the hand cursor current.
    EXPECT_TRUE(::SendMessageW(form->Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(Control(Label3)),
                               MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
    EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_HAND));
}

TEST_F(FormTest, StatusLinesAreAppendedBelowTheText) {
    // Appended lines are joined by CRLF, and no break follows the last line.
    form->AppendStatusLine(L"一行目");
    form->AppendStatusLine(L"二行目");
    EXPECT_EQ(Look().StatusText(), L"一行目\r\n二行目");
}

TEST_F(FormTest, TheStageDisplayRejectsALineOutsideTheFour) {
    EXPECT_THROW(Look().StageDisplay().SetExclusive(4, StageStyle::Bold, StageMark::Current), std::out_of_range);
    Look().StageDisplay().SetExclusive(3, StageStyle::Bold, StageMark::Current);
    EXPECT_EQ(Look().StageDisplay().Lines()[3].mark, StageMark::Current);
}

// Posts one whole keystroke to the focused control (key down, the character, then key up with the
// previous-state and transition bits set) and pumps it. Tab therefore reaches the window through
// the same queue and dispatch the host uses.
void PressTab() {
    HWND focus = ::GetFocus();
    ::PostMessageW(focus, WM_KEYDOWN, VK_TAB, 1);
    ::PostMessageW(focus, WM_CHAR, L'\t', 1);
    ::PostMessageW(focus, WM_KEYUP, VK_TAB, 0xC0000001);
    PumpMessages();
}

// The host's loop knows nothing of the window; Tab still walks the keyboard order, inside the
// group and out of it, skipping what is hidden, and comes round again.
TEST_F(FormTest, TabWalksTheKeyboardOrderThroughTheHostsMessageLoop) {
    // The walk starts at the proxy edit and ends on it again, which shows that the order wraps
    // round.
    form->Show();
    PumpMessages();
    ::SetFocus(Control(LabeledEdit1));
    const int order[] = {LabeledEdit2, LabeledEdit3, LabeledEdit4, CheckBox1, ComboBox1, CheckBox2,
                         Button1,      Button2,      Memo1,        Button3,   Button4,   LabeledEdit1};
    for (int expected : order) {
        PressTab();
        EXPECT_EQ(::GetFocus(), Control(expected)) << "expected control " << expected;
    }
    // Focus passed through Memo1, yet the memo is still empty, so the posted Tab character was not
    // typed into it.
    EXPECT_EQ(WindowText(Control(Memo1)), L"") << "no Tab was typed into a control";

    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    // The Shift bit in this thread's keyboard state makes the next Tab read as Shift+Tab, one step
    // back from LabeledEdit1 to Button4. The bit is cleared afterwards so later tests do not see
    // Shift held.
    keys[VK_SHIFT] = 0x80;
    ::SetKeyboardState(keys);
    PressTab();
    keys[VK_SHIFT] = 0;
    ::SetKeyboardState(keys);
    EXPECT_EQ(::GetFocus(), Control(Button4)) << "Shift+Tab goes back";
}

TEST_F(FormTest, ReleaseDestroysTheWindowOnceTheQueuedMessagesAreHandled) {
    form->Show();
    HWND window = form->Handle();
    ::PostMessageW(Control(Button3), BM_CLICK, 0, 0);  // queued before the release
    form->Release();
    EXPECT_TRUE(::IsWindow(window));
    PumpMessages();
    EXPECT_FALSE(::IsWindow(window));
    // Once destroyed, the handle and every control read as null, and Show and ShowStageDisplay on
    // the released object must simply do nothing.
    EXPECT_EQ(form->Handle(), nullptr);
    EXPECT_EQ(Control(Button2), nullptr);
    form->Show();  // nothing left to show, and no fault
    CheckView().ShowStageDisplay(true);
}

TEST_F(FormTest, NothingOfTheWindowIsLeftOnceTheObjectIsGone) {
    form->Show();
    HWND window = form->Handle();
    // Destroying the object must also unregister all three window classes from the module.
    // GetClassInfoExW fails for a class that is no longer registered.
    form.reset();
    EXPECT_FALSE(::IsWindow(window));
    HINSTANCE module = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW info{sizeof info};
    for (const wchar_t* name : {L"TForm1", L"KelvaneGroupPanel", L"KelvaneInstallLabel"}) {
        EXPECT_FALSE(::GetClassInfoExW(module, name, &info)) << "class still registered";
    }
    // A key for a window that is gone goes nowhere near the plug-in.
    ::PostThreadMessageW(::GetCurrentThreadId(), WM_KEYDOWN, VK_TAB, 0);
    // The key is posted with no window, so the pump dispatches it without a destroyed window to
    // reach.
    PumpMessages();
}

// Into the test run's screenshot folder in the build tree, for a person to look at.
void SaveScreenshot(TForm1& form, const wchar_t* name) {
    ::RedrawWindow(form.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // The redraw is pumped first so the picture is taken after all painting is done.
    PumpMessages();
    // CreateDirectoryW's result is ignored, so a folder that already exists does not matter.
    const std::wstring folder = KELVANE_SCREENSHOT_DIR;
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring path = folder + L"/" + name;
    ASSERT_TRUE(SaveWindowPicture(form.Handle(), path));
    EXPECT_GT(std::filesystem::file_size(path), 0u);
}

// Whatever the font makes of the version text, the link beside it keeps its distance.
TEST_F(FormTest, TheVersionLabelNeverRunsIntoTheHomePageLink) {
    // Both a short and a much longer caption must leave at least 10 pixels between the version
    // label's right edge and the link, with both tops level, however SetVersionCaption lays them
    // out.
    const std::wstring own = std::wstring(L"Ver.") + settings::kPluginVersionText;
    for (const std::wstring& caption : {own, own + L" (a much longer version text)"}) {
        form->SetVersionCaption(caption);
        RECT version{}, link{};
        ::GetWindowRect(Control(Label2), &version);
        ::GetWindowRect(Control(Label3), &link);
        EXPECT_GE(link.left - version.right, 10) << ToUtf8(caption);
        EXPECT_EQ(link.top, version.top);
    }
}

TEST_F(FormTest, BothModesAreSavedAsScreenshots) {
    // The settings are read from the test's fresh, empty folder before the view is staged.
    form->IniRead();
    Click(CheckBox1);  // periodic checking off: the interval is greyed
    form->SetVersionCaption(std::wstring(L"Ver.") + settings::kPluginVersionText);
    CheckView().SetStatusText(L"最新VerのBecky!(2.70.00)であろうと思われます。");
    form->Show();
    SaveScreenshot(*form, L"window-settings-mode.png");

    // The progress mode is staged by hand: settings hidden, stage 0 finished, stage 1 current in
    // bold, the bar at 60 of 100, and the check button disabled.
    CheckView().ShowSettings(false);
    InstallLabel& stages = Look().StageDisplay();
    stages.SetExclusive(0, StageStyle::Plain, StageMark::Finished);
    stages.SetStyle(1, StageStyle::Bold, StageMark::Current);
    CheckView().TransferStarted(100);
    CheckView().TransferProgressed(60);
    CheckView().SetCheckEnabled(false);
    CheckView().SetStatusText(L"http://127.0.0.1/b2.exeをダウンロード中です。");
    // The stage display shown and the settings group hidden confirm the mode switch before the
    // picture is taken.
    EXPECT_TRUE(::IsWindowVisible(Control(JvInstallLabel1)));
    EXPECT_FALSE(::IsWindowVisible(Control(GroupBox1)));
    SaveScreenshot(*form, L"window-progress-mode.png");
}

}  // namespace
}  // namespace kelvane::testing
