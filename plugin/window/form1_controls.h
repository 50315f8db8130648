// Control ids of the plug-in's window, so that code outside the window (the stand-in host that
// reports the window's state, the tests) can find each control by name.
#pragma once

#include <iterator>

namespace kelvane::form1 {

// Kept clear of IDOK and IDCANCEL: the keyboard navigation turns Enter and Esc into commands with
// those ids, and no button of this window is a default or cancel button.
enum ControlId : int {
    GroupBox1 = 1001,
    LabeledEdit1,
    LabeledEdit2,
    LabeledEdit3,
    LabeledEdit4,
    LabeledEdit1Label,
    LabeledEdit2Label,
    LabeledEdit3Label,
    LabeledEdit4Label,
    CheckBox1,
    ComboBox1,
    Label1,
    CheckBox2,
    CheckBox3,
    JvInstallLabel1,
    ProgressBar1,
    Memo1,
    Label2,
    Label3,
    Button4,
    Button2,
    Button1,
    Button3,
};

// The control's name as the window's code calls it ("Button2"), or null for an unknown id.
constexpr const wchar_t* ControlName(int id) {
    constexpr const wchar_t* kNames[] = {
        L"GroupBox1",    L"LabeledEdit1",      L"LabeledEdit2",      L"LabeledEdit3",      L"LabeledEdit4",
        L"LabeledEdit1Label", L"LabeledEdit2Label", L"LabeledEdit3Label", L"LabeledEdit4Label", L"CheckBox1",
        L"ComboBox1",    L"Label1",            L"CheckBox2",         L"CheckBox3",         L"JvInstallLabel1",
        L"ProgressBar1", L"Memo1",             L"Label2",            L"Label3",            L"Button4",
        L"Button2",      L"Button1",           L"Button3",
    };
    static_assert(std::size(kNames) == Button3 - GroupBox1 + 1, "a name for every control");
    return id >= GroupBox1 && id <= Button3 ? kNames[id - GroupBox1] : nullptr;
}

}  // namespace kelvane::form1
