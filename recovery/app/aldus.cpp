#include "recovery/app/aldus.h"

#include "platform/desktop/GraphicsFilterAbi.h"
#include "platform/desktop/GraphicsFilters.h"

#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QtDebug>
#include <cstdlib>
#include <cstring>

namespace {

// Pictures of more bytes than this are not taken from a filter.
constexpr std::uint64_t kMaxPictureBytes = 256ull << 20;

// Ends one import; its text goes back to the caller, nothing is shown.
struct FilterError {
    QString text;
};

// The one filter library loaded at a time, with its entry points.
struct Converter {
    std::unique_ptr<QLibrary> library;
    TeGetFilterVersionFn getFilterVersion = nullptr;
    TeGetFilterInfoFn getFilterInfo = nullptr;
    TeSetFilterPrefFn setFilterPref = nullptr;
    TeGetFilterPrefFn getFilterPref = nullptr;
    TeImportFn importGR = nullptr;

    bool loaded() const { return library != nullptr; }

    void load(const QString& path) {
        if (loaded())
            throw FilterError{QStringLiteral("Converter already loaded")};
        auto lib = std::make_unique<QLibrary>(path);
        if (!lib->load()) {
            qWarning().noquote() << "Graphics filter" << path
                                 << "cannot be loaded:" << lib->errorString();
            throw FilterError{QStringLiteral("Unable to load converter")};
        }
        const auto entry = [&](const char* name) { return lib->resolve(name); };
        getFilterVersion = reinterpret_cast<TeGetFilterVersionFn>(entry("GetFilterVersion"));
        getFilterInfo = reinterpret_cast<TeGetFilterInfoFn>(entry("GetFilterInfo"));
        setFilterPref = reinterpret_cast<TeSetFilterPrefFn>(entry("SetFilterPref"));
        getFilterPref = reinterpret_cast<TeGetFilterPrefFn>(entry("GetFilterPref"));
        importGR = reinterpret_cast<TeImportFn>(entry("ImportGR"));
        if (importGR == nullptr)
            importGR = reinterpret_cast<TeImportFn>(entry("ImportGr"));
        library = std::move(lib);
    }

    void unload() {
        if (library)
            library->unload();
        *this = Converter{};
    }
};

Converter& converter() {
    static Converter c;
    return c;
}

// Unloads the converter when the import ends, also on failure.
struct ConverterGuard {
    ~ConverterGuard() { converter().unload(); }
};

// A block the filter allocated with malloc().
struct FilterMemory {
    void* p = nullptr;
    ~FilterMemory() { std::free(p); }
};

std::unique_ptr<TTeFilterList>& importList() {
    static std::unique_ptr<TTeFilterList> list;
    return list;
}

QString extensionOf(const QString& fileName) {
    return QFileInfo(fileName).suffix();
}

TeFileSpec fileSpecFor(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // A path cut to fit would name another file.
    if (name.size() >= TE_FILESPEC_PATH_MAX || name.contains('\0'))
        throw FilterError{QStringLiteral("The path is too long for the converter: %1").arg(path)};
    TeFileSpec spec{};
    std::memcpy(spec.bytes + TE_FILESPEC_PATH_OFFSET, name.constData(),
                static_cast<std::size_t>(name.size()));
    return spec;
}

TTeMetafile metafileOf(const TePicture& picture) {
    if (picture.pixels == nullptr)
        return {};
    if (picture.width == 0 || picture.height == 0 || picture.width > TE_PICTURE_MAX_SIDE ||
        picture.height > TE_PICTURE_MAX_SIDE ||
        std::uint64_t{picture.width} * picture.height * 4 > kMaxPictureBytes)
        throw FilterError{QStringLiteral("The converter gave a picture of %1 x %2 pixels")
                              .arg(picture.width)
                              .arg(picture.height)};
    const int w = static_cast<int>(picture.width);
    const int h = static_cast<int>(picture.height);
    QImage image(w, h, QImage::Format_RGBA8888);
    if (image.isNull())
        throw FilterError{QStringLiteral("Out of memory for the converter's picture")};
    const std::size_t rowBytes = std::size_t{picture.width} * 4;
    for (int y = 0; y < h; ++y)
        std::memcpy(image.scanLine(y), picture.pixels + rowBytes * static_cast<std::size_t>(y),
                    rowBytes);
    TTeMetafile out;
    out.image = std::move(image);
    out.width = picture.right > 0 ? picture.right : w;
    out.height = picture.bottom > 0 ? picture.bottom : h;
    return out;
}

TTeMetafile importThrough(const TTeFilterInfo& filter, const QString& path) {
    if (!filter.usable())
        return {};
    if (converter().loaded())
        throw FilterError{QStringLiteral("Converter is damaged")};
    // The library runs inside the program: it is checked again right before it is loaded.
    if (const QString why = platform::untrustedFileReason(filter.path); !why.isEmpty())
        throw FilterError{QStringLiteral("The graphics filter is not used: %1").arg(why)};
    ConverterGuard unloadAtEnd;
    Converter& c = converter();
    c.load(QFileInfo(filter.path).canonicalFilePath());
    if (c.getFilterVersion != nullptr)
        throw FilterError{QStringLiteral("%1 exports GetFilterVersion and is not used for import")
                              .arg(filter.path)};
    if (c.getFilterInfo == nullptr)
        throw FilterError{QStringLiteral("Converter is damaged")};

    FilterMemory prefs;
    std::uint32_t flags = TE_FILTER_INFO_FLAGS;
    c.getFilterInfo(TE_FILTER_INFO_VERSION, nullptr, &prefs.p, &flags);
    if (c.setFilterPref != nullptr) {
        c.setFilterPref(prefs.p, "ShowProgressDialog", "No", 2, 1);
        c.setFilterPref(prefs.p, "ShowOptionsDialog", "No", 2, 1);
    }
    const TeFileSpec spec = fileSpecFor(path);
    if (c.importGR == nullptr)
        return {};
    TePicture picture{};
    c.importGR(nullptr, &spec, &picture, prefs.p);
    FilterMemory pixels{picture.pixels};
    return metafileOf(picture);
}

}  // namespace

bool TTeFilterInfo::usable() const {
    return !name.isEmpty() && !path.isEmpty() && QFileInfo(path).isFile() && !extensions.isEmpty();
}

QStringList SplitFilterExtensions(const QString& text) {
    QStringList items;
    const qsizetype n = text.size();
    const auto isBlank = [](QChar c) { return c.unicode() <= u' '; };
    qsizetype i = 0;
    while (i < n) {
        while (i < n && isBlank(text[i]))
            ++i;
        if (i >= n)
            break;
        QString item;
        if (text[i] == u'"') {
            ++i;
            while (i < n) {
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        item += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            while (i < n && !isBlank(text[i]) && text[i] != u',')
                item += text[i++];
        }
        items << item;
        while (i < n && isBlank(text[i]))
            ++i;
        if (i < n && text[i] == u',')
            ++i;
    }
    QStringList out;
    for (const QString& item : items) {
        const QString e = item.trimmed().toLower();
        if (!e.isEmpty())
            out << e;
    }
    return out;
}

TTeFilterList::TTeFilterList(const QString& kind) {
    const platform::GraphicsFilterRegistration reg = platform::graphicsFilterStore().filters(kind);
    if (!reg.refusal.isEmpty())
        refusals_ << reg.refusal;
    for (const platform::GraphicsFilterKey& key : reg.keys) {
        auto info = std::make_unique<TTeFilterInfo>();
        info->name = key.name.value_or(QString()).trimmed();
        info->path = key.path.value_or(QString()).trimmed();
        info->extensions = SplitFilterExtensions(
            key.extensionsEx ? *key.extensionsEx : key.extensions.value_or(QString()));
        if (!info->usable())
            continue;
        if (const QString why = platform::untrustedFileReason(info->path); !why.isEmpty()) {
            refusals_
                << QStringLiteral("The graphics filter %1 is not used: %2").arg(info->name, why);
            continue;
        }
        filters_.push_back(std::move(info));
    }
    for (const QString& r : refusals_)
        qWarning().noquote() << r;
}

const TTeFilterList& ImportFilters() {
    auto& list = importList();
    if (!list)
        list = std::make_unique<TTeFilterList>(QStringLiteral("Import"));
    return *list;
}

void ReloadGraphicsFilters() {
    importList().reset();
}

bool isFilterExtension(const QString& fileName) {
    const QString ext = extensionOf(fileName);
    if (ext.isEmpty())
        return false;
    for (const auto& f : ImportFilters().filters())
        if (f->usable() && f->extensions.contains(ext, Qt::CaseInsensitive))
            return true;
    return false;
}

TFilterImport ImportViaFilter(const QString& path) {
    const QString ext = extensionOf(path);
    if (ext.isEmpty())
        return {};
    for (const auto& f : ImportFilters().filters()) {
        if (!f->extensions.contains(ext, Qt::CaseInsensitive))
            continue;
        try {
            if (converter().loaded())
                throw FilterError{QStringLiteral("Converter is damaged")};
            TTeMetafile metafile = importThrough(*f, path);
            if (metafile.isEmpty())
                return {{}, QStringLiteral("%1 gave no picture of %2").arg(f->name, path)};
            return {std::move(metafile), {}};
        } catch (const FilterError& e) {
            return {{}, e.text};
        }
    }
    return {};
}
