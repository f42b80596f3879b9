#pragma once
// A test whose XDG_CONFIG_HOME is a fresh folder, config_, for the time of one case; the former
// value is put back afterwards.

#include <QByteArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace testsupport {

class FreshConfigHome : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(config_.isValid());
        previous_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", previous_); }

    QTemporaryDir config_;
    QByteArray previous_;
};

}  // namespace testsupport
