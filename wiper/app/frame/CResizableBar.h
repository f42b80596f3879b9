#pragma once
// A docking bar that holds one pane and that the user resizes by dragging its inner edge. It
// keeps one size per orientation (docked at the top or bottom: its height; docked left or right:
// its width; floating: both) and files them in the profile under "<profile name>-SCBar-0" with
// the keys "sizeHorzCX", "sizeHorzCY", "sizeVertCX", "sizeVertCY", "sizeFloatCX", "sizeFloatCY".
//
// The bar has no close button: it is shown and hidden by the frame's commands. Docked, it keeps
// a blank space of 20 pixels on its first side (left when docked at the top or bottom, top
// otherwise) from which it is dragged to another side or, by a double-click, floated; floating,
// it has the ordinary caption with its title. It is never smaller than 32 pixels across.
//
// GUI thread.
#include <QDockWidget>
#include <QSize>

class QMainWindow;

namespace platform {
class Profile;
}

class CResizableBar : public QDockWidget {
public:
    // The dock bars of the frame that can hold a bar; anything else is floating.
    static constexpr int kDockTop = 59419;
    static constexpr int kDockLeft = 59420;
    static constexpr int kDockRight = 59421;
    static constexpr int kDockBottom = 59422;
    static constexpr int kFloating = 0;
    static constexpr int kGripperWidth = 20;
    // Border and sizing edge together, added to the pane's size for the default sizes.
    static constexpr int kEdges = 9;

    explicit CResizableBar(QWidget* parent = nullptr);

    // Puts the pane into the bar, docked in the frame's area, and takes the default sizes from
    // the pane's dialog template (its own size hint when the template leaves the size open):
    // w x h for all three, then the height docked at the top or bottom h + 9 - 50 and the width
    // docked left or right w + 9 - 70; none below the minimum of 32.
    bool Create(QMainWindow* frame, QWidget* pane, const QString& title, int templateId,
                Qt::DockWidgetArea area);
    // Reads the six sizes, each with the current value as default and never below the minimum.
    void LoadState(platform::Profile& profile, const QString& profileName);
    // Takes the size the bar has on screen for its side, then writes the six sizes; false when
    // the profile cannot be written.
    bool SaveState(platform::Profile& profile, const QString& profileName);
    // Gives the bar its stored size for the side it is docked at (or floating).
    void ApplySize();

    bool IsHorzDocked() const;
    // 59419 to 59422 for the side the bar is docked at, 0 when floating.
    int DockBarId() const;

    QSize m_sizeMin{32, 32};
    QSize m_sizeHorz{200, 200};
    QSize m_sizeVert{200, 200};
    QSize m_sizeFloat{200, 200};

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void takeCurrentSize();
    void onPlacementChanged();

    QMainWindow* m_pFrame = nullptr;
    QWidget* m_pGripper = nullptr;
    bool m_bApplying = false;
};
