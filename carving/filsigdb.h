#pragma once
// The file-signature database "filsigdm.dat": records that name a file type by its extension,
// describe up to three byte patterns at fixed offsets from the file start and a rule for reading
// the file's size from its header; the index that groups the records by the offset of their
// first pattern byte, and the matching that the signature-mode scan runs on every sector.

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "carving/SignatureDatabaseRules.h"

class THashTable;

struct TSigPart {
    std::uint8_t length = 0;
    std::vector<std::uint8_t> pattern;  // empty: the part is not defined
    std::int32_t offset = 0;

    bool defined() const { return !pattern.empty(); }
};

class TFileSig {
public:
    TFileSig();

    QByteArray extension;  // letters and digits only once loaded; appended after a point
    QByteArray description;
    QByteArray vendor;
    QByteArray ver;
    QByteArray subver;
    std::array<TSigPart, 3> parts;
    std::int32_t defaultSize = 0;
    std::int32_t sizeWidth = 0;
    std::int32_t sizeOffset = 0;
    std::int32_t sizeMultiplier = 0;
    std::int32_t sizeAddend = 0;

    // The pattern byte at position p of the first defined part covering it, or -1.
    int getOfsValue(std::int64_t p) const;
    // Smallest offset of a defined part; 2147483647 when none is defined.
    std::int32_t getMinOfs() const;
    // Largest offset + length - 1 of a defined part (clamped to 32 bits); 0 when none is defined.
    std::int32_t getMaxOfs() const;
    std::int32_t getSigPartsLen() const;

    // Sort order of the index: position by position from 0 (an uncovered position counts as -1),
    // then the record whose patterns end further out after the other. Negative: a before b.
    static int compare(const TFileSig& a, const TFileSig& b);

    // True when the record can ever match: part 0 is defined and every defined part lies at a
    // non-negative offset whose end fits in 32 bits.
    bool isComparable() const;
    // True when every defined part lies within data and equals it (part 0 must be defined).
    bool matches(std::span<const std::uint8_t> data) const;
    // The first defined part that does not lie wholly within data, or nullptr.
    const TSigPart* partBeyond(std::span<const std::uint8_t> data) const;
    // The size rule applied to data: field value x multiplier + addend, 32-bit wrap-around;
    // 0 without a size field or when the field is not wholly within data.
    std::int32_t computeSize(std::span<const std::uint8_t> data) const;

    std::int64_t maxOfs64() const;
};

class TFileSigDataBase {
public:
    static constexpr int kMagicFieldSize = 45;

    struct Header {
        std::int32_t size = 0;  // H: the records begin at 4 + H
        std::array<std::uint8_t, kMagicFieldSize> magic{};
    };

    // One group of the index: the records whose first pattern byte lies at `offset`, in
    // positions firstIndex..lastIndex of indexedRecords(). The byte table of all groups maps
    // (group number, byte value) to the position of the group's first record with that byte
    // there; a group costs a few dozen bytes however few records it holds.
    struct IndexGroup {
        std::int32_t firstIndex = 0;
        std::int32_t offset = 0;
        std::int32_t lastIndex = -1;
    };

    // Bounds for files from outside: more records than this, or a record body whose fields
    // reach beyond its first kMaxBodyRead bytes, make the file damaged or foreign. A record's
    // fields need well under a kilobyte (three patterns of at most 255 bytes).
    static constexpr std::int64_t kMaxRecords = 1'000'000;
    static constexpr std::int32_t kMaxBodyRead = 64 * 1024;

    // rules: the program's rules; the recovery program's by default.
    explicit TFileSigDataBase(SignatureDatabaseRules rules = {});
    ~TFileSigDataBase();
    TFileSigDataBase(const TFileSigDataBase&) = delete;
    TFileSigDataBase& operator=(const TFileSigDataBase&) = delete;

    QString fileName;

    // Appends the records of the file to the list. Failures are shown to the user ("Cannot find
    // signature database %s!", "Signature database %s has bad format!") and give false; records
    // read before a damaged one stay. Call buildIndex afterwards.
    bool load(const QString& file);
    // clearList, then load fileName.
    bool reload();
    void clearList();

    // Sorts the list and rebuilds the index groups.
    void buildIndex();
    // The best record matching the bytes that start at data (data.size() bytes available) and
    // the size its rule computes (0 when none), or nullptr and 0. Allocates nothing.
    const TFileSig* findSignature(std::span<const std::uint8_t> data, std::int32_t& size) const;

    // The real extension (with its point, e.g. ".DOC") of a compound document, read from the
    // names and contents of its streams; false, and extension unchanged, when the file does not
    // exist, is not a compound file, or no rule applies.
    bool detectStorageFile(const QString& fileName, QString& extension) const;

    const std::vector<std::unique_ptr<TFileSig>>& list() const { return list_; }
    int count() const { return static_cast<int>(list_.size()); }
    const Header& header() const { return header_; }
    const std::vector<IndexGroup>& indexGroups() const { return groups_; }
    const std::vector<const TFileSig*>& indexedRecords() const { return indexed_; }

private:
    void clearIndex();

    SignatureDatabaseRules rules_;
    Header header_;
    std::vector<std::unique_ptr<TFileSig>> list_;
    std::vector<const TFileSig*> indexed_;   // comparable records in sorted order
    std::vector<std::int16_t> indexedByte_;  // each indexed record's byte at its group offset
    std::vector<IndexGroup> groups_;
    // Key: group number x 256 + byte value; value: the entry of runStarts_ holding the position
    // of the group's first record with that byte.
    std::unique_ptr<THashTable> byteTable_;
    std::vector<std::int32_t> runStarts_;  // reserved in full before the table points into it
};
