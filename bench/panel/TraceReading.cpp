// What the panel does with each line of a trace it catches up with, beside
// plain readers of the same file in the same run: newlines alone (as wc -l
// counts them), and each line's call found with memchr. All read the file as
// the panel does, a 1 MiB slice at a time, so memory stays bounded; the last,
// the panel's core with no window, is the panel's own follower.

#include "panel/DeviceModel.h"
#include "panel/TraceFollower.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t SliceBytes = std::size_t{1024} * 1024;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Hands each complete line of the file, without its newline, to onLine; a
// line torn across two slices is joined first. Returns the bytes read.
template <typename OnLine> std::size_t forEachLine(const char* path, OnLine onLine) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file) {
        std::perror(path);
        std::exit(1);
    }
    std::vector<char> slice(SliceBytes);
    std::string torn;
    std::size_t total = 0;
    for (std::size_t got; (got = std::fread(slice.data(), 1, slice.size(), file.get())) > 0;) {
        total += got;
        const std::string_view chunk(slice.data(), got);
        std::size_t from = 0;
        for (std::size_t newline; (newline = chunk.find('\n', from)) != std::string_view::npos;
             from = newline + 1) {
            const std::string_view line = chunk.substr(from, newline - from);
            if (torn.empty()) {
                onLine(line);
            } else {
                torn += line;
                onLine(std::string_view(torn));
                torn.clear();
            }
        }
        torn += chunk.substr(from);
    }
    return total;
}

// The call's name found with memchr, with nothing checked: a floor for
// reading a line.
std::size_t findCall(std::string_view line) {
    static constexpr std::string_view CallKey = R"("call":")";
    const std::size_t at = line.find(CallKey);
    if (at == std::string_view::npos) {
        return 0;
    }
    const char* name = line.data() + at + CallKey.size();
    const char* end = line.data() + line.size();
    return std::memchr(name, '"', static_cast<std::size_t>(end - name)) != nullptr ? 1 : 0;
}

// The panel's core as the window uses it: the lines read ahead, on threads of
// their own, and fed to the model here.
class ModelFeeder : public panel::TraceFollower::Reader {
public:
    void onRestart() override { model_.reset(); }
    void onFollowingChanged(bool) override {}
    void onLines(std::span<const std::string_view> lines,
                 std::span<const trace::TraceLine> read) override {
        model_.feed(lines, read);
        lines_ += lines.size();
    }

    std::size_t linesUnderstood() const {
        return lines_ - static_cast<std::size_t>(model_.badLines());
    }

private:
    panel::DeviceModel model_;
    std::size_t lines_ = 0;
};

// VmHWM, which starts again at exec, unlike getrusage's figure.
long peakRssKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return 0;
}

// read() gives the bytes read and the lines it understood.
template <typename Read> void measure(const char* name, Read read) {
    const auto began = std::chrono::steady_clock::now();
    const auto [bytes, lines] = read();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
    const double mb = static_cast<double>(bytes) / 1e6;
    std::printf("| %s | %.0f MB | %zu | %.2f | %.0f | %.1f |\n", name, mb, lines, took.count(),
                mb / took.count(), static_cast<double>(peakRssKiB()) / 1024);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s TRACE [RUNS]\n", argv[0]);
        return 2;
    }
    const char* path = argv[1];
    const int runs = argc == 3 ? std::atoi(argv[2]) : 3;
    std::printf("| reader | trace | lines read | s | MB/s | peak RSS MiB |\n"
                "|---|---|---|---|---|---|\n");
    for (int run = 0; run < runs; ++run) {
        measure("newlines (wc -l)", [path] {
            std::size_t lines = 0;
            const std::size_t bytes = forEachLine(path, [&lines](std::string_view) { ++lines; });
            return std::pair(bytes, lines);
        });
        measure("call found with memchr", [path] {
            std::size_t calls = 0;
            const std::size_t bytes =
                forEachLine(path, [&calls](std::string_view line) { calls += findCall(line); });
            return std::pair(bytes, calls);
        });
        measure("reader + DeviceModel", [path] {
            panel::DeviceModel model;
            std::size_t lines = 0;
            const std::size_t bytes = forEachLine(path, [&](std::string_view line) {
                model.feed(line);
                ++lines;
            });
            return std::pair(bytes, lines - static_cast<std::size_t>(model.badLines()));
        });
        measure("TraceFollower + DeviceModel", [path] {
            ModelFeeder feeder;
            panel::TraceFollower follower(path, feeder);
            while (follower.look()) {
            }
            return std::pair(static_cast<std::size_t>(follower.bytesRead()),
                             feeder.linesUnderstood());
        });
    }
}
