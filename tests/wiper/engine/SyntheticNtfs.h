#pragma once
// NTFS volumes built in memory for the free-MFT-record scrubber's tests: a boot sector, an MFT
// laid out over the runs the test chooses (its $DATA in record 0 and, with several extents, in
// extension records named by an attribute list) and file records that are in use or free, with
// a name or without. Written from the on-disk format, independent of the scrubber's own code.

#include <QString>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

namespace synth {

using Bytes = std::vector<std::uint8_t>;

inline void put(Bytes& b, std::size_t at, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i)
        b.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}
inline std::uint64_t get(std::span<const std::uint8_t> b, std::size_t at, std::size_t width) {
    std::uint64_t v = 0;
    for (std::size_t i = width; i-- > 0;)
        v = (v << 8) | b[at + i];
    return v;
}

// A resident $FILE_NAME attribute.
inline Bytes fileNameAttribute(const QString& name) {
    const std::size_t valueBytes = 66 + 2 * static_cast<std::size_t>(name.size());
    Bytes a((24 + valueBytes + 7) & ~std::size_t{7}, 0);
    put(a, 0, 0x30, 4);
    put(a, 4, a.size(), 4);
    put(a, 16, valueBytes, 4);
    put(a, 20, 24, 2);
    put(a, 24, 5, 8);  // parent folder: the root
    put(a, 24 + 64, static_cast<std::uint64_t>(name.size()), 1);
    put(a, 24 + 65, 1, 1);  // Win32 name space
    for (qsizetype i = 0; i < name.size(); ++i)
        put(a, 24 + 66 + 2 * static_cast<std::size_t>(i), name[i].unicode(), 2);
    return a;
}

// A resident $DATA attribute holding the bytes.
inline Bytes residentData(const Bytes& value) {
    Bytes a((24 + value.size() + 7) & ~std::size_t{7}, 0);
    put(a, 0, 0x80, 4);
    put(a, 4, a.size(), 4);
    put(a, 16, value.size(), 4);
    put(a, 20, 24, 2);
    std::copy(value.begin(), value.end(), a.begin() + 24);
    return a;
}

// The smallest number of bytes that hold the value as signed (or unsigned) little-endian.
inline std::size_t widthOf(std::int64_t v, bool isSigned) {
    for (std::size_t n = 1; n < 8; ++n) {
        const std::int64_t lo = isSigned ? -(std::int64_t{1} << (8 * n - 1)) : 0;
        const std::int64_t hi =
            isSigned ? (std::int64_t{1} << (8 * n - 1)) - 1 : (std::int64_t{1} << (8 * n)) - 1;
        if (v >= lo && v <= hi)
            return n;
    }
    return 8;
}

// A non-resident $DATA extent from firstVcn over the runs {lcn, clusters}; validBytes is written
// in its size fields (the first extent's are the MFT's).
inline Bytes dataExtent(std::uint64_t firstVcn,
                        const std::vector<std::pair<std::uint64_t, std::uint64_t>>& runs,
                        std::uint64_t validBytes) {
    Bytes pairs;
    std::int64_t lcn = 0;
    std::uint64_t clusters = 0;
    for (const auto& [runLcn, length] : runs) {
        const std::int64_t delta = static_cast<std::int64_t>(runLcn) - lcn;
        const std::size_t lw = widthOf(static_cast<std::int64_t>(length), false);
        const std::size_t dw = widthOf(delta, true);
        pairs.push_back(static_cast<std::uint8_t>(lw | (dw << 4)));
        for (std::size_t i = 0; i < lw; ++i)
            pairs.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
        for (std::size_t i = 0; i < dw; ++i)
            pairs.push_back(
                static_cast<std::uint8_t>(static_cast<std::uint64_t>(delta) >> (8 * i)));
        lcn = static_cast<std::int64_t>(runLcn);
        clusters += length;
    }
    pairs.push_back(0);
    Bytes a((64 + pairs.size() + 7) & ~std::size_t{7}, 0);
    put(a, 0, 0x80, 4);
    put(a, 4, a.size(), 4);
    put(a, 8, 1, 1);
    put(a, 10, 64, 2);
    put(a, 16, firstVcn, 8);
    put(a, 24, firstVcn + clusters - 1, 8);
    put(a, 32, 64, 2);
    put(a, 40, validBytes, 8);
    put(a, 48, validBytes, 8);
    put(a, 56, validBytes, 8);
    std::copy(pairs.begin(), pairs.end(), a.begin() + 64);
    return a;
}

// A resident attribute list naming $DATA extents {record, first VCN}.
inline Bytes attributeList(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& extents) {
    const std::size_t valueBytes = 0x20 * extents.size();
    Bytes a((24 + valueBytes + 7) & ~std::size_t{7}, 0);
    put(a, 0, 0x20, 4);
    put(a, 4, a.size(), 4);
    put(a, 16, valueBytes, 4);
    put(a, 20, 24, 2);
    for (std::size_t i = 0; i < extents.size(); ++i) {
        const std::size_t at = 24 + 0x20 * i;
        put(a, at, 0x80, 4);
        put(a, at + 4, 0x20, 2);
        put(a, at + 7, 0x1A, 1);
        put(a, at + 8, extents[i].second, 8);
        put(a, at + 16, extents[i].first | (std::uint64_t{1} << 48), 8);
    }
    return a;
}

// A file record of recordBytes with the attributes, update-sequence array right after the
// 48-byte header, protected with the update sequence number usn.
inline Bytes fileRecord(std::size_t recordBytes, bool inUse, const std::vector<Bytes>& attributes,
                        std::uint16_t usn = 0x0007) {
    Bytes r(recordBytes, 0);
    const std::size_t count = recordBytes / 512 + 1;
    const std::size_t first = (0x30 + 2 * count + 7) & ~std::size_t{7};
    r.at(0) = 'F', r.at(1) = 'I', r.at(2) = 'L', r.at(3) = 'E';
    put(r, 4, 0x30, 2);
    put(r, 6, count, 2);
    put(r, 16, 3, 2);  // sequence number
    put(r, 18, 1, 2);  // links
    put(r, 20, first, 2);
    put(r, 22, inUse ? 1 : 0, 2);
    std::size_t at = first;
    for (const Bytes& a : attributes) {
        std::copy(a.begin(), a.end(), r.begin() + static_cast<std::ptrdiff_t>(at));
        at += a.size();
    }
    put(r, at, 0xFFFFFFFF, 4);
    put(r, 24, at + 8, 4);
    put(r, 28, recordBytes, 4);
    put(r, 40, attributes.size() + 1, 2);
    put(r, 0x30, usn, 2);
    for (std::size_t i = 1; i < count; ++i) {
        put(r, 0x30 + 2 * i, get(r, i * 512 - 2, 2), 2);
        put(r, i * 512 - 2, usn, 2);
    }
    return r;
}

// Decodes the fix-ups of a record read back; false when a 512-byte block does not carry the
// update sequence number.
inline bool unprotect(Bytes& r) {
    const std::size_t usa = get(r, 4, 2);
    const std::size_t count = get(r, 6, 2);
    if (count != r.size() / 512 + 1)
        return false;
    const std::uint64_t usn = get(r, usa, 2);
    for (std::size_t i = 1; i < count; ++i) {
        if (get(r, i * 512 - 2, 2) != usn)
            return false;
        put(r, i * 512 - 2, get(r, usa + 2 * i, 2), 2);
    }
    return true;
}

struct Layout {
    std::uint32_t sectorBytes = 512;
    std::uint32_t sectorsPerCluster = 1;
    std::uint32_t recordBytes = 1024;
    std::uint64_t volumeClusters = 4096;
    // The MFT's $DATA extents, each a list of runs {lcn, clusters}; the first lies in record 0,
    // extent k > 0 in record extentRecords[k - 1] (with an attribute list in record 0).
    std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>> extents;
    std::vector<std::uint64_t> extentRecords;
    std::uint64_t records = 0;  // records in the MFT's valid data
};

class Volume {
public:
    explicit Volume(Layout layout) : layout_(std::move(layout)) {
        clusterBytes_ = std::uint64_t{layout_.sectorBytes} * layout_.sectorsPerCluster;
        image_.assign(layout_.volumeClusters * clusterBytes_, 0);
        Bytes boot(512, 0);
        const char oem[] = "NTFS    ";
        std::copy(oem, oem + 8, boot.begin() + 3);
        put(boot, 0x0B, layout_.sectorBytes, 2);
        put(boot, 0x0D, layout_.sectorsPerCluster, 1);
        put(boot, 0x28, layout_.volumeClusters * layout_.sectorsPerCluster, 8);
        put(boot, 0x30, layout_.extents.front().front().first, 8);
        put(boot, 0x38, 2, 8);
        const std::uint64_t perRecord = layout_.recordBytes;
        if (perRecord >= clusterBytes_)
            put(boot, 0x40, perRecord / clusterBytes_, 1);
        else
            put(boot, 0x40,
                static_cast<std::uint8_t>(-static_cast<int>(std::countr_zero(perRecord))), 1);
        put(boot, 510, 0xAA55, 2);
        std::copy(boot.begin(), boot.end(), image_.begin());
        for (const auto& extent : layout_.extents)
            for (const auto& run : extent)
                for (std::uint64_t c = 0; c < run.second; ++c)
                    clusterOfVcn_.push_back(run.first + c);
        // Every record free and nameless until set.
        for (std::uint64_t n = 0; n < layout_.records; ++n)
            setRecord(n, fileRecord(layout_.recordBytes, n < 24, {}));
        writeExtentRecords();
    }

    void writeExtentRecords() {
        const std::uint64_t valid = layout_.records * layout_.recordBytes;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> listed;
        std::vector<std::uint64_t> firstVcn;
        std::uint64_t vcn = 0;
        for (const auto& extent : layout_.extents) {
            firstVcn.push_back(vcn);
            for (const auto& run : extent)
                vcn += run.second;
        }
        std::map<std::uint64_t, std::vector<Bytes>> attributes;
        for (std::size_t k = 0; k < layout_.extents.size(); ++k) {
            const std::uint64_t record = k == 0 ? 0 : layout_.extentRecords[k - 1];
            listed.emplace_back(record, firstVcn[k]);
            attributes[record].push_back(dataExtent(firstVcn[k], layout_.extents[k], valid));
        }
        if (layout_.extents.size() > 1)
            attributes[0].insert(attributes[0].begin(), attributeList(listed));
        for (auto& [record, list] : attributes)
            setRecord(record, fileRecord(layout_.recordBytes, true, list));
    }

    std::uint64_t positionOf(std::uint64_t mftByte) const {
        return clusterOfVcn_.at(mftByte / clusterBytes_) * clusterBytes_ + mftByte % clusterBytes_;
    }
    void setRecord(std::uint64_t n, const Bytes& record) {
        for (std::size_t i = 0; i < record.size(); ++i)
            image_.at(positionOf(n * layout_.recordBytes + i)) = record[i];
    }
    Bytes record(std::uint64_t n) const {
        Bytes r(layout_.recordBytes);
        for (std::size_t i = 0; i < r.size(); ++i)
            r[i] = image_.at(positionOf(n * layout_.recordBytes + i));
        return r;
    }
    // A named record (in use or free).
    void addFile(std::uint64_t n, bool inUse, const QString& name) {
        setRecord(n, fileRecord(layout_.recordBytes, inUse,
                                {fileNameAttribute(name), residentData(Bytes(40, 'D'))}));
    }

    Bytes& image() { return image_; }
    const Layout& layout() const { return layout_; }

private:
    Layout layout_;
    std::uint64_t clusterBytes_ = 0;
    std::vector<std::uint64_t> clusterOfVcn_;
    Bytes image_;
};

}  // namespace synth
