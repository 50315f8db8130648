/*
 * Tells which of the updater's two processes is running, builds the elevated part's parameters and
 * carries its ending back as an exit value. The elevated part exits with ExitValueOf's result, and
 * the unelevated part passes that value to RestartsHost.
 */
#include "updater/updater_parts.h"

namespace kelvane {
namespace {

// Far from the small numbers that programs and runtimes end with on their own.
constexpr uint32_t kHostVerifiedExitValue = 0x4B560001;
constexpr uint32_t kStoppedExitValue = 1;

}  // namespace

UpdaterPart PartOf(const std::vector<std::wstring>& commandLine) {
    // The size test comes first because a line of six items or fewer has no index 6.
    const bool marked =
        commandLine.size() > kElevatedPartMarkPosition && commandLine[kElevatedPartMarkPosition] == kElevatedPartMark;
    return marked ? UpdaterPart::Elevated : UpdaterPart::Unelevated;
}

std::wstring ElevatedPartParameters(const UpdaterArguments& arguments) {
    // The silent flag is passed on only as present or absent, not as its text.
    return UpdaterParameterText(arguments.installerPath, arguments.expectedHostDigest, !arguments.silentFlag.empty(),
                                arguments.installerDigest) +
           L" " + kElevatedPartMark;
}

uint32_t ExitValueOf(ElevatedEnding ending) {
    switch (ending) {
    case ElevatedEnding::HostVerified: return kHostVerifiedExitValue;
    case ElevatedEnding::Stopped: return kStoppedExitValue;
    case ElevatedEnding::NothingToDo: break;
    }
    // NothingToDo ends with 0, which RestartsHost treats like any failure.
    return 0;
}

bool RestartsHost(uint32_t elevatedExitValue) { return elevatedExitValue == kHostVerifiedExitValue; }

}  // namespace kelvane
