// Compound-document access over libgsf's read-only OLE reader, and the typing of compound
// documents by the names and contents of their streams.

#include "carving/olestg.h"

#include "carving/filsigdb.h"
#include "platform/base/LogSink.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>

#include <sys/stat.h>

#include <QFile>

#include <algorithm>
#include <array>
#include <mutex>
#include <string_view>
#include <vector>

namespace {

// gsf_init runs once per process, even when several threads open storages at the same time; open
// calls this before its first libgsf call.
void ensureGsf() {
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
}

// Owns one reference of a GObject.
template <typename T>
struct GObjectRef {
    // The held reference, or null, released by reset and by the destructor. Copying is deleted and
    // no move is declared, so ownership is handed on by assigning object directly and nulling the
    // source.
    T* object = nullptr;

    GObjectRef() = default;
    explicit GObjectRef(T* o) : object(o) {}
    ~GObjectRef() { reset(); }
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
    void reset() {
        if (object)
            g_object_unref(object);
        object = nullptr;
    }
};

// Receives the GError a libgsf call may fill through &error and frees it when the scope ends, so
// failed calls leak nothing; the error text is never read.
struct ErrorRef {
    GError* error = nullptr;
    ~ErrorRef() {
        if (error)
            g_error_free(error);
    }
    ErrorRef() = default;
    ErrorRef(const ErrorRef&) = delete;
    ErrorRef& operator=(const ErrorRef&) = delete;
};

// The statistics of one element of a storage, as far as the reader keeps them.
TStatStg statOf(GsfInput* element) {
    TStatStg stat;
    stat.name = QString::fromUtf8(gsf_input_name(element));
    // An element counts as a storage only when it is an infile with a non-negative child count; a
    // stream reports a negative count even when its object is an infile.
    const bool storage =
        GSF_IS_INFILE(element) && gsf_infile_num_children(GSF_INFILE(element)) >= 0;
    stat.type = storage ? TStatStg::kStorage : TStatStg::kStream;
    // Storages report size 0, and a negative size from the reader is clamped to 0.
    stat.size =
        storage ? 0 : static_cast<std::uint64_t>(std::max<gsf_off_t>(gsf_input_size(element), 0));
    if (GDateTime* modified = gsf_input_get_modtime(element))
        stat.modified = QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(modified));
    // Only OLE elements carry a class id; for any other element classId keeps its default.
    if (GSF_IS_INFILE_MSOLE(element))
        gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(element), stat.classId.data());
    return stat;
}

}  // namespace

// TStorageStream

struct TStorageStream::Handle {
    GObjectRef<GsfInput> input;
};

// The stream takes ownership of the input through handle, and its read allowance comes from
// budget, which openStream passes as the storage's bytesLeft_.
TStorageStream::TStorageStream(std::unique_ptr<Handle> handle, std::int64_t& budget)
    : handle_(std::move(handle)), budget_(budget) {}

TStorageStream::~TStorageStream() = default;

std::int64_t TStorageStream::Read(std::span<std::uint8_t> buffer) {
    if (!handle_ || !handle_->input.object || buffer.empty() || budget_ <= 0)
        return 0;
    GsfInput* input = handle_->input.object;
    const gsf_off_t remaining = gsf_input_remaining(input);
    // n = min(buffer size, bytes remaining, budget). For example, with a 512-byte buffer, 100
    // bytes remaining and a budget of 1000, it reads 100 and the budget becomes 900.
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(
        {static_cast<std::int64_t>(buffer.size()), std::max<gsf_off_t>(remaining, 0), budget_}));
    // A failed read returns 0 and leaves the budget untouched, so callers cannot tell failure from
    // end of stream or an exhausted budget.
    if (n == 0 || gsf_input_read(input, n, buffer.data()) == nullptr)
        return 0;
    budget_ -= static_cast<std::int64_t>(n);
    return static_cast<std::int64_t>(n);
}

std::int64_t TStorageStream::Seek(std::int64_t offset, Origin origin) {
    if (!handle_ || !handle_->input.object)
        return -1;
    GsfInput* input = handle_->input.object;
    // Seeking to End with offset 0 reports the size without moving the read position.
    if (origin == Origin::End && offset == 0)
        return gsf_input_size(input);
    const GSeekType whence = origin == Origin::Beginning ? G_SEEK_SET
                             : origin == Origin::Current ? G_SEEK_CUR
                                                         : G_SEEK_END;
    if (gsf_input_seek(input, offset, whence))  // true means failure
        return -1;
    // On success the new absolute position is returned.
    return gsf_input_tell(input);
}

// TStorage

struct TStorage::Node {
    GObjectRef<GsfInfile> infile;
};

TStorage::TStorage() = default;

TStorage::~TStorage() {
    close();
}

void TStorage::close() {
    // Dropping root_ releases the root infile; streams handed out earlier hold their own
    // references to their inputs.
    root_.reset();
}

bool TStorage::open(const QString& fileName) {
    // Closing first means a failed open leaves root_ null, so every other method returns early.
    close();
    if (fileName.isEmpty() || fileName.size() > kMaxNameLength)
        return false;
    ensureGsf();
    const QByteArray path = QFile::encodeName(fileName);
    ErrorRef error;
    GObjectRef<GsfInput> source(gsf_input_stdio_new(path.constData(), &error.error));
    // Both readers signal failure with null. The error is discarded and open returns false.
    if (!source.object)
        return false;
    ErrorRef oleError;
    auto node = std::make_unique<Node>();
    node->infile.object = gsf_infile_msole_new(source.object, &oleError.error);
    if (!node->infile.object)
        return false;
    // The element and byte budgets are reset only after a successful open and last until the next
    // open.
    root_ = std::move(node);
    elementsLeft_ = kMaxElements;
    bytesLeft_ = kMaxBytesRead;
    return true;
}

std::unique_ptr<TStorageStream> TStorage::openStream(const QString& name) {
    if (!root_)
        return nullptr;
    const QByteArray utf8 = name.toUtf8();
    auto handle = std::make_unique<TStorageStream::Handle>();
    // The lookup covers only the root's direct children, so a stream inside a sub-storage cannot
    // be opened by name.
    handle->input.object = gsf_infile_child_by_name(root_->infile.object, utf8.constData());
    if (!handle->input.object)
        return nullptr;
    // A storage is no stream.
    if (GSF_IS_INFILE(handle->input.object) &&
        gsf_infile_num_children(GSF_INFILE(handle->input.object)) >= 0)
        return nullptr;
    return std::unique_ptr<TStorageStream>(new TStorageStream(std::move(handle), bytesLeft_));
}

void TStorage::enumerate(const EnumerateCallback& callback, void* userData) {
    if (!root_)
        return;
    // The root's children are reported at depth 0.
    enumerateLevel(*root_, 0, callback, userData);
}

TStorage::LevelEnd TStorage::enumerateLevel(Node& storage, int depth,
                                            const EnumerateCallback& callback, void* userData) {
    // Children are visited in index order. A sub-storage is walked before the callback sees the
    // storage itself, so its contents are reported first.
    const int count = gsf_infile_num_children(storage.infile.object);
    for (int i = 0; i < count; ++i) {
        // elementsLeft_ counts every element of the whole walk, across all levels. Once it goes
        // negative, StopWalk unwinds every level.
        if (--elementsLeft_ < 0) {
            platform::logLine(QStringLiteral("OLESTG: too many elements, walk stopped"));
            return LevelEnd::StopWalk;
        }
        GObjectRef<GsfInput> element(gsf_infile_child_by_index(storage.infile.object, i));
        if (!element.object) {
            // The reader could not follow the element's chain of blocks: a damaged file.
            platform::logLine(QStringLiteral("OLESTG: Could not open element ") +
                              QString::number(i));
            return LevelEnd::StopWalk;
        }
        const TStatStg stat = statOf(element.object);
        if (stat.type == TStatStg::kStorage) {
            // At the depth limit the sub-storage is not entered, but the callback still receives
            // its own stat.
            if (depth + 1 >= kMaxDepth) {
                platform::logLine(QStringLiteral("OLESTG: Count not open subStorage"));
            } else {
                Node sub;
                sub.infile.object = GSF_INFILE(element.object);
                element.object = nullptr;  // the reference moves to sub
                if (enumerateLevel(sub, depth + 1, callback, userData) == LevelEnd::StopWalk)
                    return LevelEnd::StopWalk;
            }
        }
        // A false return ends only this level's loop and returns Continue, so the parent level
        // carries on with its next element.
        if (!callback(stat, depth, userData))
            break;
    }
    return LevelEnd::Continue;
}

// Compound-document typing.

namespace {

// A stream name and the extension that name gives.
struct NameRule {
    const char* name;
    const char* extension;
};

// Exact, case-sensitive names, checked before every other rule.
constexpr std::array<NameRule, 11> kNameRules = {{
    {"WordDocument", ".DOC"},
    {"Workbook", ".XLS"},
    {"PP40", ".PPT"},
    {"PowerPoint Document", ".PPT"},
    {"PageMaker", ".P65"},
    {"LtfMainImage", ".UFO"},
    {"MN0", ".WDB"},
    {"VisioDocument", ".VSD"},
    {"StarDrawDocument3", ".SDA"},
    {"StarWriterDocument", ".SDW"},
    {"StarCalcDocument", ".VOR"},
}};

// A text matched as a prefix of a stream's bytes, and the extension it gives.
struct ContentRule {
    std::string_view text;
    const char* extension;
};

// Names that type a document by themselves where the rules say so (case as written).
constexpr std::array<NameRule, 3> kNameOnlyRules = {{
    {"Book", ".XLS"},
    {"Contents", ".PPF"},
    {"CONTENTS", ".WPS"},
}};

constexpr std::array<ContentRule, 3> kCompObjRules = {{
    {"FlashPix", ".FPX"},
    {"Microsoft Picture It!", ".MIX"},
    {"Microsoft Publisher", ".PUB"},
}};
constexpr std::array<ContentRule, 2> kContentsRules = {{
    {"PPUBII", ".PPF"},
    {"Microsoft Works", ".WPS"},
}};

const QString kCompObjName = QStringLiteral("\001CompObj");
constexpr std::uint64_t kCompObjMinimum = 54;  // longer than this is examined
// The text compared in the CompObj stream starts at byte 32.
constexpr std::size_t kCompObjTextOffset = 32;
constexpr std::uint64_t kContentsMinimum = 22;
constexpr std::size_t kHeadLength = 512;

bool beginsWith(std::span<const std::uint8_t> bytes, std::string_view text) {
    // A byte-wise prefix test. Fewer bytes than the text never match, and an empty text matches
    // anything.
    return bytes.size() >= text.size() &&
           std::equal(text.begin(), text.end(), bytes.begin(),
                      [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

// The first min(512, size) bytes of the root's stream of that name, as far as they can be read.
std::vector<std::uint8_t> streamHead(TStorage& storage, const QString& name, std::uint64_t size) {
    // Read returns 0 at end of stream, on a failed read or when the byte budget runs out, so the
    // head can come back shorter than requested and is trimmed to what arrived.
    std::vector<std::uint8_t> head;
    auto stream = storage.openStream(name);
    if (!stream)
        return head;
    head.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kHeadLength, size)));
    std::size_t got = 0;
    while (got < head.size()) {
        const std::int64_t n = stream->Read(std::span(head).subspan(got));
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    head.resize(got);
    return head;
}

template <std::size_t N>
QString contentType(std::span<const std::uint8_t> bytes, const std::array<ContentRule, N>& rules) {
    // Rules are tried in array order, and the first prefix that matches wins.
    for (const ContentRule& rule : rules) {
        if (beginsWith(bytes, rule.text))
            return QString::fromLatin1(rule.extension);
    }
    return {};
}

// The type the "\001CompObj" stream of the root names at offset 32: its first min(size, 512)
// bytes, compared whatever their number.
QString compObjType(TStorage& storage, std::uint64_t size) {
    const auto head = streamHead(storage, kCompObjName, size);
    // For example, a 100-byte CompObj yields a 100-byte head and bytes 32 to 99 are compared; a
    // head of 32 bytes or fewer leaves nothing past the offset.
    if (head.size() <= kCompObjTextOffset)
        return {};
    return contentType(std::span(head).subspan(kCompObjTextOffset), kCompObjRules);
}

// The extension one stream element gives, or empty.
QString typeOfStream(TStorage& storage, const TStatStg& stat,
                     const SignatureDatabaseRules::StorageTyping& rules) {
    // Rules are checked in this order: fixed names, then name-only names when contentsByName is
    // set, then CompObj contents, then CONTENTS contents.
    for (const NameRule& rule : kNameRules) {
        if (stat.name == QLatin1String(rule.name))
            return QString::fromLatin1(rule.extension);
    }
    if (rules.contentsByName) {
        for (const NameRule& rule : kNameOnlyRules) {
            if (stat.name == QLatin1String(rule.name))
                return QString::fromLatin1(rule.extension);
        }
    }
    if (stat.name == kCompObjName) {
        // CompObj is left untyped here when its typing is deferred until after the walk, or when
        // it is 54 bytes or shorter.
        if (rules.compObjAfterWalk || stat.size <= kCompObjMinimum)
            return {};
        return compObjType(storage, stat.size);
    }
    // When contentsByName is off, a stream named "contents" in any case and longer than 22 bytes
    // is typed by its first bytes.
    if (!rules.contentsByName && stat.name.toUpper() == QLatin1String("CONTENTS") &&
        stat.size > kContentsMinimum)
        return contentType(streamHead(storage, stat.name, stat.size), kContentsRules);
    return {};
}

bool isRegularFile(const QString& fileName) {
    struct stat info {};
    // Directories, devices and paths stat cannot reach are rejected before libgsf sees them.
    return ::stat(QFile::encodeName(fileName).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

bool TFileSigDataBase::detectStorageFile(const QString& path, QString& extension) const {
    const SignatureDatabaseRules::StorageTyping& rules = rules_.typing;
    QString found;
    if (isRegularFile(path)) {
        TStorage storage;
        if (storage.open(path)) {
            bool compObjMet = false;
            storage.enumerate(
                [&](const TStatStg& stat, int /*depth*/, void* /*userData*/) {
                    // Storages are skipped, and returning true keeps the walk going.
                    if (stat.type != TStatStg::kStream)
                        return true;
                    compObjMet = compObjMet || stat.name == kCompObjName;
                    // A later match replaces an earlier one.
                    if (QString type = typeOfStream(storage, stat, rules); !type.isEmpty())
                        found = std::move(type);
                    // With firstMatchWins, the callback returns false once a type is found, which
                    // ends the current level.
                    return !rules.firstMatchWins || found.isEmpty();
                },
                nullptr);
            // With compObjAfterWalk, the CompObj stream is typed once after the walk, and its
            // result overrides any earlier match; here any positive size is examined.
            if (rules.compObjAfterWalk && compObjMet) {
                auto stream = storage.openStream(kCompObjName);
                const std::int64_t size = stream ? stream->size() : -1;
                // The probe stream is closed before compObjType opens CompObj afresh and reads it
                // from its start.
                stream.reset();
                if (size > 0) {
                    if (QString type = compObjType(storage, static_cast<std::uint64_t>(size));
                        !type.isEmpty())
                        found = std::move(type);
                }
            }
        }
    }
    // extension is written only when a type was found.
    if (found.isEmpty())
        return false;
    extension = found;
    return true;
}
