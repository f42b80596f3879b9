// inusebench [--processes P] [--descriptors D] [--files F] [MEDIUM]: the medium-in-use check on
// a busy machine. Starts P processes (default 700) that each hold D descriptors (default 80), F
// of them (default 60) regular files of a temporary folder and the rest pipes, then times one look
// at every process's descriptors and mappings, and the whole check of MEDIUM (default: an image
// file of the temporary folder, which nobody holds). Ends with one line "processes P objects N
// look S1 check S2 cpu C1 C2": seconds of the clock, then the processor seconds this process
// spent on each (steadier than the clock on a busy machine). The processes are ended on the way
// out.
//
// inusebench --hold [--processes P] [--descriptors D] [--files F]: starts the processes, writes
// "holding P processes" and keeps them until it is sent SIGTERM or SIGINT (other benchmarks run
// beside them), then ends them.

#include "platform/devices/MediumUse.h"
#include "platform/devices/ProcessTable.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: inusebench [--processes P] [--descriptors D] [--files F] [MEDIUM]\n"
                 "       inusebench --hold [--processes P] [--descriptors D] [--files F]\n");
    return 2;
}

// Processor seconds of this process and its threads so far, user and system.
double processorSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    int processes = 700;
    int descriptors = 80;
    int files = 60;
    std::string medium;
    bool hold = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--hold")
            hold = true;
        else if (arg == "--processes" && i + 1 < argc)
            processes = std::atoi(argv[++i]);
        else if (arg == "--descriptors" && i + 1 < argc)
            descriptors = std::atoi(argv[++i]);
        else if (arg == "--files" && i + 1 < argc)
            files = std::atoi(argv[++i]);
        else if (!arg.empty() && arg[0] != '-' && medium.empty())
            medium = arg;
        else
            return usage();
    }
    if (processes <= 0 || files < 0 || files > descriptors)
        return usage();

    char folderTemplate[] = "/tmp/inusebench.XXXXXX";
    const char* folder = ::mkdtemp(folderTemplate);
    if (folder == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path dir(folder);
    constexpr int kFiles = 200;
    for (int f = 0; f < kFiles; ++f)
        ::close(::open((dir / ("f" + std::to_string(f))).c_str(), O_CREAT | O_WRONLY, 0600));
    if (medium.empty()) {
        medium = (dir / "card.img").string();
        ::close(::open(medium.c_str(), O_CREAT | O_WRONLY, 0600));
    }

    // While holding, the signals that end it are taken by sigwait (the children inherit the mask,
    // and end with this process in any case).
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    if (hold)
        ::sigprocmask(SIG_BLOCK, &ending, nullptr);
    const int pipes = (descriptors - files) / 2;
    std::vector<pid_t> children;
    int ready[2];
    if (::pipe(ready) != 0)
        return 1;
    for (int p = 0; p < processes; ++p) {
        const pid_t pid = ::fork();
        if (pid < 0) {
            std::perror("fork");
            break;
        }
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::close(ready[0]);
            for (int f = 0; f < files; ++f)
                ::open((dir / ("f" + std::to_string((p * 7 + f) % kFiles))).c_str(), O_RDONLY);
            for (int q = 0; q < pipes; ++q) {
                int ends[2];
                if (::pipe(ends) != 0)
                    break;
            }
            if (::write(ready[1], "r", 1) != 1)
                ::_exit(1);
            for (;;)
                ::pause();
        }
        children.push_back(pid);
    }
    ::close(ready[1]);
    for (std::size_t c = 0; c < children.size(); ++c) {
        char byte = 0;
        if (::read(ready[0], &byte, 1) != 1)
            break;
    }
    ::close(ready[0]);

    // Ends the made-up processes and removes their files.
    const auto endChildren = [&] {
        for (pid_t pid : children)
            ::kill(pid, SIGKILL);
        for (pid_t pid : children)
            ::waitpid(pid, nullptr, 0);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    };
    if (hold) {
        std::printf("holding %zu processes\n", children.size());
        std::fflush(stdout);
        int signal = 0;
        ::sigwait(&ending, &signal);
        endChildren();
        return 0;
    }

    auto start = std::chrono::steady_clock::now();
    double processor = processorSeconds();
    std::size_t held = 0;
    for (const platform::ProcessHolds& process : platform::heldObjects(true))
        held += process.objects.size();
    const double look = secondsSince(start);
    const double lookProcessor = processorSeconds() - processor;

    start = std::chrono::steady_clock::now();
    processor = processorSeconds();
    const std::string inUse = platform::mediumInUse(medium);
    const double check = secondsSince(start);
    const double checkProcessor = processorSeconds() - processor;

    endChildren();

    if (!inUse.empty())
        std::fprintf(stderr, "%s\n", inUse.c_str());
    std::printf("processes %zu objects %zu look %.3f check %.3f cpu %.3f %.3f\n", children.size(),
                held, look, check, lookProcessor, checkProcessor);
    return 0;
}
