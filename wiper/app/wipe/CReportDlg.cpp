/*
 * Builds the deletion certificate dialog, fills it with the report text and prints or saves that
 * text. The constructor lays out the view and three buttons from template 158, or from built-in
 * captions and a 338 by 228 size when the template is missing. SetReportData stores a copy of the
 * data, and OnInitDialog turns it into the report text, dated by clock_, and formats it.
 * PrintReport and SaveReport both work from the view's formatted document rather than from
 * m_strReport. The printer and path choosers are held as functions so they can be replaced, and
 * RunModal builds and runs one dialog on the GUI thread for a worker.
 */
#include "wiper/app/wipe/CReportDlg.h"

#include "wiper/app/dialogs/AfxMessageBox.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/base/GuiThreadCall.h"
#include "platform/base/ReplacingFile.h"
#include "platform/desktop/Prompt.h"
#include "platform/qt/QtFileDialog.h"
#include "wiper/engine/report/RtfWriter.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

using namespace skarvel::res;

namespace {

// The template id and control ids: the view and buttons take these numbers as object names, and
// controlText looks their captions up by them.
constexpr int kReportTemplate = 158;
constexpr int kReportText = 1026;
constexpr int kPrintButton = 1025;
constexpr int kCloseButton = 2;
constexpr int kSaveButton = 3;

// The text of a control of the template in force, or fallback when it has none.
QString controlText(const skarvel::DialogTemplate* dialog, int id, const QString& fallback) {
    // A null template and an id that is not found both fall back; when ids repeat, the first
    // matching control wins.
    if (dialog != nullptr)
        for (const skarvel::DialogControl& control : dialog->controls)
            if (control.id == id)
                return control.text;
    return fallback;
}

// Arial at the given point size; emphasised turns on bold and underline together, as the title
// line uses.
QTextCharFormat characterFormat(double points, const QColor& color, bool emphasised) {
    QTextCharFormat format;
    format.setFontFamilies({QStringLiteral("Arial")});
    format.setFontPointSize(points);
    format.setFontWeight(emphasised ? QFont::Bold : QFont::Normal);
    format.setFontUnderline(emphasised);
    format.setForeground(color);
    return format;
}

bool choosePrinter(QPrinter& printer, QWidget* parent) {
    QPrintDialog dialog(&printer, parent);
    // Page ranges may be chosen, a selection not; printing into a PDF file stays possible, as
    // a machine may have no printer at all.
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    // Only OK counts; a cancelled dialog leaves the printer unused, and PrintReport returns
    // without a message.
    return dialog.exec() == QDialog::Accepted;
}

std::optional<QString> askSavePath(QWidget* parent) {
    // Trailing '|' characters are chopped one at a time, so a filter ending in '||' reaches
    // QtFileFilter with none.
    QString filter = skarvel::LoadResString(skarvel::res::IDS_REPORT_FILE_FILTER);
    while (filter.endsWith(QLatin1Char('|')))
        filter.chop(1);
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDirectory(QDir::currentPath());
    dialog.setNameFilter(QtFileFilter(filter));
    dialog.setDefaultSuffix(QStringLiteral("rtf"));
    // The dialog proposes DeleteReport with the default suffix in the current folder; a name typed
    // without a suffix also gets .rtf.
    dialog.selectFile(QStringLiteral("DeleteReport"));
    // An accepted dialog with no file selected counts as cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

enum class PrintOutcome { Printed, DocumentRefused, PageRefused };

// Every page of the document (or of the range the user chose) on the printer's printable area.
PrintOutcome printDocument(const QTextDocument& source, QPrinter& printer) {
    printer.setDocName(QStringLiteral("CDC::StartDoc() Code Fragment"));
    QPainter painter;
    // A printer that will not start counts as refusing the document, before any page is drawn.
    if (!painter.begin(&printer))
        return PrintOutcome::DocumentRefused;
    // A clone is laid out against the printer, so the view's own document keeps its screen layout
    // and page size.
    std::unique_ptr<QTextDocument> document(source.clone());
    document->documentLayout()->setPaintDevice(&printer);
    // The page is the printable area in device pixels; setting it as the page size makes pageCount
    // split the text into printer pages.
    const QSizeF page = printer.pageRect(QPrinter::DevicePixel).size();
    document->setPageSize(page);
    const int pages = document->pageCount();
    int first = 1;
    int last = pages;
    // A range is used only when the user chose one with a positive start, and it is clamped to the
    // document: 2 to 9 on a 3-page text prints 2 to 3, and a to-page of 0 means to the end. A
    // start beyond the last page draws no page.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::max(first, printer.fromPage());
        last = std::min(last, printer.toPage() > 0 ? printer.toPage() : pages);
    }
    for (int number = first; number <= last; ++number) {
        // newPage comes before every page but the first; a refusal aborts the job and reports the
        // page failure.
        if (number > first && !printer.newPage()) {
            printer.abort();
            return PrintOutcome::PageRefused;
        }
        // Page n is the slice that begins (n-1) page heights down: with 1000-pixel pages, page 3
        // draws y 2000 to 3000, and the translate moves that slice to the top of the sheet.
        const QRectF view(0, (number - 1) * page.height(), page.width(), page.height());
        painter.save();
        painter.translate(0, -view.top());
        document->drawContents(&painter, view);
        painter.restore();
    }
    // A failing end is reported the same way as a printer that refused to start.
    return painter.end() ? PrintOutcome::Printed : PrintOutcome::DocumentRefused;
}

RtfColor rtfColor(const QColor& color) {
    return {color.red(), color.green(), color.blue()};
}

// The content of a text document as the paragraphs of a rich-text file.
std::vector<RtfParagraph> rtfParagraphs(const QTextDocument& document) {
    std::vector<RtfParagraph> paragraphs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        RtfParagraph paragraph;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            // Font properties the fragment leaves unset are filled from the document's default
            // font, so every run carries a family and a size.
            const QFont font = format.font().resolve(document.defaultFont());
            RtfRun run;
            run.text = fragment.text();
            run.font = font.family();
            // RTF sizes are in half points: 9 pt gives 18 and 12.5 pt gives 25. A font sized only
            // in pixels (pointSizeF not positive) falls back to 18, which is 9 pt.
            run.halfPoints = font.pointSizeF() > 0 ? qRound(font.pointSizeF() * 2) : 18;
            run.bold = font.bold();
            run.underline = font.underline();
            // Text with no foreground set is written black.
            run.color = rtfColor(format.hasProperty(QTextFormat::ForegroundBrush)
                                     ? format.foreground().color()
                                     : QColor(Qt::black));
            paragraph.push_back(std::move(run));
        }
        paragraphs.push_back(std::move(paragraph));
    }
    return paragraphs;
}

}  // namespace

// The clock and the two choosers default to the local time and the real dialogs; the setters can
// replace them before the dialog runs.
CReportDlg::CReportDlg(QWidget* parent, bool driveReport, bool titleFlag)
    : CDialog(parent),
      m_bTitleFlag(titleFlag),
      m_bDriveReport(driveReport),
      clock_([] { return QDateTime::currentDateTime(); }),
      choosePrinter_(choosePrinter),
      askSavePath_(askSavePath) {
    // Only the title, the captions and the size come from the template, and each has a built-in
    // fallback.
    const skarvel::DialogTemplate* dialog = skarvel::resourceHandle().findDialog(kReportTemplate);
    setWindowTitle(dialog != nullptr ? dialog->title
                                     : QStringLiteral("Delete Confirmation Certificate"));

    view_ = new QTextEdit(this);
    view_->setObjectName(QString::number(kReportText));
    view_->setReadOnly(true);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    print_ = new QPushButton(controlText(dialog, kPrintButton, QStringLiteral("&Print")), this);
    print_->setObjectName(QString::number(kPrintButton));
    // Print is the default button; Close and Save turn auto-default off so that focusing them does
    // not move Enter to them.
    print_->setDefault(true);
    auto* close =
        new QPushButton(controlText(dialog, kCloseButton, QStringLiteral("&Close")), this);
    close->setObjectName(QString::number(kCloseButton));
    close->setAutoDefault(false);
    auto* save =
        new QPushButton(controlText(dialog, kSaveButton, QStringLiteral("&Save Report")), this);
    save->setObjectName(QString::number(kSaveButton));
    save->setAutoDefault(false);
    connect(print_, &QPushButton::clicked, this, [this] { PrintReport(); });
    // Close rejects, the same path that Escape takes.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, [this] { SaveReport(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(print_);
    buttons->addWidget(close);
    buttons->addWidget(save);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view_);
    layout->addLayout(buttons);

    // The template's size in dialog units: a quarter of the average character width across, an
    // eighth of the line height down.
    const QFontMetrics metrics(font());
    // A missing or non-positive size falls back to 338 by 228 dialog units; with a 6-pixel average
    // width and 16-pixel lines that gives 507 by 456 pixels.
    const int width = dialog != nullptr && dialog->width > 0 ? dialog->width : 338;
    const int height = dialog != nullptr && dialog->height > 0 ? dialog->height : 228;
    resize(width * metrics.averageCharWidth() / 4, height * metrics.height() / 8);
}

void CReportDlg::SetReportData(const QString& target, const QString& method,
                               std::uint64_t elapsedSeconds, std::uint64_t sizeKb,
                               const QStringList* paths) {
    data_.target = target;
    data_.method = method;
    data_.elapsedSeconds = elapsedSeconds;
    data_.sizeKb = sizeKb;
    // The list is copied, so the caller's list need not outlive the dialog; null stays as no list,
    // which is distinct from an empty one.
    data_.paths = paths != nullptr ? std::optional<QStringList>(*paths) : std::nullopt;
}

void CReportDlg::OnInitDialog() {
    // The title goes first; the formatting below treats the view's first block as the title line.
    m_strReport = BuildTitle(m_bDriveReport, m_bTitleFlag);
    m_strReport += BuildReportText(data_, m_bDriveReport, clock_());

    // The body format is set as the current format, then merged again over the whole text after
    // setPlainText, with every block left-aligned; after that only the first block is restyled as
    // the 12.5 pt red, bold, underlined title.
    const QTextCharFormat body = characterFormat(9, QColor(0, 128, 0), false);
    view_->setCurrentCharFormat(body);
    view_->setPlainText(m_strReport);
    QTextCursor all(view_->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat left;
    left.setAlignment(Qt::AlignLeft);
    all.mergeBlockFormat(left);
    all.setCharFormat(body);
    QTextCursor title(view_->document()->firstBlock());
    title.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    title.setCharFormat(characterFormat(12.5, QColor(255, 0, 0), true));
    // The view returns to the start, and focus goes to Print so that Enter prints.
    view_->moveCursor(QTextCursor::Start);
    print_->setFocus();
}

void CReportDlg::showMessage(int stringId) {
    AfxMessageBox(stringId, platform::PromptButtons::Ok, platform::PromptIcon::Warning);
}

void CReportDlg::PrintReport() {
    QPrinter printer(QPrinter::HighResolution);
    if (!choosePrinter_(printer, this))
        return;
    // The view's document is printed, so the pages carry the on-screen fonts and colours.
    switch (printDocument(*view_->document(), printer)) {
        case PrintOutcome::Printed:
            break;
        case PrintOutcome::DocumentRefused:
            showMessage(IDS_PRINTER_INIT_FAILED);
            break;
        case PrintOutcome::PageRefused:
            showMessage(IDS_PRINTER_PAGE_FAILED);
            break;
    }
}

void CReportDlg::SaveReport() {
    const std::optional<QString> path = askSavePath_(this);
    if (!path)
        return;
    // The RTF comes from the view's formatted document, not from m_strReport, so the title keeps
    // its red, bold, underlined look in the file.
    const QByteArray rtf = WriteRtf(rtfParagraphs(*view_->document()));
    // An error from opening is kept in error and reported below when no descriptor was obtained.
    platform::ReplacingFile file(QFile::encodeName(*path).toStdString());
    int error = file.error();
    if (file.fd() >= 0) {
        // errno is cleared first, so a failed write that sets no errno is reported as EIO rather
        // than as a stale code.
        errno = 0;
        if (!platform::writeAll(file.fd(), reinterpret_cast<const std::uint8_t*>(rtf.constData()),
                                static_cast<std::size_t>(rtf.size())))
            error = errno != 0 ? errno : EIO;
        else if (!file.commit())
            error = file.error();
        else
            return;
    }
    // Reaching this point means opening, writing or committing failed; the message gives the
    // native path and the strerror text of the error.
    AfxMessageBox(skarvel::FormatResString(skarvel::res::IDS_CERTIFICATE_NOT_SAVED,
                                           {QDir::toNativeSeparators(*path),
                                            QString::fromLocal8Bit(std::strerror(error))}),
                  platform::PromptButtons::Ok, platform::PromptIcon::Error);
}

void CReportDlg::RunModal(bool driveReport, bool titleFlag, const ReportData& data) {
    // Capturing by reference holds because CallOnGuiThread waits until the call returns; the
    // dialog lives on the stack inside the call.
    CallOnGuiThread([&] {
        CReportDlg dialog(nullptr, driveReport, titleFlag);
        dialog.SetReportData(data.target, data.method, data.elapsedSeconds, data.sizeKb,
                             data.paths ? &*data.paths : nullptr);
        dialog.exec();
    });
}
