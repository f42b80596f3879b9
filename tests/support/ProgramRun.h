#pragma once
// The recovery program's start-up run in this process as main() runs it, on a made-up machine:
// fake devices, a fake registry, and every message box recorded (and answered OK).

#include "platform/desktop/Prompt.h"
#include "platform/testing/FakeDeviceNamespace.h"
#include "platform/testing/FakeRegistry.h"
#include "recovery/app/program.h"
#include "support/AppTestSupport.h"
#include "support/ModalPrompts.h"

#include <string>
#include <vector>

namespace testsupport {

// Fake devices and registry in use, and the message boxes recorded, while it lives.
struct FakeMachine {
    platform::FakeDeviceNamespace devices;
    platform::ScopedDeviceNamespace useDevices{devices};
    platform::FakeRegistry registry;
    platform::ScopedRegistry useRegistry{registry};
    std::vector<platform::PromptRequest> prompts;
    ScopedModalPrompts recordPrompts{[this](const platform::PromptRequest& r) {
        prompts.push_back(r);
        return platform::PromptResult::Ok;
    }};
};

// Runs the program's start-up with "tembrix" and the parameters as its command line; the built
// program is its file (its version block names the registry key).
inline int runTembrix(std::vector<std::string> params, TRunHooks hooks) {
    std::string program = "tembrix";
    std::vector<char*> argv{program.data()};
    for (std::string& p : params)
        argv.push_back(p.data());
    argv.push_back(nullptr);
    hooks.programFile = tembrixBinary();
    return RunTembrix(static_cast<int>(argv.size() - 1), argv.data(), hooks);
}

}  // namespace testsupport
