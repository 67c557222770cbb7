#pragma once

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

// A folder of the test's own in the system's temporary folder, removed with
// all in it at the end. Empty if it could not be made.
class TempFolder {
public:
#ifdef _WIN32
    // As UTF-8, the core's paths on Windows.
    TempFolder() {
        std::error_code error;
        const std::filesystem::path name = std::filesystem::temp_directory_path(error) /
                                           ("panel-test-" + std::to_string(std::random_device()()));
        if (std::filesystem::create_directory(name, error)) {
            const std::u8string text = name.u8string();
            path_.assign(text.begin(), text.end());
        }
    }
#else
    TempFolder() {
        std::string name = std::filesystem::temp_directory_path() / "panel-test-XXXXXX";
        if (::mkdtemp(name.data()) != nullptr) {
            path_ = name;
        }
    }
#endif
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(
            std::filesystem::path(std::u8string(path_.begin(), path_.end())), ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const {
        return path_;
    }

private:
    std::string path_;
};
