#include "wiper/app/frame/COutputPanel.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QMimeDatabase>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>

#include "wiper/app/browser/FileAttributes.h"
#include "wiper/app/browser/FolderListing.h"
#include "wiper/app/frame/CMainFrame.h"
#include "wiper/app/tree/CFolderTreeDlg.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

namespace res = skarvel::res;

constexpr std::int32_t kFirstRow = 8;
constexpr int kColumnWidth = 2000;
constexpr std::uint64_t kKilobyte = 1024;

// The frame this panel belongs to: the one given, else the first among the parents.
CMainFrame* findFrame(QWidget* widget) {
    for (; widget != nullptr; widget = widget->parentWidget())
        if (auto* frame = dynamic_cast<CMainFrame*>(widget))
            return frame;
    return nullptr;
}

// A time of the status as local time: the user's long date and a 24-hour time with seconds.
QStringList dateAndTime(const struct statx_timestamp& stamp) {
    const QDateTime local = QDateTime::fromSecsSinceEpoch(stamp.tv_sec);
    const QLocale locale;
    return {locale.toString(local.date(), QLocale::LongFormat),
            locale.toString(local.time(), QStringLiteral("HH:mm:ss"))};
}

// The type name of a path, as a file manager names it; folders and links have their own.
// A regular file is named as the browser names it.
QString typeName(const QString& path, const struct statx& info) {
    const QMimeDatabase types;
    if (S_ISLNK(info.stx_mode))
        return types.mimeTypeForName(QStringLiteral("inode/symlink")).comment();
    if (S_ISREG(info.stx_mode))
        return FileTypeText(QFileInfo(path).fileName());
    return types.mimeTypeForFile(path, QMimeDatabase::MatchExtension).comment();
}

}  // namespace

namespace {

// A size text of the string table with its number of two decimals written as the program's
// language writes it ("1,50 KB" in German).
QString WithLocalNumber(int id, double value) {
    const QString text = skarvel::FormatResString(id, {value});
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const QString plain = QString::number(value, 'f', 2);
    const QString local = locale.toString(value, 'f', 2);
    return plain == local ? text : QString(text).replace(plain, local);
}

}  // namespace

QString OutputSizeText(std::uint64_t bytes) {
    const std::uint64_t kilobytes = bytes / kKilobyte;
    if (kilobytes < 1)
        return skarvel::FormatResString(res::IDS_OUTPUT_SIZE_BYTES, {bytes});
    if (kilobytes / kKilobyte < 1)
        return WithLocalNumber(res::IDS_OUTPUT_SIZE_KB, static_cast<double>(bytes) / 1024.0);
    return WithLocalNumber(res::IDS_OUTPUT_SIZE_MB, static_cast<double>(kilobytes) / 1024.0);
}

COutputPanel::COutputPanel(QWidget* parent, CMainFrame* frame)
    : QWidget(parent), m_list(new QTreeWidget(this)) {
    m_list->setObjectName(QString::number(res::IDC_OUTPUT_LIST));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setFrameShape(QFrame::StyledPanel);
    // The list fills the panel whatever its size.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    OnInitDialog(frame != nullptr ? frame : findFrame(parent));
}

void COutputPanel::OnInitDialog(CMainFrame* frame) {
    // The column's header is fixed English text and never shown.
    m_list->setHeaderLabels({QStringLiteral("Output")});
    m_list->header()->setStretchLastSection(false);
    m_list->setColumnWidth(0, kColumnWidth);
    CFolderTreeDlg* tree = frame != nullptr ? frame->GetFolderTree() : nullptr;
    SetFolder(tree != nullptr ? tree->GetSelectedPath() : QString());
}

void COutputPanel::ResetRows() {
    m_list->clear();
    m_nRow = kFirstRow;
}

void COutputPanel::SetFolder(const QString& path) {
    ResetRows();
    m_list->addTopLevelItem(
        new QTreeWidgetItem(QStringList{skarvel::LoadResString(res::IDS_OUTPUT_SELECTED_PATH)}));
    m_list->addTopLevelItem(new QTreeWidgetItem(QStringList{path}));
    m_strPath = path;
}

void COutputPanel::ShowProperties(const QString& item) {
    // A name lies in the panel's folder; a full path (a volume of My Computer) stands alone and
    // is shown with its own name and the folder that holds it.
    QString fullPath;
    QString name = item;
    QString location = m_strPath;
    if (item.startsWith(QLatin1Char('/'))) {
        fullPath = item;
        const QFileInfo info(item);
        name = info.fileName().isEmpty() ? item : info.fileName();
        location = info.fileName().isEmpty() ? QString() : info.absolutePath();
    } else {
        fullPath = m_strPath;
        if (!fullPath.isEmpty() && !fullPath.endsWith(QLatin1Char('/')))
            fullPath += QLatin1Char('/');
        fullPath += item;
    }

    // The item itself, never what a link points to.
    struct statx info {};
    const QByteArray native = QFile::encodeName(fullPath);
    const bool known = ::statx(AT_FDCWD, native.constData(), AT_SYMLINK_NOFOLLOW,
                               STATX_BASIC_STATS | STATX_BTIME, &info) == 0;
    ResetRows();
    if (!known)
        return;

    const bool folder = S_ISDIR(info.stx_mode);
    QStringList rows;
    rows << skarvel::LoadResString(res::IDS_OUTPUT_GENERAL)
         << skarvel::FormatResString(res::IDS_OUTPUT_NAME, {name})
         << (folder ? skarvel::LoadResString(res::IDS_OUTPUT_TYPE_FOLDER)
                    : skarvel::FormatResString(res::IDS_OUTPUT_TYPE, {typeName(fullPath, info)}))
         << skarvel::FormatResString(res::IDS_OUTPUT_LOCATION, {location});
    if (!folder)
        rows << OutputSizeText(info.stx_size);
    // A time the item does not have is not shown: a file system that keeps no creation time,
    // and the root folder of a FAT volume, which keeps no time at all (it reads as 0, which would
    // show as 1 January 1970).
    const auto addTime = [&rows](int id, const struct statx_timestamp& stamp, bool kept) {
        if (!kept || (stamp.tv_sec == 0 && stamp.tv_nsec == 0))
            return;
        const QStringList when = dateAndTime(stamp);
        rows << skarvel::FormatResString(id, {when[0], when[1]});
    };
    addTime(res::IDS_OUTPUT_CREATED, info.stx_btime, (info.stx_mask & STATX_BTIME) != 0);
    addTime(res::IDS_OUTPUT_MODIFIED, info.stx_mtime, (info.stx_mask & STATX_MTIME) != 0);
    addTime(res::IDS_OUTPUT_ACCESSED, info.stx_atime, (info.stx_mask & STATX_ATIME) != 0);
    const std::optional<std::uint32_t> attributes = ReadFileAttributes(fullPath);
    rows << skarvel::FormatResString(res::IDS_OUTPUT_ATTRIBUTE,
                                     {attributes ? AttributeText(*attributes) : QString()});
    for (const QString& row : rows)
        m_list->addTopLevelItem(new QTreeWidgetItem(QStringList{row}));
    m_nRow = kFirstRow;
}

void COutputPanel::AddLine(const QString& line) {
    if (QThread::currentThread() == thread()) {
        InsertLine(line);
        return;
    }
    // Posted events to one receiver run in the order they were posted.
    QMetaObject::invokeMethod(
        this, [this, line] { InsertLine(line); }, Qt::QueuedConnection);
}

void COutputPanel::InsertLine(const QString& line) {
    ++m_nRow;
    // An index past the last row appends.
    const int row = std::min<std::int64_t>(m_nRow, m_list->topLevelItemCount());
    m_list->insertTopLevelItem(row, new QTreeWidgetItem(QStringList{line}));
}
