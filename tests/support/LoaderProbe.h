#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// What the process loader holds, asked of the loader itself.
bool isLoaded(const char* fileName);
// How many mapped objects have this file name (Linux; 1 or 0 elsewhere).
int loadedCopies(const char* fileName);
// The full path of the loaded file, or empty.
std::string loadedPath(const char* fileName);
// An exported symbol of an already loaded library, or null.
void* loadedSymbol(const char* fileName, const char* name);
// The folder of the running program.
std::filesystem::path programFolder();
// A program built to lie beside the running one: its name, with ".exe" on
// Windows, in the same folder.
std::filesystem::path besideThisProgram(const std::string& name);
#if defined(_WIN32)
// The system's own words for an error code, without the closing full stop:
// read here on their own, not through win32/'s, so that the binding's message
// is held to what the system says rather than to the code that made it.
std::string systemMessage(unsigned long code);
// Loads a library by the standard search of LoadLibrary, current directory
// and PATH included; true when it loaded.
bool loadWithStandardSearch(const char* fileName);
#endif

} // namespace testsupport
