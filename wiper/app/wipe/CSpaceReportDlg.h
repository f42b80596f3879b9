#pragma once
// "Deleting Report": the summary of a finished file wipe (drive, its capacity,
// size, method, time and the paths destroyed). "&Close" ends it; "Preview Cert..." (the
// default button, so Enter opens it) hands the same data to the certificate and returns to the
// summary. GUI thread: a worker shows it through CallOnGuiThread.

#include <QStringList>
#include <cstdint>
#include <functional>
#include "wiper/app/dialogs/CDialog.h"

#include "wiper/engine/volumes/VolumeCapacity.h"

class QLineEdit;
class QListWidget;

// Opens the certificate of a file wipe with the summary's data, in the order of the
// certificate's SetReportData: target, method name, elapsed seconds, size in KB, paths (owned
// by the caller; none when null). Runs modally and returns when the certificate is closed.
using PreviewCertificate =
    std::function<void(const QString& target, const QString& method, std::uint32_t span,
                       std::uint32_t sizeKb, const QStringList* paths)>;

class CSpaceReportDlg : public CDialog {
public:
    // capacity asks for the size of the target's volume (the file system by default).
    explicit CSpaceReportDlg(QWidget* parent = nullptr,
                             VolumeCapacityQuery capacity = VolumeTotalBytes);

    // The list (owned by the caller) must stay valid while the dialog runs.
    void SetReportData(const QString& target, const QString& method, std::uint32_t span,
                       std::uint32_t sizeKb, const QStringList* paths);
    // The certificate opener; the certificate dialog unless replaced (tests).
    void SetPreviewCertificate(PreviewCertificate preview) { m_preview = std::move(preview); }

protected:
private:
    void OnInitDialog() override;
    void FillPathList();
    void OnPreviewCert();
    QLineEdit* addField(class QGridLayout* grid, int row, int labelPosition, int controlId,
                        int unitPosition);

    // Bound to the fields, in the template's order; the size (KB) is unsigned, so that wipes of
    // 2 to 4 TiB show their size.
    std::int32_t m_nBadSectors = 0;
    std::uint32_t m_nDeletedSize = 0;
    QString m_strMethod;
    QString m_strTime;
    std::int32_t m_nCapacity = 0;
    QString m_strDrive;

    QListWidget* m_list;
    const QStringList* m_paths = nullptr;
    std::uint32_t m_nSpan = 0;
    VolumeCapacityQuery m_capacity;
    PreviewCertificate m_preview;
};
