#include "platform/devices/MountInfo.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace platform {

std::string unescapeOctal(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() &&
            std::all_of(s.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                        s.begin() + static_cast<std::ptrdiff_t>(i) + 4,
                        [](char c) { return c >= '0' && c <= '7'; })) {
            out.push_back(static_cast<char>(((s[i + 1] - '0') << 6) | ((s[i + 2] - '0') << 3) |
                                            (s[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

std::vector<MountEntry> readMountInfo(const std::string& procRoot) {
    std::vector<MountEntry> entries;
    std::ifstream in(procRoot + "/self/mountinfo", std::ios::binary);
    if (!in)
        return entries;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream words(line);
        for (std::string f; words >> f;)
            fields.push_back(f);
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        if (fields.size() < 7 || dash == fields.end() || fields.end() - dash < 3)
            continue;
        entries.push_back({fields[2], unescapeOctal(fields[3]), unescapeOctal(fields[4]),
                           *(dash + 1), unescapeOctal(*(dash + 2)), fields[5],
                           fields.end() - dash > 3 ? *(dash + 3) : std::string()});
    }
    return entries;
}

}  // namespace platform
