#pragma once
// Page-aligned memory owned by one object: the stand-in for system-allocated transfer
// buffers, usable for unbuffered (O_DIRECT) reads.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace platform {

class AlignedBuffer {
public:
    AlignedBuffer() = default;
    explicit AlignedBuffer(std::size_t size, std::size_t alignment = 4096) {
        void* p = nullptr;
        if (size != 0 && posix_memalign(&p, alignment, size) == 0) {
            data_ = static_cast<std::uint8_t*>(p);
            size_ = size;
        }
    }
    ~AlignedBuffer() { std::free(data_); }
    AlignedBuffer(AlignedBuffer&& o) noexcept : data_(o.data_), size_(o.size_) {
        o.data_ = nullptr;
        o.size_ = 0;
    }
    AlignedBuffer& operator=(AlignedBuffer&& o) noexcept {
        if (this != &o) {
            std::free(data_);
            data_ = o.data_;
            size_ = o.size_;
            o.data_ = nullptr;
            o.size_ = 0;
        }
        return *this;
    }
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;

    bool valid() const { return data_ != nullptr; }
    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::span<std::uint8_t> span() { return {data_, size_}; }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace platform
