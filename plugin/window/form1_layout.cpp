/*
 * Creates the window's child controls from constant tables and keeps the table that maps control
 * ids to handles. CreateForm1Controls builds the group panel first: its edits, check boxes and
 * interval list, then a label for each edit placed from the edit's actual position, and the frame
 * last. It then adds the form-level buttons, memo, progress bar and version label, then the stage
 * display and the link label. Creation order fixes both keyboard order and stacking.
 * FitLabelToText and KeepGapAfter resize and shift labels after their text changes.
 */
#include "plugin/window/form1_layout.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "build_settings.h"
#include "common/win32_error.h"
#include "plugin/gui/window_fonts.h"
#include "plugin/settings/settings_file.h"

namespace kelvane {
namespace {

using namespace form1;

// A position and size in pixels, in the client coordinates of the control's parent.
struct Bounds {
    int left, top, width, height;
};

struct ControlLayout {
    int id;
    const wchar_t* className;
    const wchar_t* caption;
    DWORD style;
    DWORD extendedStyle;
    Bounds bounds;
};

constexpr DWORD kChild = WS_CHILD | WS_CLIPSIBLINGS;
constexpr DWORD kVisible = kChild | WS_VISIBLE;
constexpr DWORD kTabStop = WS_TABSTOP | WS_GROUP;  // a group each: arrows never leave a control
constexpr DWORD kEdit = kVisible | kTabStop | ES_AUTOHSCROLL;
// Without WS_VISIBLE: CheckBox1 and CheckBox2 add it in the table, while CheckBox3 is created
// hidden.
constexpr DWORD kCheckBox = kChild | kTabStop | BS_AUTOCHECKBOX;
constexpr DWORD kButton = kVisible | kTabStop | BS_PUSHBUTTON;
constexpr DWORD kLabel = kVisible | SS_LEFT | SS_NOPREFIX;

// Inside the group, positions relative to it; keyboard order is creation order.
constexpr ControlLayout kGroupControls[] = {
    {LabeledEdit1, WC_EDITW, L"", kEdit, WS_EX_CLIENTEDGE, {40, 16, 185, 20}},
    {LabeledEdit2, WC_EDITW, L"", kEdit, WS_EX_CLIENTEDGE, {40, 40, 185, 20}},
    {LabeledEdit3, WC_EDITW, L"", kEdit, WS_EX_CLIENTEDGE, {40, 64, 185, 20}},
    {LabeledEdit4, WC_EDITW, L"", kEdit | ES_PASSWORD, WS_EX_CLIENTEDGE, {40, 88, 185, 20}},
    {CheckBox1, WC_BUTTONW, L"定期的(ランダム)にチェックする。", kCheckBox | WS_VISIBLE, 0, {8, 112, 193, 17}},
    {ComboBox1, WC_COMBOBOXW, L"", kVisible | kTabStop | CBS_DROPDOWNLIST | WS_VSCROLL, 0, {32, 136, 41, 22}},
    {Label1, WC_STATICW, L"日おきにチェックする。", kLabel, 0, {80, 140, 113, 12}},
    {CheckBox2, WC_BUTTONW, L"Beckyの過去Verを残さない", kCheckBox | WS_VISIBLE, 0, {8, 168, 169, 17}},
    {CheckBox3, WC_BUTTONW, L"サイレントインストールを行う", kCheckBox, 0, {8, 191, 169, 17}},
};

// A label created for an edit. Its position comes from the edit's actual rectangle, and its limit
// is applied to that edit.
struct EditLabel {
    int id;
    int editId;
    const wchar_t* caption;
    int textLimit;  // what the settings file keeps whole
};

constexpr EditLabel kEditLabels[] = {
    {LabeledEdit1Label, LabeledEdit1, L"Proxy", kLongestProxyHost},
    {LabeledEdit2Label, LabeledEdit2, L"Port", kLongestProxyPort},
    {LabeledEdit3Label, LabeledEdit3, L"User", kLongestProxyUser},
    {LabeledEdit4Label, LabeledEdit4, L"Pass", kLongestProxyPassword},
};
// Pixels between the right edge of a label's text and its edit.
constexpr int kEditLabelSpacing = 3;

// On the window, after the group: keyboard order first, then the controls that take no focus.
// The group is created first so that it lies over the stage display and the progress bar.
constexpr ControlLayout kFormControls[] = {
    {Button1, WC_BUTTONW, L"設定保存", kButton, 0, {88, 320, 73, 25}},
    {Button2, WC_BUTTONW, L"チェック", kButton, 0, {8, 320, 73, 25}},
    {Memo1,
     WC_EDITW,
     L"",
     kVisible | kTabStop | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
     WS_EX_CLIENTEDGE,
     {16, 207, 241, 57}},
    {Button3, WC_BUTTONW, L"閉じる", kButton, 0, {192, 320, 73, 25}},
    {Button4, WC_BUTTONW, L"過去Ver保存フォルダを開く", kButton, 0, {64, 288, 153, 25}},
    {ProgressBar1, PROGRESS_CLASSW, L"", kVisible, 0, {16, 120, 241, 17}},
    {Label2, WC_STATICW, L"", kLabel, 0, {16, 272, 46, 12}},
};

// The group's place on the form. The frame inside it is created at 0,0 with the same size, in the
// group's own coordinates.
constexpr Bounds kGroupBounds{8, 8, 257, 193};
constexpr Bounds kStageDisplayBounds{16, 16, 241, 100};
// A width of 0 is replaced by the text width in CreateLabel3.
constexpr Bounds kLabel3Place{72, 272, 0, 12};  // as wide as its text
constexpr const wchar_t* kIntervalEntries[] = {L"7", L"6", L"5", L"4", L"3", L"2", L"1"};
constexpr int kComboBoxHeight = 22;
constexpr int kOpenListHeight = 200;  // room for the seven entries when the list drops down

HWND CreateControl(HINSTANCE module, HWND parent, int id, const wchar_t* className, const wchar_t* caption, DWORD style,
                   DWORD extendedStyle, const Bounds& bounds, HFONT font) {
    HWND control = ::CreateWindowExW(extendedStyle, className, caption, style, bounds.left, bounds.top, bounds.width,
                                     bounds.height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), module, nullptr);
    // Failing creation throws, which the form's constructor turns into destroying the form. A
    // child's menu argument carries its id, which is how WM_COMMAND and Control find it.
    if (!control) throw Win32Error(L"CreateWindowExW");
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

HWND CreateControl(HINSTANCE module, HWND parent, const ControlLayout& control, HFONT font) {
    return CreateControl(module, parent, control.id, control.className, control.caption, control.style, control.extendedStyle,
                         control.bounds, font);
}

// The label of a labelled edit sits on the edit's left, centred on its height.
void CreateEditLabel(HINSTANCE module, HWND group, HFONT font, const EditLabel& label, Form1ControlHandles& handles) {
    RECT edit{};
    ::GetWindowRect(handles[label.editId], &edit);
    ::MapWindowPoints(HWND_DESKTOP, group, reinterpret_cast<POINT*>(&edit), 2);
    // GetWindowRect gives screen coordinates, so they are mapped into the group first. Example:
    // the edit at 40,16 with height 20 and a 30 by 12 text put the label at left 40 - 3 - 30 = 7
    // and top 16 + (20 - 12) / 2 = 20. The edit must already exist.
    const SIZE text = TextExtent(group, font, label.caption);
    const Bounds bounds{edit.left - kEditLabelSpacing - text.cx, edit.top + (edit.bottom - edit.top - text.cy) / 2, text.cx,
                        text.cy};
    handles.Set(label.id, CreateControl(module, group, label.id, WC_STATICW, label.caption, kLabel, 0, bounds, font));
    ::SendMessageW(handles[label.editId], EM_LIMITTEXT, static_cast<WPARAM>(label.textLimit), 0);
}

// A drop-down list is created with room for its list; its closed height comes from the height of
// the selection field, which is set until the closed box is as high as laid out.
void FillIntervalList(HWND comboBox) {
    for (const wchar_t* entry : kIntervalEntries) {
        ::SendMessageW(comboBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    }
    ::SendMessageW(comboBox, CB_SETCURSEL, 0, 0);
    RECT closed{};
    ::GetWindowRect(comboBox, &closed);
    // An index of -1 asks for the selection field's height, not the entries'.
    const LRESULT fieldHeight = ::SendMessageW(comboBox, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
    if (fieldHeight > 0) {
        // Example: with a field of 16 and a closed box of 20 pixels, wanted = 16 + 22 - 20 = 18.
        // The field grows by 2 and the box reaches 22.
        const LRESULT wanted = fieldHeight + kComboBoxHeight - (closed.bottom - closed.top);
        if (wanted > 0) ::SendMessageW(comboBox, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), wanted);
    }
}

// Example: {8, 8, 257, 193} becomes left 8, top 8, right 265, bottom 201.
RECT RectOf(const Bounds& bounds) { return {bounds.left, bounds.top, bounds.left + bounds.width, bounds.top + bounds.height}; }

void CreateGroup(HINSTANCE module, HWND form, HFONT font, GroupPanel& panel, Form1ControlHandles& handles) {
    panel.Create(module, form, GroupBox1, RectOf(kGroupBounds), font);
    const HWND group = panel.Handle();
    handles.Set(GroupBox1, group);
    for (const ControlLayout& control : kGroupControls) {
        ControlLayout placed = control;
        if (control.id == ComboBox1) placed.bounds.height = kOpenListHeight;  // closed height: FillIntervalList
        handles.Set(control.id, CreateControl(module, group, placed, font));
    }
    FillIntervalList(handles[ComboBox1]);
    // The labels take no focus, so creating them after the edits leaves keyboard order as the
    // table gives it.
    for (const EditLabel& label : kEditLabels) CreateEditLabel(module, group, font, label, handles);
    // The frame with the caption, last so that it lies under the controls inside it.
    CreateControl(module, group, 0, WC_BUTTONW, L"設定", kVisible | BS_GROUPBOX, 0,
                  {0, 0, kGroupBounds.width, kGroupBounds.height}, font);
}

void CreateLabel3(HINSTANCE module, HWND form, HFONT font, Form1ControlHandles& handles) {
    HWND label =
        CreateControl(module, form, Label3, WC_STATICW, settings::kHomePageUrl, kLabel | SS_NOTIFY, 0, kLabel3Place, font);
    // A minimum of 0 makes the link exactly as wide as its text.
    FitLabelToText(label, font, 0);
    handles.Set(Label3, label);
}

}  // namespace

HWND Form1ControlHandles::operator[](int id) const noexcept {
    if (id < GroupBox1 || id > Button3) return nullptr;
    // Example: GroupBox1 (1001) maps to index 0 and Button3 to kControlCount - 1. Any other id,
    // such as the frame's 0, gives null.
    return handles_[static_cast<std::size_t>(id - GroupBox1)];
}

void Form1ControlHandles::Set(int id, HWND control) noexcept {
    // An out-of-range id is silently ignored, so the frame's handle is never kept.
    if (id >= GroupBox1 && id <= Button3) handles_[static_cast<std::size_t>(id - GroupBox1)] = control;
}

void CreateForm1Controls(HINSTANCE module, HWND form, HFONT font, GroupPanel& group, InstallLabel& stageDisplay,
                         Form1ControlHandles& handles) {
    // The group is created first so that its controls come first in keyboard order.
    CreateGroup(module, form, font, group, handles);
    for (const ControlLayout& control : kFormControls) {
        handles.Set(control.id, CreateControl(module, form, control, font));
    }
    stageDisplay.Create(module, form, JvInstallLabel1, RectOf(kStageDisplayBounds));
    handles.Set(JvInstallLabel1, stageDisplay.Handle());
    CreateLabel3(module, form, font, handles);
}

void FitLabelToText(HWND label, HFONT font, int minimumWidth) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(label)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(label, text.data(), static_cast<int>(text.size()))));
    RECT bounds{};
    ::GetWindowRect(label, &bounds);
    // The height stays as laid out. Example with the 46-pixel minimum: a text 30 pixels wide gives
    // 46, and one 60 pixels wide gives 60.
    const int width = std::max(minimumWidth, static_cast<int>(TextExtent(label, font, text).cx));
    ::SetWindowPos(label, nullptr, 0, 0, width, bounds.bottom - bounds.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void KeepGapAfter(HWND left, HWND right, int gap) {
    RECT leftBounds{}, rightBounds{};
    ::GetWindowRect(left, &leftBounds);
    ::GetWindowRect(right, &rightBounds);
    // Both rectangles are mapped into the right control's parent, so they can be compared even if
    // the left control has another parent.
    const HWND parent = ::GetParent(right);
    ::MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&leftBounds), 2);
    ::MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rightBounds), 2);
    // The right control only ever moves right. Example: Label2 at 16 and 46 wide ends at 62, and
    // Label3 at 72 meets 62 + 10, so it stays. If Label2 grows to 60 wide, it ends at 76 and
    // Label3 moves to 86.
    if (rightBounds.left >= leftBounds.right + gap) return;
    ::SetWindowPos(right, nullptr, leftBounds.right + gap, rightBounds.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace kelvane
