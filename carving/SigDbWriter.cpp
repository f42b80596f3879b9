/*
 * Builds signature database files: a 32-bit header length and a zero-padded magic field, then, per
 * record, a plain 32-bit body length and the body scrambled. encodeBody fixes the body layout that
 * both encodeDatabase (in memory) and writeDatabase (through the file stream) emit. encodeHeader
 * and appendRecord accept lengths that need not match the bytes they write.
 */
#include "carving/SigDbWriter.h"

#include "carving/CryptedFileStream.h"
#include "carving/SigScramble.h"
#include "carving/filsigdb.h"
#include "platform/base/ByteOrder.h"

#include <algorithm>

namespace sigdb {
namespace {

// Grows out by four bytes and writes v into them little-endian, so every integer field of the
// format is four bytes.
void putI32(std::vector<std::uint8_t>& out, std::int32_t v) {
    const std::size_t at = out.size();
    out.resize(at + 4);
    platform::putLe32(out, at, static_cast<std::uint32_t>(v));
}

// A text is its byte count followed by its bytes, with no terminator; an empty string is four zero
// bytes.
void putText(std::vector<std::uint8_t>& out, const std::string& text) {
    putI32(out, static_cast<std::int32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

}  // namespace

std::vector<std::uint8_t> encodeHeader(std::int32_t headerLength, std::string_view magic) {
    std::vector<std::uint8_t> out;
    putI32(out, headerLength);
    // The field is never shorter than 45 bytes: H = 45 with "FILESIGDB" gives 4 + 45 = 49 bytes,
    // field[0] = 9, the text in bytes 1 to 9, zeros after; H = 10 still writes 45.
    const std::size_t fieldSize =
        static_cast<std::size_t>(std::max(headerLength, kStandardHeaderLength));
    std::vector<std::uint8_t> field(fieldSize, 0);
    field[0] = static_cast<std::uint8_t>(magic.size());
    // Text that does not fit behind the length byte is cut, while the length byte keeps the full
    // size.
    std::copy_n(magic.begin(), std::min(magic.size(), fieldSize - 1), field.begin() + 1);
    out.insert(out.end(), field.begin(), field.end());
    return out;
}

std::vector<std::uint8_t> encodeBody(const RecordSpec& record) {
    std::vector<std::uint8_t> out;
    putText(out, record.extension);
    putText(out, record.description);
    putText(out, record.vendor);
    putText(out, record.ver);
    putText(out, record.subver);
    // All three parts are written, empty ones as a zero length byte and the offset: all texts
    // empty and one two-byte pattern give 20 + 7 + 5 + 5 + 20 = 57 bytes.
    for (const PartSpec& part : record.parts) {
        const std::size_t length = std::min<std::size_t>(part.pattern.size(), 255);
        out.push_back(static_cast<std::uint8_t>(length));
        out.insert(out.end(), part.pattern.begin(),
                   part.pattern.begin() + static_cast<std::ptrdiff_t>(length));
        putI32(out, part.offset);
    }
    putI32(out, record.defaultSize);
    putI32(out, record.sizeWidth);
    putI32(out, record.sizeOffset);
    putI32(out, record.sizeMultiplier);
    putI32(out, record.sizeAddend);
    return out;
}

void appendRecord(std::vector<std::uint8_t>& file, std::span<const std::uint8_t> plainBody,
                  std::optional<std::int32_t> declaredLength) {
    // A declaredLength other than the body size is written as given; only the bytes from at onward
    // are scrambled.
    putI32(file, declaredLength.value_or(static_cast<std::int32_t>(plainBody.size())));
    const std::size_t at = file.size();
    file.insert(file.end(), plainBody.begin(), plainBody.end());
    sigscramble::scrambleInPlace(std::span(file).subspan(at));
}

std::vector<std::uint8_t> encodeDatabase(const std::vector<RecordSpec>& records) {
    std::vector<std::uint8_t> file = encodeHeader();
    for (const RecordSpec& record : records)
        appendRecord(file, encodeBody(record));
    return file;
}

bool writeDatabase(const QString& path, const std::vector<RecordSpec>& records, QString& error) {
    TCryptedFileStream stream;
    if (!stream.open(path, TCryptedFileStream::Mode::Write)) {
        error = QStringLiteral("cannot create %1: %2").arg(path, stream.errorString());
        return false;
    }
    // The loop stops after the first failed write; scrambling is on only around each body, so
    // length fields stay plain.
    bool ok = stream.write(encodeHeader());
    for (const RecordSpec& record : records) {
        if (!ok)
            break;
        const std::vector<std::uint8_t> body = encodeBody(record);
        std::array<std::uint8_t, 4> length{};
        platform::putLe32(length, 0, static_cast<std::uint32_t>(body.size()));
        ok = stream.write(length);
        stream.setScrambled(true);
        ok = ok && stream.write(body);
        stream.setScrambled(false);
    }
    if (!ok)
        error = QStringLiteral("cannot write %1: %2").arg(path, stream.errorString());
    stream.close();
    return ok;
}

std::unique_ptr<TFileSig> toFileSig(const RecordSpec& record) {
    auto sig = std::make_unique<TFileSig>();
    sig->extension = QByteArray::fromStdString(record.extension);
    sig->description = QByteArray::fromStdString(record.description);
    sig->vendor = QByteArray::fromStdString(record.vendor);
    sig->ver = QByteArray::fromStdString(record.ver);
    sig->subver = QByteArray::fromStdString(record.subver);
    for (std::size_t i = 0; i < record.parts.size(); ++i) {
        const PartSpec& in = record.parts[i];
        TSigPart& out = sig->parts[i];
        // The same 255-byte cut as encodeBody, so this record agrees with the body written for it.
        const std::size_t length = std::min<std::size_t>(in.pattern.size(), 255);
        out.length = static_cast<std::uint8_t>(length);
        out.pattern.assign(in.pattern.begin(),
                           in.pattern.begin() + static_cast<std::ptrdiff_t>(length));
        out.offset = in.offset;
    }
    sig->defaultSize = record.defaultSize;
    sig->sizeWidth = record.sizeWidth;
    sig->sizeOffset = record.sizeOffset;
    sig->sizeMultiplier = record.sizeMultiplier;
    sig->sizeAddend = record.sizeAddend;
    return sig;
}

}  // namespace sigdb
