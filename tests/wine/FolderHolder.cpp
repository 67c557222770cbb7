// Holds a folder open with no sharing until its standard input ends, so that
// no other program can open the folder for its change notification (as on a
// network share that gives none), while the files in it can still be made,
// written and read. Prints "held" once it holds it.

#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t* argv[]) {
    if (argc != 2) {
        std::fputs("usage: folder_holder FOLDER\n", stderr);
        return 2;
    }
    const HANDLE folder = CreateFileW(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "folder_holder: cannot open the folder: error %lu\n", GetLastError());
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    char ignored[64];
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), ignored, sizeof ignored, &got, nullptr) &&
           got > 0) {
    }
    CloseHandle(folder);
    return 0;
}
