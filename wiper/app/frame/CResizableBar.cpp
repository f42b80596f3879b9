#include "wiper/app/frame/CResizableBar.h"

#include <QMainWindow>
#include <QPainter>
#include <QScopedValueRollback>
#include <algorithm>

#include "platform/desktop/Profile.h"
#include "wiper/app/dialogs/DialogTexts.h"

namespace {

// The bar's control id, part of its profile section name.
constexpr int kBarControlId = 0;

// The space on the bar's first side: the place it is dragged and double-clicked from. Blank
// while docked; it shows the bar's title while the bar floats. Mouse events pass on to the bar.
class GripperSpace : public QWidget {
public:
    explicit GripperSpace(QDockWidget* bar) : QWidget(bar), bar_(bar) {}
    QSize sizeHint() const override {
        const int height = std::max(CResizableBar::kGripperWidth, fontMetrics().height() + 4);
        return {height, height};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!bar_->isFloating())
            return;
        QPainter painter(this);
        painter.drawText(rect().adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         bar_->windowTitle());
    }

private:
    QDockWidget* bar_;
};

QString sectionName(const QString& profileName) {
    return QStringLiteral("%1-SCBar-%2").arg(profileName).arg(kBarControlId);
}

struct SizeKey {
    const char* name;
    QSize CResizableBar::*size;
    bool width;
};

constexpr SizeKey kSizeKeys[] = {
    {"sizeHorzCX", &CResizableBar::m_sizeHorz, true},
    {"sizeHorzCY", &CResizableBar::m_sizeHorz, false},
    {"sizeVertCX", &CResizableBar::m_sizeVert, true},
    {"sizeVertCY", &CResizableBar::m_sizeVert, false},
    {"sizeFloatCX", &CResizableBar::m_sizeFloat, true},
    {"sizeFloatCY", &CResizableBar::m_sizeFloat, false},
};

}  // namespace

CResizableBar::CResizableBar(QWidget* parent) : QDockWidget(parent) {
    setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    m_pGripper = new GripperSpace(this);
    setTitleBarWidget(m_pGripper);
    setMinimumSize(m_sizeMin);
    // On another side, or floating, the bar takes the size it keeps for that placement.
    connect(this, &QDockWidget::dockLocationChanged, this, [this] {
        onPlacementChanged();
        ApplySize();
    });
    connect(this, &QDockWidget::topLevelChanged, this, [this] {
        onPlacementChanged();
        ApplySize();
    });
}

bool CResizableBar::Create(QMainWindow* frame, QWidget* pane, const QString& title, int templateId,
                           Qt::DockWidgetArea area) {
    if (frame == nullptr || pane == nullptr)
        return false;
    m_pFrame = frame;
    setWindowTitle(title);
    pane->setParent(this);
    // The bar, not the pane, sets how small it gets.
    pane->setMinimumSize(1, 1);
    setWidget(pane);

    QSize paneSize = DialogTexts(templateId).pixelSize(*pane);
    if (!paneSize.isValid())
        paneSize = pane->sizeHint();
    const int w = paneSize.width();
    const int h = paneSize.height();
    m_sizeHorz = m_sizeVert = m_sizeFloat = QSize(w, h);
    m_sizeHorz.setHeight(h + kEdges - 50);
    m_sizeVert.setWidth(w + kEdges - 70);
    // A pane too small for those (or without a size of its own) gives the smallest bar.
    for (QSize* size : {&m_sizeHorz, &m_sizeVert, &m_sizeFloat})
        *size = size->expandedTo(m_sizeMin);

    frame->addDockWidget(area, this);
    onPlacementChanged();
    return true;
}

void CResizableBar::LoadState(platform::Profile& profile, const QString& profileName) {
    const QString section = sectionName(profileName);
    for (const SizeKey& key : kSizeKeys) {
        QSize& size = this->*key.size;
        const int current = key.width ? size.width() : size.height();
        const int minimum = key.width ? m_sizeMin.width() : m_sizeMin.height();
        const int stored =
            std::max(profile.GetProfileInt(section, QLatin1String(key.name), current), minimum);
        if (key.width)
            size.setWidth(stored);
        else
            size.setHeight(stored);
    }
}

bool CResizableBar::SaveState(platform::Profile& profile, const QString& profileName) {
    takeCurrentSize();
    const QString section = sectionName(profileName);
    bool written = true;
    for (const SizeKey& key : kSizeKeys) {
        const QSize& size = this->*key.size;
        written = profile.WriteProfileInt(section, QLatin1String(key.name),
                                          key.width ? size.width() : size.height()) &&
                  written;
    }
    return written;
}

void CResizableBar::ApplySize() {
    if (m_pFrame == nullptr)
        return;
    const QScopedValueRollback applying(m_bApplying, true);
    if (isFloating()) {
        resize(m_sizeFloat);
        return;
    }
    if (IsHorzDocked())
        m_pFrame->resizeDocks({this}, {m_sizeHorz.height()}, Qt::Vertical);
    else
        m_pFrame->resizeDocks({this}, {m_sizeVert.width()}, Qt::Horizontal);
}

bool CResizableBar::IsHorzDocked() const {
    const int dock = DockBarId();
    return dock == kDockTop || dock == kDockBottom;
}

int CResizableBar::DockBarId() const {
    if (m_pFrame == nullptr || isFloating())
        return kFloating;
    switch (m_pFrame->dockWidgetArea(const_cast<CResizableBar*>(this))) {
        case Qt::TopDockWidgetArea:
            return kDockTop;
        case Qt::LeftDockWidgetArea:
            return kDockLeft;
        case Qt::RightDockWidgetArea:
            return kDockRight;
        case Qt::BottomDockWidgetArea:
            return kDockBottom;
        default:
            return kFloating;
    }
}

void CResizableBar::resizeEvent(QResizeEvent* event) {
    QDockWidget::resizeEvent(event);
    // What the user made of the bar on screen is its size for the placement it has.
    takeCurrentSize();
}

void CResizableBar::takeCurrentSize() {
    // A hidden bar, or one in a frame not on screen, keeps the sizes it has.
    if (m_pFrame == nullptr || isHidden() || !m_pFrame->isVisible() || m_bApplying)
        return;
    if (isFloating())
        m_sizeFloat =
            QSize(std::max(width(), m_sizeMin.width()), std::max(height(), m_sizeMin.height()));
    else if (IsHorzDocked())
        m_sizeHorz.setHeight(std::max(height(), m_sizeMin.height()));
    else
        m_sizeVert.setWidth(std::max(width(), m_sizeMin.width()));
}

void CResizableBar::onPlacementChanged() {
    // The gripper space is on the left when docked at the top or bottom, else on top.
    QDockWidget::DockWidgetFeatures features = this->features();
    features.setFlag(QDockWidget::DockWidgetVerticalTitleBar, IsHorzDocked());
    setFeatures(features);
    m_pGripper->update();
}
