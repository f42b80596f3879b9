#pragma once
// The German language library of the build (bin/wipetool/libSkarvelGer.so) loaded and put in
// force for every resource the wiping program looks up, as the program does at start-up; the
// built-in English resources come back when it goes. For tests of windows, and for screenshots
// of them in German. Needs SKARVEL_GERMAN_LIBRARY, the library's path, from the test's build rule.

#include <QString>
#include <memory>

#include "wiper/resources/LanguageLibrary.h"

class GermanResourcesInForce {
public:
    GermanResourcesInForce()
        : library_(
              skarvel::LanguageLibrary::Load(QStringLiteral(SKARVEL_GERMAN_LIBRARY), &error_)) {
        if (library_)
            previous_ = skarvel::setResourceHandle(&library_->module());
    }
    ~GermanResourcesInForce() {
        if (library_)
            skarvel::setResourceHandle(previous_);
    }
    GermanResourcesInForce(const GermanResourcesInForce&) = delete;
    GermanResourcesInForce& operator=(const GermanResourcesInForce&) = delete;

    bool loaded() const { return library_ != nullptr; }
    // Why the library did not load.
    const QString& error() const { return error_; }

private:
    QString error_;
    std::unique_ptr<skarvel::LanguageLibrary> library_;
    const skarvel::ResourceModule* previous_ = nullptr;
};
