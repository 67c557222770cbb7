#pragma once

#include "win32/Handle.h"

#include <windows.h>

#include <string>

// A program started by the launcher.
struct Child {
    win32::Handle process;
    DWORD id = 0;
};

// The programs the launcher starts, in one job object that ends them all when
// its last handle closes: when the launcher ends, however it ends (killed
// too), none of them is left running.
class ChildJob {
public:
    ChildJob();

    // program, with the command line given (the program's quoted path
    // first), shown as show says (SW_...).
    Child start(const std::wstring& program, const std::wstring& commandLine, WORD show);
    // Ends the child at once, if it still runs.
    static void end(const Child& child);

private:
    win32::Handle job_;
};
