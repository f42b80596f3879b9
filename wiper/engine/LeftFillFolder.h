#pragma once
// The fill folder a free-space wipe left behind when it was stopped before its clean-up (the
// program was killed): a folder at the root of the volume holding nothing but group folders named
// by a number, each holding nothing but regular files with one name that match the fill-file
// names, is the program's own and is removed, so that the next wipe can make it anew. Anything
// else in it (another name, a link, a folder deeper down, a file with further links, another
// volume) means it may hold the user's files: it is left as it is. Everything is looked at and
// removed relative to the descriptors of the folders already checked, no link followed.
//
// Threads: any; one call at a time per folder.

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// Removes the folder name at root (on the volume with device number device) when it holds only
// fill files for which isFillName is true. Nothing when it was removed; otherwise why it stays
// (not the program's own, or what could not be removed).
std::optional<QString> RemoveLeftFillFolder(const QString& root, const QString& name,
                                            std::uint64_t device,
                                            const std::function<bool(const QString&)>& isFillName);
