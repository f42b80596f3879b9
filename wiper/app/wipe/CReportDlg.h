#pragma once
// The deletion certificate ("Delete Confirmation Certificate", template 158): the text of a
// finished wipe in a read-only rich-text view (control 1026), printed on every page of the
// chosen printer ("&Print", 1025, the default button) or saved as a rich-text file ("&Save
// Report", 3); "&Close" (2) or Escape ends it. Controls carry their ids as object names.
//
// Threads: a widget of the GUI thread. The worker that finished a wipe shows it through RunModal,
// which builds and runs it on the GUI thread and waits there until the user closes it.

#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include "wiper/app/dialogs/CDialog.h"

#include "wiper/engine/report/ReportText.h"

class QPrinter;
class QPushButton;
class QTextEdit;

class CReportDlg : public CDialog {
    Q_OBJECT

public:
    // Asks for the printer and prepares it; false when the user does not choose OK.
    using PrinterChooser = std::function<bool(QPrinter& printer, QWidget* parent)>;
    // Asks for the file to save into; nothing when the user cancels.
    using SavePathAsker = std::function<std::optional<QString>(QWidget* parent)>;

    CReportDlg(QWidget* parent, bool driveReport, bool titleFlag);

    // The drive text, the method's name, the duration, the deleted size (not shown by a drive
    // certificate) and the paths destroyed (null for none; copied).
    void SetReportData(const QString& target, const QString& method, std::uint64_t elapsedSeconds,
                       std::uint64_t sizeKb, const QStringList* paths);
    // Where the date of the certificate comes from; the local time by default.
    void SetClock(ReportClock clock) { clock_ = std::move(clock); }
    // Replace the print and save dialogs (tests).
    void SetPrinterChooser(PrinterChooser chooser) { choosePrinter_ = std::move(chooser); }
    void SetSavePathAsker(SavePathAsker asker) { askSavePath_ = std::move(asker); }

    // The text built when the dialog opened, title first.
    const QString& report() const { return m_strReport; }

    // "&Print": the print dialog, then every page of the view's content on the printer. A
    // printer that refuses the document or a page is reported; the dialog stays open.
    void PrintReport();
    // "&Save Report": the save dialog ("DeleteReport.rtf" in the current folder), then the view's
    // content as rich text. The file replaces an existing one only once it is written whole; a
    // failure is reported and the dialog stays open.
    void SaveReport();

    // Shows a certificate modally on the GUI thread and returns once the user has closed it. For
    // the worker that finished a wipe; on the GUI thread it runs at once.
    static void RunModal(bool driveReport, bool titleFlag, const ReportData& data);

protected:
private:
    bool m_bTitleFlag;
    bool m_bDriveReport;
    QString m_strReport;
    ReportData data_;
    ReportClock clock_;
    PrinterChooser choosePrinter_;
    SavePathAsker askSavePath_;
    QTextEdit* view_;
    QPushButton* print_;

    // Builds the text and shows it: the title line in red, bold and underlined, the rest green.
    void OnInitDialog() override;
    void showMessage(int stringId);
};
