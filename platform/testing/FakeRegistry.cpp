/*
 * Keeps registry keys as a tree of nodes whose children and values are indexed by lower-case name,
 * while each keeps the spelling it was first written with. Writes create missing keys on the way
 * down; reads, existence checks and deletes walk the tree through find. While failChanges is set,
 * refuse turns every write and delete into a failure with a recorded error.
 */
#include "platform/testing/FakeRegistry.h"

namespace platform {

FakeRegistry::FakeRegistry() = default;
FakeRegistry::~FakeRegistry() = default;

bool FakeRegistry::Node::holdsValues() const {
    if (!values.empty())
        return true;
    for (const auto& [lower, child] : children)
        if (child->holdsValues())
            return true;
    return false;
}

FakeRegistry::Node* FakeRegistry::find(const QString& key) {
    Node* node = &root_;
    for (const QString& name : registryPathNames(key)) {
        auto it = node->children.find(name.toLower());
        if (it == node->children.end())
            return nullptr;
        node = it->second.get();
    }
    return node;
}

bool FakeRegistry::refuse() {
    if (!failChanges)
        return false;
    lastError_ = QStringLiteral("Access is denied");
    return true;
}

bool FakeRegistry::keyExists(const QString& key) {
    const Node* node = find(key);
    // The root always exists; any other key counts only while it or a key below it holds a value,
    // so keys left empty by deletes no longer exist.
    return node != nullptr && (node == &root_ || node->holdsValues());
}

std::optional<std::int32_t> FakeRegistry::readInteger(const QString& key, const QString& name) {
    const Node* node = find(key);
    if (node == nullptr)
        return std::nullopt;
    auto it = node->values.find(name.toLower());
    if (it == node->values.end())
        return std::nullopt;
    return it->second.second;
}

bool FakeRegistry::writeInteger(const QString& key, const QString& name, std::int32_t value) {
    if (refuse())
        return false;
    Node* node = &root_;
    for (const QString& part : registryPathNames(key)) {
        auto& child = node->children[part.toLower()];
        if (!child) {
            child = std::make_unique<Node>();
            child->name = part;
        }
        node = child.get();
    }
    // An existing value keeps its first spelling: writing "Foo" and then "FOO" keeps the name
    // "Foo" with the new number.
    auto [it, inserted] = node->values.try_emplace(name.toLower(), name, value);
    if (!inserted)
        it->second.second = value;
    return true;
}

bool FakeRegistry::deleteKey(const QString& key) {
    const QStringList names = registryPathNames(key);
    // The root is refused before failChanges is consulted, so this error is the one reported.
    if (names.isEmpty()) {
        lastError_ = QStringLiteral("The root key cannot be deleted");
        return false;
    }
    if (refuse())
        return false;
    // Erasing from the parent drops the whole subtree; a missing parent or key still counts as
    // success.
    Node* parent = find(QStringList(names.mid(0, names.size() - 1)).join(QLatin1Char('\\')));
    if (parent != nullptr)
        parent->children.erase(names.last().toLower());
    return true;
}

bool FakeRegistry::deleteValue(const QString& key, const QString& name) {
    if (refuse())
        return false;
    if (Node* node = find(key))
        node->values.erase(name.toLower());
    return true;
}

}  // namespace platform
