// Control ids of the plug-in's window, the one list of its controls: code outside the window (the
// tests, the benchmark) finds each control by the name its enumerator gives it.
#pragma once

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

// The ids run from the first control to the last without a gap.
inline constexpr int kControlCount = Button3 - GroupBox1 + 1;

}  // namespace kelvane::form1
