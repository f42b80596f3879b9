/*
 * FakeBlockTree builds sys, proc and dev folders under one temporary directory, and roots() hands
 * their paths to the catalogue under test. disk() and partition() write the sysfs attribute files
 * a block device shows, one value and newline each, plus an empty node under dev. link() adds
 * symlinks. All content lives only as long as the object.
 */
#pragma once
// A made-up /sys, /proc and /dev in a temporary folder, for catalogue and drive-map tests.

#include "platform/devices/BlockCatalogue.h"

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <string>

class FakeBlockTree {
public:
    // dir_ is already created here, as members are built before the body runs.
    FakeBlockTree() {
        roots_.sys = path("sys");
        roots_.proc = path("proc");
        roots_.dev = path("dev");
        std::filesystem::create_directories(roots_.sys + "/block");
        std::filesystem::create_directories(roots_.proc + "/self");
        std::filesystem::create_directories(roots_.dev);
    }

    const platform::CatalogueRoots& roots() const { return roots_; }
    // Appends rel to the temporary folder; an absolute rel is not treated specially.
    std::string path(const std::string& rel) const { return dir_.path().toStdString() + "/" + rel; }

    // Creates missing parent folders, then replaces any existing file with the content.
    void file(const std::string& rel, const std::string& content) const {
        const std::filesystem::path p = path(rel);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << content;
    }

    // A whole disk with its node; sizes in 512-byte units as sysfs gives them.
    void disk(const std::string& name, const std::string& majMin, std::uint64_t sectors,
              int removable = 0, int logical = 512) const {
        const std::string d = "sys/block/" + name + "/";
        file(d + "dev", majMin + "\n");
        file(d + "size", std::to_string(sectors) + "\n");
        file(d + "removable", std::to_string(removable) + "\n");
        file(d + "queue/logical_block_size", std::to_string(logical) + "\n");
        // The node is an empty regular file, not a device node.
        file("dev/" + name, "");
    }

    void partition(const std::string& disk, const std::string& name, const std::string& majMin,
                   int number, std::uint64_t start, std::uint64_t sectors) const {
        // Partitions sit inside their disk's folder, as sysfs nests them.
        const std::string d = "sys/block/" + disk + "/" + name + "/";
        file(d + "dev", majMin + "\n");
        file(d + "size", std::to_string(sectors) + "\n");
        file(d + "partition", std::to_string(number) + "\n");
        file(d + "start", std::to_string(start) + "\n");
        file("dev/" + name, "");
    }

    // create_symlink throws if rel already exists; target is stored as given, relative or
    // absolute.
    void link(const std::string& rel, const std::string& target) const {
        const std::filesystem::path p = path(rel);
        std::filesystem::create_directories(p.parent_path());
        std::filesystem::create_symlink(target, p);
    }

private:
    QTemporaryDir dir_;
    platform::CatalogueRoots roots_;
};
