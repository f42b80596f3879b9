#pragma once
// Image files of numbered sectors and a scripted access broker, for the raw access tests.

#include "platform/devices/AccessBroker.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace devicetest {

// Byte at of sector: differs between sectors and within one.
inline std::uint8_t patternByte(std::uint64_t sector, std::size_t at) {
    return static_cast<std::uint8_t>((sector * 31 + at * 7 + 1) & 0xff);
}

inline bool holdsSector(const std::uint8_t* data, std::uint64_t sector, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        if (data[i] != patternByte(sector, i))
            return false;
    return true;
}

// sectors (a fractional part gives a partial last sector) of sectorSize bytes of pattern.
inline void writeImage(const std::string& path, double sectors, std::size_t sectorSize) {
    const auto bytes = static_cast<std::size_t>(sectors * static_cast<double>(sectorSize));
    std::vector<char> data(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<char>(patternByte(i / sectorSize, i % sectorSize));
    std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(bytes));
}

// Answers every request with the same answer; a grant hands over a duplicate of grantFd.
class ScriptedBroker : public platform::AccessBroker {
public:
    explicit ScriptedBroker(platform::BrokerAnswer answer, int grantFd = -1)
        : answer_(answer), grantFd_(grantFd) {}

    platform::BrokerResult requestAccess(const platform::AccessRequest& request) override {
        requests.push_back(request);
        platform::BrokerResult result;
        result.answer = answer_;
        if (answer_ == platform::BrokerAnswer::Granted)
            result.fd = platform::FileHandle(::fcntl(grantFd_, F_DUPFD_CLOEXEC, 0));
        else
            result.message = answer_ == platform::BrokerAnswer::Cancelled
                                 ? "the question was cancelled"
                                 : "not authorised";
        return result;
    }

    std::vector<platform::AccessRequest> requests;

private:
    platform::BrokerAnswer answer_;
    int grantFd_;
};

}  // namespace devicetest
