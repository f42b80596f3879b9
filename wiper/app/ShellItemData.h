#pragma once
// The item data of every folder-tree node: which folder the node stands for.
#include <QString>

struct ShellItemData {
    // The node's folder; empty for a virtual folder such as My Computer.
    QString path;
};
