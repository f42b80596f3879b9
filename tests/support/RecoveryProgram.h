#pragma once
// The recovery program as it stands after start, for the test environments of its windows: the
// program folder of the build (signature database), the application object and the sector-access
// units. Torn down in reverse order with the object:
//
//   std::optional<RecoveryProgram> program_;
//   void SetUp() override { ... program_.emplace("wizard_tests"); }
//   void TearDown() override { program_.reset(); }

#include "platform/base/ProgramPaths.h"
#include "recovery/engine/LDISKIO.h"
#include "recovery/engine/pdiskio.h"

#include <QApplication>

#include <memory>
#include <string>

namespace testsupport {

class RecoveryProgram {
public:
    explicit RecoveryProgram(std::string name) : name_(std::move(name)) {
        platform::setProgramFolder(TEMBRIX_BINARY_DIR "/bin/");
        app_ = std::make_unique<QApplication>(argc_, argv_);
        PdiskioInitialize();
        LdiskioInitialize();
    }

    ~RecoveryProgram() {
        LdiskioFinalize();
        PdiskioFinalize();
        app_.reset();
        platform::setProgramFolder("");
    }

    RecoveryProgram(const RecoveryProgram&) = delete;
    RecoveryProgram& operator=(const RecoveryProgram&) = delete;

private:
    std::string name_;
    int argc_ = 1;
    char* argv_[2] = {name_.data(), nullptr};
    std::unique_ptr<QApplication> app_;
};

}  // namespace testsupport
