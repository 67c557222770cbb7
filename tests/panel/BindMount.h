#pragma once

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <linux/magic.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

// A folder of FUSE's, bindfs's mirror of the one beneath it (both in a folder
// given): what is written there through the folder beneath reaches the mount
// with no inotify event, as on a network file system. Unmounted at the end.
// Where FUSE cannot be mounted (no bindfs, no /dev/fuse, not allowed), why not.
class BindMount {
public:
    explicit BindMount(const std::string& in) : beneath_(in + "/beneath"), mount_(in + "/mount") {
        if (::mkdir(beneath_.c_str(), 0755) != 0 || ::mkdir(mount_.c_str(), 0755) != 0) {
            why_ = std::string("cannot make its folders: ") + std::strerror(errno);
            return;
        }
        const int status = run({"bindfs", beneath_.c_str(), mount_.c_str()});
        struct statfs st {};
        if (status != 0) {
            why_ = status < 0 ? "bindfs is not installed (Debian's bindfs and fuse3)"
                              : "bindfs could not mount a folder (is /dev/fuse there, and "
                                "may this user mount?)";
        } else if (::statfs(mount_.c_str(), &st) != 0 || st.f_type != FUSE_SUPER_MAGIC) {
            why_ = "bindfs said it mounted the folder, but it is not FUSE's";
        } else {
            mounted_ = true;
        }
    }
    ~BindMount() {
        if (mounted_) {
            // Lazily, should a file be open there still.
            if (run({"fusermount3", "-u", "-z", mount_.c_str()}) != 0) {
                run({"fusermount", "-u", "-z", mount_.c_str()});
            }
        }
    }
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& whyNot() const { return why_; }
    const std::string& beneath() const { return beneath_; }
    const std::string& mount() const { return mount_; }

private:
    // The program's exit status; -1 if it cannot be run.
    static int run(std::initializer_list<const char*> command) {
        std::vector<char*> argv;
        for (const char* arg : command) {
            argv.push_back(const_cast<char*>(arg));
        }
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            return -1;
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string beneath_;
    std::string mount_;
    std::string why_;
    bool mounted_ = false;
};
