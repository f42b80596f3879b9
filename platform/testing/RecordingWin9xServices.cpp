/*
 * Stands between the code under test and either inner services or a built-in counter of handles,
 * recording every call in the public vectors before deciding its outcome. handles_ maps each open
 * handle to the name it was opened with; that name labels later closes and requests and is what
 * deleteDevice matches when a driver is unloaded. Requests go to the responder first, then to the
 * inner services. Names are compared upper-cased, so case never matters.
 */
#include "platform/testing/RecordingWin9xServices.h"

#include "platform/win9x/LinearAddressSpace.h"

#include <QString>

namespace platform {
namespace {
std::string upper(const std::string& s) {
    return QString::fromStdString(s).toUpper().toStdString();
}
}  // namespace

void RecordingWin9xServices::failOpen(const std::string& name) {
    failing_.insert(upper(name));
}

std::vector<std::uint8_t> RecordingWin9xServices::lentBytes(std::uint32_t address,
                                                            std::size_t length) {
    auto bytes = LinearAddressSpace::instance().resolve(address, length);
    if (!bytes)
        return {};
    return {bytes->begin(), bytes->end()};
}

VxdHandle RecordingWin9xServices::openDevice(const std::string& name) {
    opens.push_back(name);
    // A failing name never reaches the inner services.
    if (failing_.count(upper(name)) != 0)
        return kNoVxdHandle;
    // Without inner services, handles count up from next_.
    const VxdHandle handle = inner_ != nullptr ? inner_->openDevice(name) : next_++;
    if (handle != kNoVxdHandle)
        handles_[handle] = name;
    return handle;
}

void RecordingWin9xServices::closeDevice(VxdHandle handle) {
    auto it = handles_.find(handle);
    // An unknown handle is recorded as an empty name and still passed on to the inner services.
    closes.push_back(it != handles_.end() ? it->second : std::string());
    if (it != handles_.end())
        handles_.erase(it);
    if (inner_ != nullptr)
        inner_->closeDevice(handle);
}

bool RecordingWin9xServices::deleteDevice(const std::string& name) {
    deletes.push_back(name);
    // The unloaded driver's handles end with it.
    const std::string driver = upper(name).substr(upper(name).rfind('\\') + 1);
    bool loaded = false;
    for (auto it = handles_.begin(); it != handles_.end();) {
        if (upper(it->second).find(driver + ".VXD") != std::string::npos) {
            loaded = true;
            it = handles_.erase(it);
        } else {
            ++it;
        }
    }
    // Without inner services the result tells whether any handle was dropped.
    return inner_ != nullptr ? inner_->deleteDevice(name) : loaded;
}

bool RecordingWin9xServices::deviceIoControl(VxdHandle handle, std::uint32_t code,
                                             std::span<const std::uint8_t> input,
                                             std::span<std::uint8_t> output,
                                             std::uint32_t& bytesReturned) {
    bytesReturned = 0;
    auto it = handles_.find(handle);
    Win9xCall call{handle,
                   it != handles_.end() ? it->second : std::string(),
                   code,
                   {input.begin(), input.end()},
                   output.size()};
    calls.push_back(call);
    // A request on an unknown handle is recorded but reaches neither the responder nor the inner
    // services.
    if (it == handles_.end())
        return false;
    if (responder_) {
        if (auto answer = responder_(call, output, bytesReturned))
            return *answer;
    }
    if (inner_ != nullptr)
        return inner_->deviceIoControl(handle, code, input, output, bytesReturned);
    return false;
}

std::vector<Win9xCall> RecordingWin9xServices::callsTo(const std::string& device) const {
    std::vector<Win9xCall> out;
    const std::string wanted = upper(device);
    for (const auto& call : calls)
        if (upper(call.device).find(wanted) != std::string::npos)
            out.push_back(call);
    return out;
}

}  // namespace platform
