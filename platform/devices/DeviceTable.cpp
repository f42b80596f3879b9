/*
 * Turns the text of a device table into a DriveMap. parseDeviceTable walks the lines and gathers
 * key=value pairs into a Section until the next header or the end of the text, then hands each
 * finished Section to TableBuilder::add. add checks the header, keys, media and sector size, has
 * examine stat the path, and stores the resulting DriveTarget under a letter or a physical number.
 * Every problem is written to the error stream and drops only the line or section concerned.
 * loadDeviceTable reads a file and feeds its text in, with the file's folder as the base for
 * relative paths.
 */
#include "platform/devices/DeviceTable.h"

#include "platform/base/AsciiText.h"
#include "platform/devices/VolumeLabel.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>

namespace platform {
namespace fs = std::filesystem;

namespace {

// Folds ASCII case byte by byte through unsigned char, so bytes above 127 never reach tolower as
// negative values.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Reads only the first line of the file and parses it after trimming blanks; nullopt when the file
// cannot be opened, is empty, or parseUnsigned refuses the text.
std::optional<std::uint64_t> readSysNumber(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line))
        return std::nullopt;
    return parseUnsigned(trimBlanks(line));
}

// One bracketed section as read, checked only later by TableBuilder::add; line is where its header
// stood.
struct Section {
    std::string header;  // as written, for messages
    int line = 0;
    std::map<std::string, std::string> keys;  // lower-case key -> value
    // Keys kept as written, case and all, so that the refusal can quote them; only the first is
    // reported.
    std::vector<std::string> unknownKeys;
};

struct Slot {
    bool isLetter = false;
    char letter = 0;
    int number = 0;
};

// A one-character alphabetic header is a letter, upper-cased, so [d] and [D] are one slot.
// Otherwise the header must begin with physicaldrive in any case and the rest must parse as a
// number from 128 to 255: PhysicalDrive130 gives 130, while PhysicalDrive12 and PhysicalDrive256
// give nullopt.
std::optional<Slot> parseSlot(const std::string& header) {
    if (header.size() == 1 && std::isalpha(static_cast<unsigned char>(header[0]))) {
        return Slot{true, static_cast<char>(std::toupper(static_cast<unsigned char>(header[0]))),
                    0};
    }
    const std::string prefix = "physicaldrive";
    const std::string h = lower(header);
    if (h.rfind(prefix, 0) != 0)
        return std::nullopt;
    auto n = parseUnsigned(std::string_view(h).substr(prefix.size()));
    if (!n || *n < 128 || *n > 255)
        return std::nullopt;
    return Slot{false, 0, static_cast<int>(*n)};
}

// Case-insensitive lookup in which cdrom maps to Optical; any other word gives nullopt, and add
// refuses the section.
std::optional<MediaClass> parseMedia(const std::string& value) {
    static const std::map<std::string, MediaClass> kinds = {
        {"removable", MediaClass::Removable}, {"fixed", MediaClass::Fixed},
        {"floppy", MediaClass::Floppy},       {"cdrom", MediaClass::Optical},
        {"ramdisk", MediaClass::RamDisk},
    };
    auto it = kinds.find(lower(value));
    if (it == kinds.end())
        return std::nullopt;
    return it->second;
}

// Builds one map across all sections; seen_ holds the canonical slot keys already taken.
class TableBuilder {
public:
    TableBuilder(const std::string& baseDir, const std::string& source, std::ostream& err)
        : baseDir_(baseDir), source_(source), err_(err) {}

    void add(const Section& s) {
        auto slot = parseSlot(s.header);
        if (!slot)
            return refuse(s, "unknown section (a letter A to Z or PhysicalDrive128 to 255)");
        // Canonical key: the upper-case letter or PhysicalDriveN, so [physicaldrive130] and
        // [PhysicalDrive130] collide.
        const std::string key = slot->isLetter ? std::string(1, slot->letter)
                                               : "PhysicalDrive" + std::to_string(slot->number);
        // The slot is marked as seen before the later checks run, so a second section for it is
        // refused as a duplicate even when the first one was left out for another reason.
        if (!seen_.insert(key).second)
            return refuse(s, "section given twice");
        if (!s.unknownKeys.empty())
            return refuse(s, "unknown key \"" + s.unknownKeys.front() + "\"");
        auto pathIt = s.keys.find("path");
        if (pathIt == s.keys.end() || pathIt->second.empty())
            return refuse(s, "no path");

        MediaClass media = MediaClass::Fixed;
        if (auto it = s.keys.find("media"); it != s.keys.end()) {
            auto parsed = parseMedia(it->second);
            if (!parsed)
                return refuse(s, "unknown media \"" + it->second + "\"");
            media = *parsed;
        }
        // The default sector size follows the media (2048 for cdrom, else 512); an explicit
        // sectorSize replaces it.
        std::uint32_t sectorSize = media == MediaClass::Optical ? 2048 : 512;
        if (auto it = s.keys.find("sectorsize"); it != s.keys.end()) {
            auto n = parseUnsigned(it->second);
            // n & (n - 1) clears the lowest set bit, so it is zero only for a power of two: 4096
            // passes, while 1000 and 131072 are refused.
            if (!n || *n < 512 || *n > 65536 || (*n & (*n - 1)) != 0)
                return refuse(s, "bad sectorSize \"" + it->second + "\"");
            sectorSize = static_cast<std::uint32_t>(*n);
        }

        fs::path path(pathIt->second);
        // A relative path is joined to the table's folder: with base /etc/t, card.img becomes
        // /etc/t/card.img.
        if (path.is_relative())
            path = fs::path(baseDir_) / path;
        // examine writes its own refusal, so add only returns.
        auto target = examine(s, path, media, sectorSize);
        if (!target)
            return;
        if (slot->isLetter) {
            map_.setLetter(slot->letter, *target);
            // A floppy on A or B also takes physical number letter minus 'A', that is 0 or 1. A
            // floppy on another letter, or other media on A, gets only the letter.
            if (media == MediaClass::Floppy && (slot->letter == 'A' || slot->letter == 'B'))
                map_.setPhysical(slot->letter - 'A', *target);
        } else {
            map_.setPhysical(slot->number, *target);
        }
    }

    // For lines that belong to no section; unlike refuse, it drops just that line.
    void refuseLine(int line, const std::string& why) {
        err_ << "device table " << source_ << ", line " << line << ": " << why
             << "; line ignored\n";
    }

    // Moves the map out, so the builder is not used after this call.
    DriveMap take() { return std::move(map_); }

private:
    std::string baseDir_;
    std::string source_;
    std::ostream& err_;
    DriveMap map_;
    std::set<std::string> seen_;

    void refuse(const Section& s, const std::string& why) {
        err_ << "device table " << source_ << ", line " << s.line << ": [" << s.header
             << "]: " << why << "; entry left out\n";
    }

    // Stats the path, following links, and builds the target from what it finds. A regular file
    // becomes an image file identified by st_dev and st_ino. A block device of major 7 is
    // identified by st_rdev and takes its size and sector size from sysfs. Anything else is
    // refused.
    std::optional<DriveTarget> examine(const Section& s, const fs::path& path, MediaClass media,
                                       std::uint32_t sectorSize) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            refuse(s, "path=" + path.string() + " cannot be examined: " + std::strerror(errno));
            return std::nullopt;
        }
        DriveTarget t;
        t.path = path.string();
        t.name = path.string();
        t.media = media;
        if (S_ISREG(st.st_mode)) {
            t.imageFile = true;
            t.fileDevice = st.st_dev;
            t.inode = st.st_ino;
            t.sizeBytes = static_cast<std::uint64_t>(st.st_size);
            t.sectorSize = sectorSize;
            t.label = probeVolumeLabel(t.path);
            t.mountPoint = mountPointOfFile(t.path);
        } else if (S_ISBLK(st.st_mode) && major(st.st_rdev) == 7) {
            // Borrows the label, mount point and backing file from the catalogue entry (default
            // roots) whose major:minor equals st_rdev; facts still empty afterwards are probed
            // directly below.
            for (const BlockDevice& d : scanBlockDevices()) {
                if (makedev(d.major, d.minor) != st.st_rdev)
                    continue;
                t.label = d.label;
                t.mountPoint = d.mountPoint;
                t.backingFile = d.backingFile;
            }
            if (t.label.empty())
                t.label = probeVolumeLabel(t.path);
            if (t.mountPoint.empty())
                t.mountPoint = mountPointOfFile(t.path);
            t.rdev = st.st_rdev;
            // The size file under /sys/dev/block/M:m counts 512-byte sectors, whatever the
            // device's logical block size.
            const fs::path sys =
                fs::path("/sys/dev/block") /
                (std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev)));
            const auto sectors = readSysNumber(sys / "size").value_or(0);
            // Guards the multiplication: a count above UINT64_MAX / 512 would wrap, so it gives 0
            // instead; 2048 sectors give 1048576 bytes.
            t.sizeBytes = sectors <= UINT64_MAX / 512 ? sectors * 512 : 0;
            // A missing or out-of-range logical block size falls back to 512: 4096 is kept, while
            // 0 or 3000 becomes 512.
            const auto logical = readSysNumber(sys / "queue/logical_block_size").value_or(512);
            t.sectorSize = logical >= 512 && logical <= 65536 && (logical & (logical - 1)) == 0
                               ? static_cast<std::uint32_t>(logical)
                               : 512;
        } else {
            refuse(s, "path=" + path.string() + " is neither a regular file nor a loop device");
            return std::nullopt;
        }
        // Media counts as present only for a nonzero size. An image or loop device is a whole
        // disk, so wholeDiskBytes equals its size and the partition fields keep their defaults.
        t.mediaPresent = t.sizeBytes > 0;
        t.wholeDiskBytes = t.sizeBytes;
        return t;
    }
};

}  // namespace

// A section reaches the builder only when the next header arrives or the text ends, so its keys
// may come in any order after its header.
DriveMap parseDeviceTable(std::string_view text, const std::string& baseDir,
                          const std::string& source, std::ostream& err) {
    TableBuilder builder(baseDir, source, err);
    std::optional<Section> current;
    std::istringstream lines{std::string(text)};
    int lineNumber = 0;
    for (std::string raw; std::getline(lines, raw);) {
        ++lineNumber;
        const std::string line = trimBlanks(raw);
        // Blank lines and lines whose first non-blank character is ; or # are skipped.
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[') {
            // A header without a closing bracket is refused on its own, and the section before it
            // stays current.
            if (line.back() != ']') {
                builder.refuseLine(lineNumber, "malformed section header");
                continue;
            }
            if (current)
                builder.add(*current);
            current = Section{
                trimBlanks(std::string_view(line).substr(1, line.size() - 2)), lineNumber, {}, {}};
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos || !current) {
            builder.refuseLine(lineNumber, current ? "not a key=value line" : "outside a section");
            continue;
        }
        // Only the key is lower-cased; the value is kept as written. A repeated key overwrites the
        // earlier value, so the last one wins.
        const std::string key = lower(trimBlanks(std::string_view(line).substr(0, eq)));
        const std::string value = trimBlanks(std::string_view(line).substr(eq + 1));
        if (key == "path" || key == "media" || key == "sectorsize")
            current->keys[key] = value;
        else
            current->unknownKeys.push_back(trimBlanks(std::string_view(line).substr(0, eq)));
    }
    // Flushes the last section, which no following header closed.
    if (current)
        builder.add(*current);
    return builder.take();
}

// An empty path, a path that is no regular file, or a failed open gives an empty map and one
// message. Otherwise the table's folder becomes baseDir, and the path names the table in messages.
DriveMap loadDeviceTable(const std::string& path, std::ostream& err) {
    std::error_code ec;
    std::ifstream in(path, std::ios::binary);
    if (path.empty() || !fs::is_regular_file(path, ec) || !in) {
        err << "device table \"" << path << "\" (" << kDeviceTableVariable
            << ") cannot be read; no drives are listed\n";
        return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parseDeviceTable(text.str(), fs::path(path).parent_path().string(), path, err);
}

}  // namespace platform
