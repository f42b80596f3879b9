#pragma once
// Writes signature databases in the format the engine loads: a plain header with the magic
// field, then records of a plain 32-bit body length and a scrambled body. Used by the
// build-time generator and by the tests, which also use the low-level pieces to build damaged
// files on purpose.

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TFileSig;

namespace sigdb {

struct PartSpec {
    std::vector<std::uint8_t> pattern;  // empty: no part
    std::int32_t offset = 0;
};

struct RecordSpec {
    std::string extension;
    std::string description;
    std::string vendor;
    std::string ver;
    std::string subver;
    std::array<PartSpec, 3> parts;
    std::int32_t defaultSize = 0;
    std::int32_t sizeWidth = 0;
    std::int32_t sizeOffset = 0;
    std::int32_t sizeMultiplier = 0;
    std::int32_t sizeAddend = 0;
};

inline constexpr std::int32_t kStandardHeaderLength = 45;

// 4 bytes of H, then the magic field (length byte and text) padded with zeros to
// max(H, 45) bytes.
std::vector<std::uint8_t> encodeHeader(std::int32_t headerLength = kStandardHeaderLength,
                                       std::string_view magic = "FILESIGDB");
// The record body in plain form (before scrambling). Patterns longer than 255 bytes are cut.
std::vector<std::uint8_t> encodeBody(const RecordSpec& record);
// Appends one record: the length field (declaredLength, or the body's size) plain and the body
// scrambled.
void appendRecord(std::vector<std::uint8_t>& file, std::span<const std::uint8_t> plainBody,
                  std::optional<std::int32_t> declaredLength = std::nullopt);
// A whole database in memory.
std::vector<std::uint8_t> encodeDatabase(const std::vector<RecordSpec>& records);

// Writes a database through the engine's scrambling file stream; on failure returns false
// and describes the problem in error.
bool writeDatabase(const QString& path, const std::vector<RecordSpec>& records, QString& error);

// The record as the engine sees it after loading.
std::unique_ptr<TFileSig> toFileSig(const RecordSpec& record);

}  // namespace sigdb
