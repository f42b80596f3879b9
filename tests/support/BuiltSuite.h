#pragma once
// A suite of tests over files built once for the suite by make(): a test skips when a tool they
// need is not installed, and fails when they could not be made.

#include <gtest/gtest.h>

#include "support/BuildFixture.h"

namespace testsupport {

template <typename Base, BuiltFixture (*make)()>
class BuiltSuite : public Base {
protected:
    static void SetUpTestSuite() { fixture_ = new BuiltFixture(make()); }
    static void TearDownTestSuite() {
        delete fixture_;
        fixture_ = nullptr;
    }
    void SetUp() override {
        Base::SetUp();
        if (::testing::Test::HasFatalFailure())
            return;
        if (fixture_->missing)
            GTEST_SKIP() << fixture_->error.toStdString();
        ASSERT_TRUE(fixture_->error.isEmpty()) << fixture_->error.toStdString();
    }
    static inline BuiltFixture* fixture_ = nullptr;
};

}  // namespace testsupport
