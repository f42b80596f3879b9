#pragma once
// Read-only access to OLE compound files (structured storage): the root storage of a file, its
// streams, and a walk over every element of the storage tree. Hostile input is expected (the
// files come from carved data): every walk is bounded in depth, element count and bytes read.

#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

// The statistics record of one element as the storage gives it.
struct TStatStg {
    static constexpr std::int32_t kStorage = 1;
    static constexpr std::int32_t kStream = 2;

    QString name;
    std::int32_t type = 0;  // kStorage or kStream
    std::uint64_t size = 0;
    QDateTime modified;  // invalid when the storage keeps none
    QDateTime created;
    QDateTime accessed;
    std::uint32_t mode = 0;
    std::uint32_t locksSupported = 0;
    std::array<std::uint8_t, 16> classId{};
    std::uint32_t stateBits = 0;
};

class TStorage;

// A read-only stream over one stream of a storage. Writing and resizing do nothing.
class TStorageStream {
public:
    enum class Origin { Beginning, Current, End };

    ~TStorageStream();
    TStorageStream(const TStorageStream&) = delete;
    TStorageStream& operator=(const TStorageStream&) = delete;

    // Bytes read into buffer (0 without a stream, at the end, or when the storage's read budget
    // is spent).
    std::int64_t Read(std::span<std::uint8_t> buffer);
    // The new position, or -1 when the stream cannot move there. Seeking 0 bytes from the end
    // answers the size without moving.
    std::int64_t Seek(std::int64_t offset, Origin origin);
    std::int64_t Write(std::span<const std::uint8_t> /*buffer*/) { return 0; }
    void SetSize(std::int64_t /*size*/) {}
    std::int64_t size() { return Seek(0, Origin::End); }

private:
    friend class TStorage;
    struct Handle;
    TStorageStream(std::unique_ptr<Handle> handle, std::int64_t& budget);

    std::unique_ptr<Handle> handle_;
    std::int64_t& budget_;  // bytes the owning storage may still read
};

class TStorage {
public:
    // Bounds of every walk and of all stream reads of one opened file.
    static constexpr int kMaxDepth = 16;
    static constexpr int kMaxElements = 4096;
    static constexpr std::int64_t kMaxBytesRead = 4 * 1024 * 1024;
    static constexpr int kMaxNameLength = 2047;

    // Receives each element (after the elements of a sub-storage), its nesting depth (0 for the
    // root's elements) and the user data; returns true to go on with the element's level.
    using EnumerateCallback = std::function<bool(const TStatStg&, int depth, void* userData)>;

    TStorage();
    ~TStorage();
    TStorage(const TStorage&) = delete;
    TStorage& operator=(const TStorage&) = delete;

    // Closes what was open; true when the file is a compound file and its root storage opens
    // read-only. Names longer than kMaxNameLength characters are refused.
    bool open(const QString& fileName);
    void close();
    bool isOpen() const { return root_ != nullptr; }

    // A stream of the root storage by its name; nullptr when no storage is open or the stream
    // cannot be opened.
    std::unique_ptr<TStorageStream> openStream(const QString& name);

    // Walks the storage tree depth first in the order the storage gives its elements.
    void enumerate(const EnumerateCallback& callback, void* userData);

private:
    struct Node;
    enum class LevelEnd { Continue, StopWalk };
    LevelEnd enumerateLevel(Node& storage, int depth, const EnumerateCallback& callback,
                            void* userData);

    std::unique_ptr<Node> root_;
    int elementsLeft_ = 0;
    std::int64_t bytesLeft_ = 0;
};
