// The window tests' way in to what only they look at: the controls by id, the status text and
// the progress bar as they stand, the stage display, and Save without its confirmation.
#pragma once

#include <windows.h>

#include <string>

#include "plugin/window/form1.h"

namespace kelvane {

class Form1TestAccess {
public:
    explicit Form1TestAccess(TForm1& form) : form_(form) {}

    HWND Control(int id) const noexcept { return form_.Control(id); }
    bool Visible() const noexcept { return form_.Visible(); }
    std::wstring StatusText() const { return form_.StatusText(); }
    int Progress() const { return form_.Progress(); }
    int ProgressMaximum() const { return form_.ProgressMaximum(); }
    InstallLabel& StageDisplay() const noexcept { return form_.StageDisplay(); }
    void SaveSettings() const { form_.SaveSettings(); }

private:
    TForm1& form_;
};

}  // namespace kelvane
