// The data folder's clean-up: host installers that earlier updates left there, and partial
// downloads that hosts ended mid-download left behind.
#pragma once

#include <string>
#include <vector>

namespace kelvane {

// Collects the full paths of the files (not folders) in folder that match mask, in the order
// the system gives them. When folder is no directory, its parent (the text before the last
// separator) is tried instead. False, with list empty, when neither is a directory.
bool ListFiles(const std::wstring& folder, const std::wstring& mask, std::vector<std::wstring>& list);

// Once the folder holds two or more ".exe" files, deletes all of them but the updater, each with
// the page saved beside it ("bk270.exe.page.txt"), which stays while its installer does.
// Failures are ignored: a file that stays is tried again at the next start.
void RemovePastInstallers(const std::wstring& appPath);

// A host killed mid-download leaves its partial file behind, up to the size limit, and nothing
// else would ever remove it. Files of running processes stay; so does one that a download still
// holds open (it shares nothing, so it cannot be removed), whatever its name claims.
void RemoveLeftOverPartialDownloads(const std::wstring& folder);

}  // namespace kelvane
