// The settings between Kelvane.ini and the window: IniRead at start, Save with its confirmation.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/base64.h"
#include "common/errors.h"
#include "common/latin1.h"
#include "common/utf8_text.h"
#include "plugin/dialogs/message_dialogs.h"
#include "plugin/window/form1_controls.h"
#include "tests/plugin/dialogs/dialog_answerer.h"
#include "tests/plugin/window/form_fixture.h"

namespace kelvane::testing {
namespace {

using namespace form1;

// Helpers that read and write Kelvane.ini directly, through the profile API, beside the form's own
// reading and saving.
class SettingsTest : public FormTest {
protected:
    std::wstring IniPath() const { return form->SettingsFolder() + L"\\Kelvane.ini"; }

    void WriteKey(const wchar_t* key, const wchar_t* value, const wchar_t* section = L"Set") {
        ASSERT_TRUE(::WritePrivateProfileStringW(section, key, value, IniPath().c_str()));
    }

    std::wstring ReadKey(const wchar_t* key, const wchar_t* section = L"Set") {
        wchar_t value[2048] = {};
        ::GetPrivateProfileStringW(section, key, L"<missing>", value, 2048, IniPath().c_str());
        return value;
    }

    std::string FileBytes() {
        // Raw bytes, so a bare "Pass=" line can be seen in the file.
        std::ifstream file(appFolder / L"Kelvane.ini", std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }

    // Sets the control's text directly, not keystroke by keystroke.
    void Type(int id, const wchar_t* text) { ::SetWindowTextW(Control(id), text); }
    // Clicks only when the box differs from the wanted state, so a toggling click ends there.
    void Tick(int id, bool ticked) {
        if ((::SendMessageW(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED) != ticked) Click(id);
    }
};

// With no file, all four edits stay empty. Periodic check, removal of past installers and silent
// install are on, ComboBox1 shows "7" and is enabled, and no note appears.
TEST_F(SettingsTest, WithoutAFileTheDefaultsApply) {
    form->IniRead();
    for (int id : {LabeledEdit1, LabeledEdit2, LabeledEdit3, LabeledEdit4}) EXPECT_EQ(WindowText(Control(id)), L"");
    EXPECT_TRUE(form->PeriodicCheckOn());
    EXPECT_EQ(form->ComboBox1Text(), L"7");
    EXPECT_TRUE(form->RemovesPastInstallers());
    EXPECT_TRUE(form->SilentInstallChosen());
    EXPECT_TRUE(::IsWindowEnabled(Control(ComboBox1)));
    EXPECT_EQ(Look().StatusText(), L"");
}

// A bad boolean text reads as the key's default (ticked for EveryCheck) and leaves the note shown.
// ComboBox1 is enabled exactly when the box is ticked.
TEST_F(SettingsTest, BooleanTextsReadAsTicksAndBadOnesAsTheDefaultWithANote) {
    struct Case {
        const wchar_t* text;
        bool ticked;
        const wchar_t* note;
    };
    const Case cases[] = {
        {L"-1", true, L""},
        {L"1", true, L""},
        {L"2.5", true, L""},
        {L"True", true, L""},
        {L"TRUE", true, L""},
        {L"0", false, L""},
        {L"False", false, L""},
        {L"false", false, L""},
        {L"yes", true, L"'yes' は正しい論理型ではありません"},
        {L"", true, L"'' は正しい論理型ではありません"},
    };
    for (const Case& c : cases) {
        WriteKey(L"EveryCheck", c.text);
        WriteKey(L"OldExeErase", L"0");  // a key after the bad one is still read
        // The status is cleared so that each note comes from this read alone.
        CheckView().SetStatusText(L"");
        form->IniRead();
        EXPECT_EQ(form->PeriodicCheckOn(), c.ticked) << c.text;
        EXPECT_EQ(::IsWindowEnabled(Control(ComboBox1)) != FALSE, c.ticked) << c.text;
        EXPECT_EQ(Look().StatusText(), c.note) << c.text;
        EXPECT_FALSE(form->RemovesPastInstallers()) << c.text;
    }
}

// DayCheck stores the list index, not the shown entry. Index 3 shows "4" and index 6 shows "1". An
// out-of-range value selects nothing and is saved as -1. "abc" falls back to index 0, which shows
// "7", and is saved as "0".
TEST_F(SettingsTest, DayCheckChoosesAnEntryByItsIndexAndNoneOutOfRange) {
    struct Case {
        const wchar_t* text;
        const wchar_t* chosen;
        const wchar_t* saved;
        const wchar_t* note;
    };
    const Case cases[] = {
        {L"3", L"4", L"3", L""},
        {L"6", L"1", L"6", L""},
        {L"9", L"", L"-1", L""},
        {L"-1", L"", L"-1", L""},
        {L"abc", L"7", L"0", L"'abc' は整数ではありません"},
    };
    for (const Case& c : cases) {
        WriteKey(L"DayCheck", c.text);
        CheckView().SetStatusText(L"");
        form->IniRead();
        EXPECT_EQ(form->ComboBox1Text(), c.chosen) << c.text;
        EXPECT_EQ(Look().StatusText(), c.note) << c.text;
        EXPECT_TRUE(form->SilentInstallChosen()) << "the keys after it are read: " << c.text;
        Look().SaveSettings();
        EXPECT_EQ(ReadKey(L"DayCheck"), c.saved) << c.text;
    }
}

TEST_F(SettingsTest, SaveWritesTheControlsAndARestartReadsThemBack) {
    // These two keys have no control and must survive Save unchanged.
    WriteKey(L"CheckTime", L"1234567");
    WriteKey(L"Confirm", L"2650300", L"BeckyVer");
    form->IniRead();
    Type(LabeledEdit1, L"proxy.example");
    Type(LabeledEdit2, L"8080");
    Type(LabeledEdit3, L"ユーザー");
    // "€" is above 255, so the password comes back as "pässwörd?".
    Type(LabeledEdit4, L"pässwörd€");
    Tick(CheckBox1, false);
    Tick(CheckBox2, false);
    ::SendMessageW(Control(ComboBox1), CB_SETCURSEL, 6, 0);
    Look().SaveSettings();

    EXPECT_EQ(ReadKey(L"EveryCheck"), L"0");
    EXPECT_EQ(ReadKey(L"OldExeErase"), L"0");
    EXPECT_EQ(ReadKey(L"Silent"), L"-1");
    EXPECT_EQ(ReadKey(L"DayCheck"), L"6");
    EXPECT_EQ(ReadKey(L"User"), L"ユーザー");
    const std::wstring pass = ReadKey(L"Pass");
    EXPECT_FALSE(pass.empty());
    // The stored Pass differs from plain base64 of the Latin-1 form.
    EXPECT_NE(pass, WidenLatin1(EncodeBase64(NarrowLatin1(L"pässwörd?")))) << "the password is protected";
    EXPECT_EQ(ReadKey(L"CheckTime"), L"1234567");
    EXPECT_EQ(ReadKey(L"Confirm", L"BeckyVer"), L"2650300");

    Restart();
    form->IniRead();
    EXPECT_EQ(form->ProxyHost(), L"proxy.example");
    EXPECT_EQ(form->ProxyPort(), L"8080");
    EXPECT_EQ(form->ProxyUser(), L"ユーザー");
    EXPECT_EQ(form->ProxyPassword(), L"pässwörd?") << "a character above 255 becomes ?";
    EXPECT_FALSE(form->PeriodicCheckOn());
    EXPECT_FALSE(::IsWindowEnabled(Control(ComboBox1)));
    EXPECT_FALSE(form->RemovesPastInstallers());
    EXPECT_TRUE(form->SilentInstallChosen());
    EXPECT_EQ(::GetWindowLongPtrW(Control(CheckBox3), GWL_STYLE) & WS_VISIBLE, 0) << "silent install is never shown";
    EXPECT_EQ(form->ComboBox1Text(), L"1");
}

// Saving with an empty password writes a bare "Pass=" line.
TEST_F(SettingsTest, AnEmptyPasswordIsAnEmptyValueAndAPlainBase64OneIsRead) {
    Look().SaveSettings();
    EXPECT_NE(FileBytes().find("Pass=\r\n"), std::string::npos);

    WriteKey(L"Pass", L"c2VjcmV0");  // "secret", as older settings hold it
    form->IniRead();
    EXPECT_EQ(form->ProxyPassword(), L"secret");
    Look().SaveSettings();
    // A password read from plain base64 is saved again in the protected form.
    EXPECT_NE(ReadKey(L"Pass"), L"c2VjcmV0") << "saved in the protected form";
    Restart();
    form->IniRead();
    EXPECT_EQ(form->ProxyPassword(), L"secret");
}

TEST_F(SettingsTest, TheBoxesTakeWhatTheFileKeepsWholeAndTheLongestSurviveARestart) {
    // Pasted in by the screenful: each box keeps as much as it takes.
    const auto paste = [&](int id, const std::wstring& text) {
        ::SendMessageW(Control(id), EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    };
    // The limits are 255 characters for the host and the user, 5 for the port and 1024 for the
    // password. Each limit holds through Save and restart.
    paste(LabeledEdit1, std::wstring(300, L'h'));
    paste(LabeledEdit2, L"808080");
    paste(LabeledEdit3, std::wstring(300, L'ユ'));
    paste(LabeledEdit4, std::wstring(1100, L'p'));
    EXPECT_EQ(form->ProxyHost(), std::wstring(255, L'h'));
    EXPECT_EQ(form->ProxyPort(), L"80808");
    EXPECT_EQ(form->ProxyUser(), std::wstring(255, L'ユ'));
    EXPECT_EQ(form->ProxyPassword(), std::wstring(1024, L'p'));
    Look().SaveSettings();

    Restart();
    form->IniRead();
    EXPECT_EQ(form->ProxyHost(), std::wstring(255, L'h'));
    EXPECT_EQ(form->ProxyPort(), L"80808");
    EXPECT_EQ(form->ProxyUser(), std::wstring(255, L'ユ'));
    EXPECT_EQ(form->ProxyPassword(), std::wstring(1024, L'p'));
}

TEST_F(SettingsTest, AProtectedPasswordCutShortReadsAsEmptyWithALineAndIsNeverSavedAsThePassword) {
    Type(LabeledEdit4, L"secret");
    Look().SaveSettings();
    const std::wstring stored = ReadKey(L"Pass");
    // Keeping only the first half of the stored text leaves a value that no longer unprotects.
    WriteKey(L"Pass", stored.substr(0, stored.size() / 2).c_str());

    Restart();
    form->IniRead();
    EXPECT_EQ(form->ProxyPassword(), L"");
    wchar_t status[512] = {};
    ::GetWindowTextW(Control(Memo1), status, 512);
    EXPECT_NE(std::wstring(status).find(L"保存されたプロキシのパスワードを読み取れないため、空にしました。"), std::wstring::npos)
        << ToUtf8(status);
}

TEST_F(SettingsTest, SaveConfirmsWithThePlainDialog) {
    // Button1 saves and then confirms with the plain dialog. No IniRead ran first, and Silent is
    // saved as "0".
    DialogAnswerer answerer(std::wstring(kPlainDialogCaption), {false, L"OK"});
    Click(Button1);
    EXPECT_EQ(answerer.Seen().text, L"設定を保存しました。");
    EXPECT_EQ(ReadKey(L"Silent"), L"0");
}

// Tests run as root and Windows ignores the read-only flag of folders: these writes fail for real.
TEST_F(SettingsTest, AFileThatCannotBeWrittenStopsSaveWithItsMessageAndNoConfirmation) {
    struct Case {
        const char* what;
        void (*breakFolder)(const std::filesystem::path&);
    };
    const Case cases[] = {
        {"a folder named Kelvane.ini",
         [](const std::filesystem::path& folder) { std::filesystem::create_directory(folder / L"Kelvane.ini"); }},
        {"a vanished AppPath", [](const std::filesystem::path& folder) { std::filesystem::remove_all(folder); }},
    };
    for (const Case& c : cases) {
        // A fresh folder for each case, because the second case deletes it.
        std::filesystem::remove_all(appFolder);
        std::filesystem::create_directories(appFolder);
        c.breakFolder(appFolder);
        // The expected message is the ini path with the fixed suffix.
        const std::wstring expected = IniPath() + L" に書き込めません";
        try {
            Look().SaveSettings();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const DisplayableError& error) {
            EXPECT_EQ(error.message(), expected) << c.what;
        }
        // Through the button: the user sees the error, and no confirmation follows.
        DialogAnswerer error(std::wstring(kErrorDialogCaption), {false, L"OK"});
        Click(Button1);
        EXPECT_EQ(error.Seen().text, expected) << c.what;
        EXPECT_EQ(OwnVisibleDialog(std::wstring(kPlainDialogCaption)), nullptr) << c.what;
        EXPECT_EQ(form->ProxyHost(), L"") << "the controls keep their values";
    }
}

}  // namespace
}  // namespace kelvane::testing
