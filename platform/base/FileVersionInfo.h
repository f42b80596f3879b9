#pragma once
// The fixed version block of a program file. Each of our programs carries it in a section of its
// own (".tembrix_version") of its ELF file: thirteen little-endian 32-bit words, the first the
// signature 0xFEEF04BD, then the structure version and the file version as two words
// (major << 16 | minor, release << 16 | build), then the product version and the flags.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform {

struct FixedFileInfo {
    std::uint32_t signature = 0;
    std::uint32_t structVersion = 0;
    std::uint32_t fileVersionMS = 0;
    std::uint32_t fileVersionLS = 0;
    std::uint32_t productVersionMS = 0;
    std::uint32_t productVersionLS = 0;
    std::uint32_t fileFlagsMask = 0;
    std::uint32_t fileFlags = 0;
    std::uint32_t fileOS = 0;
    std::uint32_t fileType = 0;
    std::uint32_t fileSubtype = 0;
    std::uint32_t fileDateMS = 0;
    std::uint32_t fileDateLS = 0;
};

inline constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BDu;
inline constexpr std::size_t kFixedFileInfoSize = 13 * 4;

// Reads the version block of the program file at path. Nothing when the file cannot be read,
// is not a little-endian 64-bit ELF file, has no such section, or the block is cut short or
// lacks the signature.
std::optional<FixedFileInfo> readFileVersion(const std::string& path);

// Decodes the block itself (the section's bytes); nothing when it is short or unsigned.
std::optional<FixedFileInfo> parseFixedFileInfo(std::span<const std::uint8_t> block);

}  // namespace platform
