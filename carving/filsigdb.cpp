/*
 * Loads a signature database of scrambled records into TFileSig objects, indexes them, and finds
 * the signature with the longest matching patterns for a buffer. load reads a plain header and
 * then records made of a 4-byte length and a scrambled body, which parseBody decodes field by
 * field; SignatureDatabaseRules decides how damage is handled, what is logged and what the user is
 * told. buildIndex must run after each load: it sorts the list with TFileSig::compare, keeps the
 * records that can match, and groups them by their lowest pattern offset, with a hash table from
 * group and byte to the first record carrying that byte. findSignature uses that table to test
 * only records whose first byte agrees with the data. The index holds raw pointers into list_, so
 * any change to the list clears the index first.
 */
#include "carving/filsigdb.h"

#include "carving/CryptedFileStream.h"
#include "carving/HashTables.h"
#include "platform/base/ByteOrder.h"
#include "platform/base/FormatText.h"
#include "platform/base/LogSink.h"
#include "platform/desktop/Prompt.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr char kMagicText[] = "FILESIGDB";
constexpr std::size_t kMagicLength = sizeof(kMagicText) - 1;
constexpr std::int64_t kHeaderBytes = 4 + TFileSigDataBase::kMagicFieldSize;

// The load errors are plain English message boxes.
void showLoadError(const QString& caption, const QString& format, const QString& file) {
    platform::PromptRequest request;
    request.caption = caption;
    // FormatText puts the file path in place of the format's %s.
    request.text = FormatText(format, {fmtStr(file)});
    request.icon = platform::PromptIcon::Error;
    request.buttons = platform::PromptButtons::Ok;
    platform::showPrompt(request);
}

// Reads the fields of one unscrambled record body; every read stays within the body.
class BodyReader {
public:
    // Each read moves the cursor only when it succeeds, so a failed field leaves the cursor at
    // that field's start.
    explicit BodyReader(std::span<const std::uint8_t> body) : reader_(body) {}

    bool i32(std::int32_t& out) {
        const auto v = reader_.u32(pos_);
        if (!v)
            return false;
        // The field is little-endian, and values above INT32_MAX come out negative.
        out = static_cast<std::int32_t>(*v);
        pos_ += 4;
        return true;
    }
    bool u8(std::uint8_t& out) {
        const auto v = reader_.u8(pos_);
        if (!v)
            return false;
        out = *v;
        pos_ += 1;
        return true;
    }
    bool bytes(std::size_t n, std::span<const std::uint8_t>& out) {
        if (!reader_.has(pos_, n))
            return false;
        out = reader_.bytes(pos_, n);
        pos_ += n;
        return true;
    }
    // A 32-bit length n and n bytes of text; empty for n <= 0.
    bool text(QByteArray& out) {
        std::int32_t n = 0;
        if (!i32(n))
            return false;
        out.clear();
        // A negative length is read as empty text, not as damage; for n = -1 only the 4 length
        // bytes are consumed.
        if (n <= 0)
            return true;
        std::span<const std::uint8_t> raw;
        if (!bytes(static_cast<std::size_t>(n), raw))
            return false;
        out = QByteArray(reinterpret_cast<const char*>(raw.data()), static_cast<qsizetype>(n));
        return true;
    }

private:
    platform::LeReader reader_;
    std::size_t pos_ = 0;
};

bool isSafeExtensionChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The extension becomes part of a file name: anything but ASCII letters and digits (path
// separators, points, control characters, NUL, bytes above 127) is replaced by '_'.
QByteArray safeExtension(const QByteArray& raw) {
    // Example: '../x' becomes '___x', and an empty extension stays empty.
    QByteArray out = raw;
    for (char& c : out)
        if (!isSafeExtensionChar(c))
            c = '_';
    return out;
}

// Reads the fields of one unscrambled record body in their order; false at the first field the
// body does not hold whole (the fields before it are kept).
bool parseBody(std::span<const std::uint8_t> body, TFileSig& sig) {
    // Field order: extension, description, vendor, ver and subver as texts; then for each part a
    // one-byte length, that many pattern bytes and a 32-bit offset; then defaultSize, sizeWidth,
    // sizeOffset, sizeMultiplier and sizeAddend.
    BodyReader r(body);
    QByteArray extension;
    if (!r.text(extension))
        return false;
    // The extension is made ready for a file name here, so it holds only letters, digits and '_'
    // before any other field is read.
    sig.extension = safeExtension(extension);
    if (!r.text(sig.description) || !r.text(sig.vendor) || !r.text(sig.ver) || !r.text(sig.subver))
        return false;
    for (TSigPart& part : sig.parts) {
        // A part with length 0 reads no pattern bytes but still reads its offset.
        if (!r.u8(part.length))
            return false;
        std::span<const std::uint8_t> pattern;
        if (!r.bytes(part.length, pattern))
            return false;
        part.pattern.assign(pattern.begin(), pattern.end());
        if (!r.i32(part.offset))
            return false;
    }
    return r.i32(sig.defaultSize) && r.i32(sig.sizeWidth) && r.i32(sig.sizeOffset) &&
           r.i32(sig.sizeMultiplier) && r.i32(sig.sizeAddend);
}

// Quicksort with the middle item as pivot (Hoare partition); equal records end in the order
// this partitioning leaves. The smaller side is sorted by recursion, the larger in the loop,
// so a hostile order cannot exhaust the stack.
template <typename Item, typename Compare>
void quickSort(std::vector<Item>& items, std::ptrdiff_t low, std::ptrdiff_t high, Compare cmp) {
    while (low < high) {
        std::ptrdiff_t i = low;
        std::ptrdiff_t j = high;
        const auto& pivotRef = items[static_cast<std::size_t>(low + (high - low) / 2)];
        // Items are pointers, and pivot holds the address of the record itself rather than of its
        // slot, so the swaps below, which move slots, do not change the pivot during a partition.
        const auto* pivot = &*pivotRef;
        do {
            while (cmp(*items[static_cast<std::size_t>(i)], *pivot) < 0)
                ++i;
            while (cmp(*items[static_cast<std::size_t>(j)], *pivot) > 0)
                --j;
            if (i <= j) {
                std::swap(items[static_cast<std::size_t>(i)], items[static_cast<std::size_t>(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        // Recursing only into the smaller side bounds the depth at about log2 of the count; 1000
        // records go about 10 levels deep at most.
        if (j - low < high - i) {
            quickSort(items, low, j, cmp);
            low = i;
        } else {
            quickSort(items, i, high, cmp);
            high = j;
        }
    }
}

// The byte table's key of a byte value in a group; the record limit keeps it within 31 bits.
std::int32_t byteKey(std::size_t group, int byte) {
    // Example: group 2 and byte 7 give 519; each group owns 256 keys, so keys of different groups
    // never collide.
    return static_cast<std::int32_t>(group * 256 + static_cast<std::size_t>(byte));
}

}  // namespace

// --- TFileSig ---

TFileSig::TFileSig() {
    platform::logLine(QStringLiteral("TFileSig.create"));
}

// Returns the pattern byte at file position p from the first defined part that covers it, in part
// order; a negative p or a position no part covers gives -1, which compare treats as lower than
// any byte.
int TFileSig::getOfsValue(std::int64_t p) const {
    if (p < 0)
        return -1;
    for (const TSigPart& part : parts) {
        if (!part.defined())
            continue;
        const std::int64_t rel = p - part.offset;
        if (rel >= 0 && rel < static_cast<std::int64_t>(part.pattern.size()))
            return part.pattern[static_cast<std::size_t>(rel)];
    }
    return -1;
}

std::int32_t TFileSig::getMinOfs() const {
    // With no defined part the result stays INT32_MAX.
    std::int32_t best = std::numeric_limits<std::int32_t>::max();
    for (const TSigPart& part : parts)
        if (part.defined())
            best = std::min(best, part.offset);
    return best;
}

// The last position a part covers, or 0 when no part is defined. Example: a part at offset 4 with
// 3 bytes ends at 6.
std::int64_t TFileSig::maxOfs64() const {
    bool any = false;
    std::int64_t best = 0;
    for (const TSigPart& part : parts) {
        if (!part.defined())
            continue;
        const std::int64_t end = static_cast<std::int64_t>(part.offset) +
                                 static_cast<std::int64_t>(part.pattern.size()) - 1;
        best = any ? std::max(best, end) : end;
        any = true;
    }
    return best;
}

std::int32_t TFileSig::getMaxOfs() const {
    // A part ending beyond 32 bits is reported as INT32_MAX instead of wrapping.
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(maxOfs64(), std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()));
}

std::int32_t TFileSig::getSigPartsLen() const {
    std::int32_t total = 0;
    for (const TSigPart& part : parts)
        if (part.defined())
            total += static_cast<std::int32_t>(part.pattern.size());
    return total;
}

// Orders records by their bytes position by position from 0 up to the smaller of the two last
// positions, an uncovered position counting -1, and then by last position, smaller first. As a
// result, records with a higher lowest offset sort first, and records with the same lowest offset
// sort by their byte there, ascending; buildIndex and findSignature depend on this order.
int TFileSig::compare(const TFileSig& a, const TFileSig& b) {
    const std::int64_t ma = a.maxOfs64();
    const std::int64_t mb = b.maxOfs64();
    const std::int64_t n = std::min(ma, mb);
    // Positions that neither record covers compare equal (-1 against -1), so only the covered
    // ranges up to n are walked; a part far out costs nothing.
    struct Range {
        std::int64_t first;
        std::int64_t last;
    };
    std::array<Range, 6> ranges{};
    std::size_t count = 0;
    for (const TFileSig* sig : {&a, &b}) {
        for (const TSigPart& part : sig->parts) {
            if (!part.defined())
                continue;
            const std::int64_t first = std::max<std::int64_t>(part.offset, 0);
            const std::int64_t last =
                std::min<std::int64_t>(static_cast<std::int64_t>(part.offset) +
                                           static_cast<std::int64_t>(part.pattern.size()) - 1,
                                       n);
            // Example: a has {1,2} at 0, while b has {1} at 0 and {9} at 5; n is 1, so b's far
            // part is dropped, and at position 1 a's 2 beats b's -1, so a sorts after b.
            if (first <= last)
                ranges[count++] = Range{first, last};
        }
    }
    // At most six ranges: a plain insertion sort by start.
    for (std::size_t k = 1; k < count; ++k)
        for (std::size_t m = k; m > 0 && ranges[m].first < ranges[m - 1].first; --m)
            std::swap(ranges[m], ranges[m - 1]);
    std::int64_t next = 0;
    for (std::size_t k = 0; k < count; ++k) {
        // next skips positions that an earlier, overlapping range already compared.
        for (std::int64_t p = std::max(next, ranges[k].first); p <= ranges[k].last; ++p) {
            const int va = a.getOfsValue(p);
            const int vb = b.getOfsValue(p);
            if (va != vb)
                return va < vb ? -1 : 1;
        }
        next = std::max(next, ranges[k].last + 1);
    }
    if (ma != mb)
        return ma < mb ? -1 : 1;
    return 0;
}

bool TFileSig::isComparable() const {
    // These are the conditions for entering the index: part 0 defined, no negative offset, and no
    // part ending beyond INT32_MAX, so every position fits the group offsets.
    if (!parts[0].defined())
        return false;
    for (const TSigPart& part : parts) {
        if (!part.defined())
            continue;
        if (part.offset < 0)
            return false;
        if (static_cast<std::int64_t>(part.offset) +
                static_cast<std::int64_t>(part.pattern.size()) >
            std::numeric_limits<std::int32_t>::max())
            return false;
    }
    return true;
}

bool TFileSig::matches(std::span<const std::uint8_t> data) const {
    // Every defined part must lie wholly inside data and equal its pattern; the bound is tested as
    // length > size - offset so it cannot overflow.
    if (!parts[0].defined())
        return false;
    for (const TSigPart& part : parts) {
        if (!part.defined())
            continue;
        if (part.offset < 0)
            return false;
        const auto offset = static_cast<std::size_t>(part.offset);
        const std::size_t length = part.pattern.size();
        if (offset > data.size() || length > data.size() - offset)
            return false;
        if (std::memcmp(data.data() + offset, part.pattern.data(), length) != 0)
            return false;
    }
    return true;
}

const TSigPart* TFileSig::partBeyond(std::span<const std::uint8_t> data) const {
    // Returns the first defined part with a non-negative offset that data does not hold whole, or
    // nullptr when all of them fit; parts with a negative offset are passed over.
    for (const TSigPart& part : parts) {
        if (!part.defined() || part.offset < 0)
            continue;
        const auto offset = static_cast<std::size_t>(part.offset);
        if (offset > data.size() || part.pattern.size() > data.size() - offset)
            return &part;
    }
    return nullptr;
}

std::int32_t TFileSig::computeSize(std::span<const std::uint8_t> data) const {
    // Reads a little-endian value of sizeWidth bytes at sizeOffset and returns value * multiplier
    // + addend, computed modulo 2^32 and then read as signed. A positive width other than 1, 2 or
    // 4 reads nothing, so the result is the addend alone. Example: a u16 value of 100 with
    // multiplier 512 and addend 16 gives 51216.
    if (sizeWidth <= 0)
        return 0;
    std::uint32_t value = 0;
    if (sizeWidth == 1 || sizeWidth == 2 || sizeWidth == 4) {
        // A negative offset, or a value the data does not hold, gives 0.
        if (sizeOffset < 0)
            return 0;
        const platform::LeReader reader(data);
        const auto at = static_cast<std::size_t>(sizeOffset);
        if (sizeWidth == 1) {
            const auto v = reader.u8(at);
            if (!v)
                return 0;
            value = *v;
        } else if (sizeWidth == 2) {
            const auto v = reader.u16(at);
            if (!v)
                return 0;
            value = *v;
        } else {
            const auto v = reader.u32(at);
            if (!v)
                return 0;
            value = *v;
        }
    }
    const std::uint32_t size =
        value * static_cast<std::uint32_t>(sizeMultiplier) + static_cast<std::uint32_t>(sizeAddend);
    return static_cast<std::int32_t>(size);
}

// --- TFileSigDataBase ---

TFileSigDataBase::TFileSigDataBase(SignatureDatabaseRules rules) : rules_(std::move(rules)) {
    platform::logLine(QStringLiteral("TFileSigDatabase.create"));
}

TFileSigDataBase::~TFileSigDataBase() = default;

void TFileSigDataBase::clearList() {
    // The index is cleared first because it points into list_.
    clearIndex();
    list_.clear();
}

void TFileSigDataBase::clearIndex() {
    groups_.clear();
    byteTable_.reset();
    runStarts_.clear();
    indexed_.clear();
    indexedByte_.clear();
}

bool TFileSigDataBase::reload() {
    // Empties the list before loading fileName; load alone keeps the records already held and adds
    // new ones to them.
    clearList();
    return load(fileName);
}

bool TFileSigDataBase::load(const QString& file) {
    // The index points into the list; it is rebuilt by buildIndex after every load.
    clearIndex();
    if (rules_.logLoad)
        platform::logLine(QStringLiteral("Filesigdb: ") + file);
    TCryptedFileStream stream;
    // A file that cannot be opened shows the cannot-find message and fails; every later failure
    // goes through badFormat, which closes the stream first.
    if (!stream.open(file, TCryptedFileStream::Mode::Read)) {
        showLoadError(rules_.errorCaption, rules_.cannotFindText, file);
        return false;
    }
    const auto badFormat = [&] {
        stream.close();
        showLoadError(rules_.errorCaption, rules_.badFormatText, file);
        return false;
    };
    // The end of what the file holds: damage when the rules say so, else the load ends here.
    const auto endOfRecords = [&] {
        if (!rules_.keepDamagedRecords)
            return badFormat();
        stream.close();
        return true;
    };

    // The header is read unscrambled: a 4-byte little-endian size, then the magic field, whose
    // first byte is the length byte and whose next nine bytes are the letters.
    std::array<std::uint8_t, kHeaderBytes> head{};
    if (stream.read(head) != head.size())
        return badFormat();
    if ((rules_.checkMagicLength && head[4] != kMagicLength) ||
        std::memcmp(head.data() + 5, kMagicText, kMagicLength) != 0)
        return badFormat();
    header_.size = static_cast<std::int32_t>(*platform::LeReader(head).u32(0));
    std::copy(head.begin() + 4, head.end(), header_.magic.begin());
    if (rules_.logLoad)
        platform::logLine(QStringLiteral("hdr ok"));

    const std::int64_t fileSize = stream.size();
    // The size counts the bytes after its own 4, so records begin at 4 + size; header bytes beyond
    // the magic field are passed over by the seek.
    const std::int64_t recordsStart = 4 + static_cast<std::int64_t>(header_.size);
    // The header must at least hold its magic field and must end within the file.
    if (recordsStart < kHeaderBytes || recordsStart > fileSize || !stream.seek(recordsStart))
        return badFormat();

    std::int64_t position = recordsStart;
    std::vector<std::uint8_t> body;
    bool ended = false;
    // A file that ends exactly at a record boundary ends the loop normally, and a header that
    // reaches the end of the file loads no records at all.
    while (position < fileSize && !ended) {
        std::array<std::uint8_t, 4> lengthField{};
        // Fewer than 4 bytes left for a length, or a negative length, marks the end of what the
        // file holds.
        if (fileSize - position < 4 || stream.read(lengthField) != lengthField.size())
            return endOfRecords();
        const auto length = static_cast<std::int32_t>(*platform::LeReader(lengthField).u32(0));
        if (length < 0)
            return endOfRecords();
        std::int64_t bodyLength = length;
        if (length > fileSize - position - 4) {
            if (!rules_.keepDamagedRecords)
                return badFormat();
            // The end of the file cuts this record short: it is the last one.
            bodyLength = fileSize - position - 4;
            ended = true;
        }

        // The record limit fails the load whatever keepDamagedRecords says.
        if (static_cast<std::int64_t>(list_.size()) >= kMaxRecords)
            return badFormat();
        auto sig = std::make_unique<TFileSig>();
        // The fields lie at the start of the body; a long surplus is skipped unread.
        const auto wanted =
            static_cast<std::size_t>(std::min<std::int64_t>(bodyLength, kMaxBodyRead));
        body.resize(wanted);
        // Only the body is descrambled: the flag is set just for this read, so the next length
        // field is read plain.
        stream.setScrambled(true);
        const std::size_t got = stream.read(body);
        stream.setScrambled(false);
        body.resize(got);
        const bool parsed = parseBody(body, *sig);
        // With keepDamagedRecords a short or unparsable body is kept, holding the fields parseBody
        // managed to fill.
        if ((got != wanted || !parsed) && !rules_.keepDamagedRecords)
            return badFormat();
        list_.push_back(std::move(sig));

        // Surplus bytes at the end of a body are skipped.
        position += 4 + static_cast<std::int64_t>(length);
        if (!ended && !stream.seek(position))
            return endOfRecords();
    }
    stream.close();
    if (rules_.logLoad)
        platform::logLine(QStringLiteral("filsigdb item count: %1").arg(list_.size()));
    return true;
}

void TFileSigDataBase::buildIndex() {
    // After the sort by compare, comparable records with the same lowest offset are adjacent and
    // ascend by their byte at that offset, so each group is one stretch of indexed_ and each byte
    // value forms one run within it.
    quickSort(list_, 0, static_cast<std::ptrdiff_t>(list_.size()) - 1, TFileSig::compare);
    clearIndex();

    // Records that can never match (no part 0, a part before the file start or past 32 bits)
    // stay out of the index; the groups have no fixed limit.
    for (const auto& sig : list_)
        if (sig->isComparable())
            indexed_.push_back(sig.get());
    indexedByte_.reserve(indexed_.size());

    // One run per byte value and group at most: the entries never move once the table
    // points at them.
    runStarts_.reserve(indexed_.size());
    byteTable_ = std::make_unique<THashTable>();
    IndexGroup* group = nullptr;
    int previousByte = -1;
    for (std::size_t i = 0; i < indexed_.size(); ++i) {
        const TFileSig& sig = *indexed_[i];
        const std::int32_t ofs = sig.getMinOfs();
        const auto index = static_cast<std::int32_t>(i);
        if (group == nullptr || ofs != group->offset) {
            // A new group starts at this record; its last index begins one before it and is raised
            // as records join the group.
            groups_.push_back(IndexGroup{index, ofs, index - 1});
            group = &groups_.back();
            previousByte = -1;
        }
        const int b = sig.getOfsValue(ofs);  // 0..255: part 0 defines the minimum offset or more
        indexedByte_.push_back(static_cast<std::int16_t>(b));
        if (b != previousByte) {
            // Example: a group holding bytes 3, 3 and 7 at indices 0 to 2 gets runs at 0 and 2,
            // keyed by (group, 3) and (group, 7).
            runStarts_.push_back(index);
            byteTable_->Insert(byteKey(groups_.size() - 1, b), &runStarts_.back());
        }
        group->lastIndex = index;
        previousByte = b;
    }
}

const TFileSig* TFileSigDataBase::findSignature(std::span<const std::uint8_t> data,
                                                std::int32_t& size) const {
    // size stays 0 when nothing matches or when computeSizes is clear.
    size = 0;
    if (data.empty())
        return nullptr;
    const TFileSig* best = nullptr;
    std::int32_t bestLength = 0;
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        const IndexGroup& group = groups_[g];
        // A group whose offset lies at or beyond the end of data cannot match and is skipped.
        if (static_cast<std::uint64_t>(group.offset) >= data.size())
            continue;
        const std::uint8_t byte = data[static_cast<std::size_t>(group.offset)];
        const auto* start = static_cast<const std::int32_t*>(byteTable_->Get(byteKey(g, byte)));
        if (start == nullptr)
            continue;
        // Starting at the run's first record, records are tried until the group ends or their byte
        // exceeds the data's; a record with an equal byte may still fail on its later parts.
        for (std::int32_t i = *start; i <= group.lastIndex; ++i) {
            if (indexedByte_[static_cast<std::size_t>(i)] > byte)
                break;
            const TFileSig* sig = indexed_[static_cast<std::size_t>(i)];
            if (!sig->matches(data)) {
                // A failed record is reported only when one of its parts reaches past the data,
                // and only its first such part is told.
                if (rules_.onBufferTooSmall)
                    if (const TSigPart* part = sig->partBeyond(data))
                        rules_.onBufferTooSmall(part->length, part->offset, data.size());
                continue;
            }
            const std::int32_t length = sig->getSigPartsLen();
            // The longest total pattern wins; on a tie the record met first stays, which is the
            // one from the group with the higher lowest offset, or the earlier one in sort order.
            if (best == nullptr || length > bestLength) {
                best = sig;
                bestLength = length;
            }
        }
    }
    if (best != nullptr && rules_.computeSizes)
        size = best->computeSize(data);
    return best;
}
