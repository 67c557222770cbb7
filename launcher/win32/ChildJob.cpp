#include "launcher/win32/ChildJob.h"

#include "launcher/win32/LaunchError.h"

ChildJob::ChildJob() : job_(CreateJobObjectW(nullptr, nullptr)) {
    if (!job_) {
        throw LaunchError::fromLastError(L"CreateJobObjectW");
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job_.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits)) {
        throw LaunchError::fromLastError(L"SetInformationJobObject");
    }
}

Child ChildJob::start(const std::wstring& program, const std::wstring& commandLine, WORD show) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = show;
    PROCESS_INFORMATION started{};
    std::wstring line = commandLine; // CreateProcessW may write into it.
    // Suspended until it is in the job, so that nothing it starts escapes it.
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                        nullptr, nullptr, &startup, &started)) {
        throw LaunchError::fromLastError(L"Cannot start " + program);
    }
    Child child{win32::Handle(started.hProcess), started.dwProcessId};
    const win32::Handle thread(started.hThread);
    // Windows 7 puts no job inside another: a launcher that runs in a job
    // already runs its children without one of its own rather than not at
    // all.
    AssignProcessToJobObject(job_.get(), child.process.get());
    ResumeThread(thread.get());
    return child;
}

void ChildJob::end(const Child& child) {
    TerminateProcess(child.process.get(), 0);
    WaitForSingleObject(child.process.get(), INFINITE);
}
