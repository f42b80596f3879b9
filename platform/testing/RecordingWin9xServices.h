#pragma once
// A recording fake of the older family's services for tests: every open, close, unload and
// request is kept with its exact bytes. Requests are answered by a test's responder, or passed
// on to inner services (for instance the real stand-in), or fail.

#include "platform/win9x/Win9xServices.h"

#include <functional>
#include <map>
#include <set>
#include <vector>

namespace platform {

struct Win9xCall {
    VxdHandle handle = kNoVxdHandle;
    std::string device;  // the name the handle was opened with
    std::uint32_t code = 0;
    std::vector<std::uint8_t> input;
    std::size_t outputSize = 0;
};

class RecordingWin9xServices : public Win9xServices {
public:
    // Answers one request: true/false is the request's result; nullopt passes the request on to
    // the inner services (or fails it when there are none).
    using Responder = std::function<std::optional<bool>(
        const Win9xCall& call, std::span<std::uint8_t> output, std::uint32_t& bytesReturned)>;

    explicit RecordingWin9xServices(Win9xServices* inner = nullptr) : inner_(inner) {}

    // Opens of this name (matched without regard to case) fail.
    void failOpen(const std::string& name);
    void setResponder(Responder responder) { responder_ = std::move(responder); }

    // A copy of lent memory, as a responder sees it while a request runs; empty when the range
    // is not lent.
    static std::vector<std::uint8_t> lentBytes(std::uint32_t address, std::size_t length);

    VxdHandle openDevice(const std::string& name) override;
    void closeDevice(VxdHandle handle) override;
    bool deleteDevice(const std::string& name) override;
    bool deviceIoControl(VxdHandle handle, std::uint32_t code, std::span<const std::uint8_t> input,
                         std::span<std::uint8_t> output, std::uint32_t& bytesReturned) override;

    std::vector<std::string> opens;   // every name asked for, in order
    std::vector<std::string> closes;  // the names of closed handles
    std::vector<std::string> deletes;
    std::vector<Win9xCall> calls;

    // Calls of one device (by a part of its open name, matched without regard to case).
    std::vector<Win9xCall> callsTo(const std::string& device) const;
    std::size_t openHandles() const { return handles_.size(); }

private:
    Win9xServices* inner_;
    Responder responder_;
    std::set<std::string> failing_;
    std::map<VxdHandle, std::string> handles_;
    VxdHandle next_ = 100;
};

}  // namespace platform
