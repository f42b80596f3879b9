#pragma once
// An in-memory registry for tests, with the same rules as the system's (names keep their case,
// lookups ignore it) and a switch that makes every change fail.

#include "platform/desktop/Registry.h"

#include <map>
#include <memory>

namespace platform {

class FakeRegistry : public Registry {
public:
    FakeRegistry();
    ~FakeRegistry() override;

    bool keyExists(const QString& key) override;
    std::optional<std::int32_t> readInteger(const QString& key, const QString& name) override;
    bool writeInteger(const QString& key, const QString& name, std::int32_t value) override;
    bool deleteKey(const QString& key) override;
    bool deleteValue(const QString& key, const QString& name) override;
    QString lastError() const override { return lastError_; }

    // While set, every write and delete fails with "Access is denied".
    bool failChanges = false;

private:
    struct Node {
        QString name;
        std::map<QString, std::unique_ptr<Node>> children;           // by lower-case name
        std::map<QString, std::pair<QString, std::int32_t>> values;  // by lower-case name
        bool holdsValues() const;
    };
    Node* find(const QString& key);
    bool refuse();

    Node root_;
    QString lastError_;
};

}  // namespace platform
