// Kelvanew runs as two processes of one program. The part the plug-in starts runs with the
// user's rights and has no console; it starts the elevated part (the same program, marked by one
// more argument) through the elevation prompt, waits for it and, only when that part reports a
// verified host, starts the host again with the user's rights. The elevated part closes the host,
// installs and verifies, on a console of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/updater_command_line.h"

namespace kelvane {

// Placed after the five arguments that the plug-in writes, so that they keep their positions.
inline constexpr wchar_t kElevatedPartMark[] = L"--elevated-part";
inline constexpr size_t kElevatedPartMarkPosition = 6;

enum class UpdaterPart { Unelevated, Elevated };

// From the split command line, program name first. A command line of an older plug-in, which
// started the updater elevated itself, carries no mark and runs the unelevated part.
UpdaterPart PartOf(const std::vector<std::wstring>& commandLine);

// The parameter text that starts the elevated part with the same five arguments. Raises
// std::invalid_argument for a value that would change the split, as UpdaterParameterText does.
std::wstring ElevatedPartParameters(const UpdaterArguments& arguments);

// How the elevated part ended, and the exit value that carries it to the unelevated part.
enum class ElevatedEnding {
    NothingToDo,   // no installer path
    Stopped,       // a refusal or a failure, told on its console and followed by the pause
    HostVerified,  // installed, and the host executable has the expected digest
};
uint32_t ExitValueOf(ElevatedEnding ending);

// What the unelevated part does once the elevated one has ended: only the one exit value of a
// verified host restarts it. Any other (0, a crash's exception code, a value that could not be
// read) leaves the host as the elevated part left it: running before the close, closed on
// purpose after it.
bool RestartsHost(uint32_t elevatedExitValue);

}  // namespace kelvane
