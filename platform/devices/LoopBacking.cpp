#include "platform/devices/LoopBacking.h"

#include "platform/base/FileIo.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>

namespace platform {

namespace {

// The kernel's 64-bit encoding of a device number (minor's low byte, major, minor's rest).
dev_t decodeDevice(unsigned long long encoded) {
    const auto maj = static_cast<unsigned>((encoded & 0xfff00ULL) >> 8);
    const auto min = static_cast<unsigned>((encoded & 0xffULL) | ((encoded >> 12) & 0xfff00ULL));
    return makedev(maj, min);
}

// The status of the loop device open at fd.
LoopAnswer statusOf(int fd) {
    LoopAnswer answer;
    loop_info64 info{};
    if (::ioctl(fd, LOOP_GET_STATUS64, &info) != 0) {
        answer.error = errno;
        answer.state =
            answer.error == ENXIO ? LoopAnswer::State::Detached : LoopAnswer::State::Failed;
        return answer;
    }
    answer.state = LoopAnswer::State::Backing;
    answer.backing.fileSystem = decodeDevice(info.lo_device);
    answer.backing.inode = static_cast<ino_t>(info.lo_inode);
    answer.backing.device = decodeDevice(info.lo_rdevice);
    return answer;
}

// The node opened for reading, when it is the block device `device`.
LoopAnswer askNode(dev_t device, const std::string& node) {
    const FileHandle fd(::open(node.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    LoopAnswer answer;
    if (fd.get() < 0) {
        answer.error = errno;
        answer.state =
            answer.error == ENXIO ? LoopAnswer::State::Detached : LoopAnswer::State::Failed;
        return answer;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISBLK(info.st_mode) || info.st_rdev != device) {
        answer.error = ENODEV;
        return answer;
    }
    return statusOf(fd.get());
}

// One question to a loop device, answered by the thread that asks it.
struct Question {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    LoopAnswer answer;
    std::chrono::steady_clock::time_point asked = std::chrono::steady_clock::now();
};

using QuestionKey = std::tuple<dev_t, unsigned long long, std::string>;

// Never destroyed: a thread still waiting on a silent file system may end after main.
std::mutex& questionsMutex() {
    static auto* mutex = new std::mutex();
    return *mutex;
}

// The questions asked, by device and attachment; a finished one is its answer.
std::map<QuestionKey, std::shared_ptr<Question>>& questions() {
    static auto* asked = new std::map<QuestionKey, std::shared_ptr<Question>>();
    return *asked;
}

}  // namespace

std::optional<LoopBacking> loopBacking(const std::string& node) {
    const FileHandle fd(::open(node.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        return std::nullopt;
    const LoopAnswer answer = statusOf(fd.get());
    if (answer.state != LoopAnswer::State::Backing)
        return std::nullopt;
    return answer.backing;
}

LoopAnswer askLoopBacking(dev_t device, const std::string& node, unsigned long long sequence,
                          const std::string& backingName, std::chrono::milliseconds patience) {
    // Without a sequence number an answer cannot be told from one of an earlier attachment:
    // it is kept only while it is being asked.
    const bool keep = sequence != 0 && !backingName.empty();
    const QuestionKey key(device, sequence, backingName);
    std::shared_ptr<Question> question;
    {
        const std::lock_guard lock(questionsMutex());
        auto& asked = questions();
        if (const auto it = asked.find(key); it != asked.end())
            question = it->second;
        if (!question) {
            question = std::make_shared<Question>();
            asked.emplace(key, question);
            std::thread([question, device, node, key, keep] {
                LoopAnswer answer = askNode(device, node);
                {
                    const std::lock_guard done(question->mutex);
                    question->answer = answer;
                    question->done = true;
                }
                question->answered.notify_all();
                if (!keep || answer.state == LoopAnswer::State::Failed) {
                    const std::lock_guard forget(questionsMutex());
                    questions().erase(key);
                }
            }).detach();
        }
    }
    std::unique_lock lock(question->mutex);
    if (!question->answered.wait_until(lock, question->asked + patience,
                                       [&] { return question->done; })) {
        LoopAnswer silent;
        silent.state = LoopAnswer::State::Silent;
        return silent;
    }
    return question->answer;
}

}  // namespace platform
