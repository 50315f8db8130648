// The part of the updater that the plug-in starts, with the user's rights and without a console.
#pragma once

#include <string>
#include <vector>

namespace kelvane {

// Repeats the cheap checks of the arguments, so that nobody is asked for rights for nothing,
// starts the elevated part, waits for it however long it takes (it may sit in its pause) and
// starts the host again when it reports a verified host. What the user must know is told on a
// console opened for it, followed by the pause.
void RunUnelevatedPart(const std::vector<std::wstring>& commandLine);

// Tells the user one failure on a console opened for it, followed by the pause. Must not throw.
void TellOnOpenedConsole(const std::wstring& message) noexcept;

}  // namespace kelvane
