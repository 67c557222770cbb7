#pragma once

#include <optional>
#include <string>

// The system's own UTF-16 paths, of any length the system gives.
namespace paths {

// The folder of the running program, without a final backslash.
std::wstring programFolder();
// The user's temporary folder, with its final backslash.
std::wstring temporaryFolder();
// name as a full path; a relative one is taken against the current folder.
std::wstring fullPath(const std::wstring& name);
bool fileExists(const std::wstring& path);

} // namespace paths
