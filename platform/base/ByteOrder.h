#pragma once
// Bounds-checked little- and big-endian access to byte buffers. Every parse of bytes that come from
// a medium, a file or a request packet goes through these; nothing casts a struct over a buffer.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace platform {

class LeReader {
public:
    explicit LeReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t size() const { return bytes_.size(); }
    bool has(std::size_t offset, std::size_t length) const {
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }
    std::optional<std::uint8_t> u8(std::size_t offset) const {
        if (!has(offset, 1))
            return std::nullopt;
        return bytes_[offset];
    }
    std::optional<std::uint16_t> u16(std::size_t offset) const {
        if (!has(offset, 2))
            return std::nullopt;
        return static_cast<std::uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
    }
    std::optional<std::uint32_t> u32(std::size_t offset) const {
        if (!has(offset, 4))
            return std::nullopt;
        std::uint32_t v = 0;
        for (std::size_t i = 4; i-- > 0;)
            v = (v << 8) | bytes_[offset + i];
        return v;
    }
    std::optional<std::uint64_t> u64(std::size_t offset) const {
        if (!has(offset, 8))
            return std::nullopt;
        std::uint64_t v = 0;
        for (std::size_t i = 8; i-- > 0;)
            v = (v << 8) | bytes_[offset + i];
        return v;
    }
    std::span<const std::uint8_t> bytes(std::size_t offset, std::size_t length) const {
        if (!has(offset, length))
            return {};
        return bytes_.subspan(offset, length);
    }

private:
    std::span<const std::uint8_t> bytes_;
};

// The same for big-endian data (Motorola byte order), e.g. "MM" TIFF files.
class BeReader {
public:
    explicit BeReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t size() const { return bytes_.size(); }
    bool has(std::size_t offset, std::size_t length) const {
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }
    std::optional<std::uint8_t> u8(std::size_t offset) const {
        if (!has(offset, 1))
            return std::nullopt;
        return bytes_[offset];
    }
    std::optional<std::uint16_t> u16(std::size_t offset) const {
        if (!has(offset, 2))
            return std::nullopt;
        return static_cast<std::uint16_t>((bytes_[offset] << 8) | bytes_[offset + 1]);
    }
    std::optional<std::uint32_t> u32(std::size_t offset) const {
        if (!has(offset, 4))
            return std::nullopt;
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i)
            v = (v << 8) | bytes_[offset + i];
        return v;
    }
    std::optional<std::uint64_t> u64(std::size_t offset) const {
        if (!has(offset, 8))
            return std::nullopt;
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < 8; ++i)
            v = (v << 8) | bytes_[offset + i];
        return v;
    }
    std::span<const std::uint8_t> bytes(std::size_t offset, std::size_t length) const {
        if (!has(offset, length))
            return {};
        return bytes_.subspan(offset, length);
    }

private:
    std::span<const std::uint8_t> bytes_;
};

// Writers return false (and write nothing) when the value does not fit.
inline bool putLe(std::span<std::uint8_t> out, std::size_t offset, std::uint64_t value,
                  std::size_t width) {
    if (offset > out.size() || width > out.size() - offset)
        return false;
    for (std::size_t i = 0; i < width; ++i)
        out[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return true;
}
inline bool putLe8(std::span<std::uint8_t> out, std::size_t offset, std::uint8_t v) {
    return putLe(out, offset, v, 1);
}
inline bool putLe16(std::span<std::uint8_t> out, std::size_t offset, std::uint16_t v) {
    return putLe(out, offset, v, 2);
}
inline bool putLe32(std::span<std::uint8_t> out, std::size_t offset, std::uint32_t v) {
    return putLe(out, offset, v, 4);
}
inline bool putLe64(std::span<std::uint8_t> out, std::size_t offset, std::uint64_t v) {
    return putLe(out, offset, v, 8);
}

}  // namespace platform
