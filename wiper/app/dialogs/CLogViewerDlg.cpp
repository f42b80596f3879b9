/*
 * Shows a log file in a read-only text control. OnInitDialog sets the font and the header and then
 * loads the log through StreamLog. Clear Log empties the log through CDeleteLog, puts the header
 * back and reads the file again.
 */
#include "wiper/app/dialogs/CLogViewerDlg.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <string>

#include "platform/base/FileIo.h"
#include "wiper/app/CDeleteLog.h"
#include "wiper/app/dialogs/AfxMessageBox.h"
#include "wiper/app/dialogs/DialogTexts.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

namespace res = skarvel::res;

// A log larger than this is not shown.
constexpr std::uint64_t kMaxLogBytes = 64ULL * 1024 * 1024;
constexpr int kTextPoints = 9;
constexpr int kDefaultWidth = 520;
constexpr int kDefaultHeight = 360;

}  // namespace

CLogViewerDlg::CLogViewerDlg(const QString& fileName, QWidget* parent, platform::Profile& profile,
                             ReportClock clock)
    : CDialog(parent),
      m_strFileName(fileName),
      m_profile(profile),
      m_clock(std::move(clock)),
      m_text(new QTextEdit(this)) {
    const DialogTexts texts(res::IDD_LOG_VIEWER);
    setWindowTitle(texts.title());
    m_text->setObjectName(QString::number(res::IDC_LOG_TEXT));
    m_text->setReadOnly(true);
    m_text->setAcceptRichText(false);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* clear = new QPushButton(texts.text(res::ID_CLEAR_LOG), this);
    clear->setObjectName(QString::number(res::ID_CLEAR_LOG));
    auto* close = new QPushButton(texts.text(res::IDCANCEL), this);
    close->setObjectName(QString::number(res::IDCANCEL));
    connect(clear, &QPushButton::clicked, this, &CLogViewerDlg::OnClearLog);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(clear);
    buttons->addStretch(1);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text, 1);
    layout->addLayout(buttons);
    // A template without a size gives an empty QSize, so expandedTo yields 520 x 360; a template
    // smaller than that is also raised to that size.
    resize(texts.pixelSize(*this).expandedTo(QSize(kDefaultWidth, kDefaultHeight)));
}

// Runs when the dialog is first shown, so the header is in place before StreamLog tries to replace
// it.
void CLogViewerDlg::OnInitDialog() {
    m_text->setAlignment(Qt::AlignLeft);
    m_text->setFont(QFont(QStringLiteral("Arial"), kTextPoints));
    m_strHeader = skarvel::LoadResString(res::IDS_LOG_HEADER);
    m_text->setPlainText(m_strHeader);
    StreamLog();
}

void CLogViewerDlg::StreamLog() {
    std::string contents;
    std::string error;
    // An empty file name means there is no log folder. The resource message goes to the error box
    // below, and the header stays.
    if (m_strFileName.isEmpty()) {
        error = skarvel::LoadResString(skarvel::res::IDS_LOG_NO_FOLDER).toStdString();
    } else if (!QFileInfo(m_strFileName).exists() && !QFileInfo(m_strFileName).isSymLink()) {
        // No wipe has written the log yet: nothing failed.
        AfxMessageBox(skarvel::FormatResString(skarvel::res::IDS_LOG_NOT_YET, {m_strFileName}),
                      platform::PromptButtons::Ok, platform::PromptIcon::Information);
        // A missing file that is not a link only gets a notice. A dangling link goes on to the
        // read, whose error is then reported.
        return;
    } else if (platform::readRegularFile(QFile::encodeName(m_strFileName).toStdString(),
                                         kMaxLogBytes, contents, error)) {
        // A successful read replaces the whole text, header included, with the file decoded as
        // UTF-8.
        m_text->setPlainText(
            QString::fromUtf8(contents.data(), static_cast<qsizetype>(contents.size())));
        return;
    }
    // The box names the file and the read's error, decoded from the local 8-bit encoding; the
    // control keeps the text it had.
    AfxMessageBox(m_strFileName + QLatin1Char('\n') + QString::fromLocal8Bit(error.c_str()),
                  platform::PromptButtons::Ok, platform::PromptIcon::Error);
}

void CLogViewerDlg::OnClearLog() {
    CDeleteLog log(m_profile, m_clock);
    log.Clear(this);
    // The header is put back first, so the view does not keep showing the old log when the reread
    // fails or finds no file.
    m_text->setPlainText(m_strHeader);
    StreamLog();
}
