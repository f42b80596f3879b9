#pragma once
// A browser window for the view's tests: a document, the view, and a folder tree over one
// volume that behaves as the tree pane does for the view. My Computer (the top-level node,
// empty path) holds the volume; selecting a node sets the document path and relists the view,
// a virtual node lists as a shell folder.

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include "wiper/app/browser/BrowserTree.h"
#include "wiper/app/browser/CDorvaneDoc.h"
#include "wiper/app/browser/CDorvaneView.h"
#include "wiper/app/tree/ShellItemData.h"

namespace browsertest {

class VolumeTree final : public BrowserTree {
public:
    VolumeTree(CDorvaneDoc& doc, CDorvaneView& view, QString volumeName, QString mountPoint)
        : doc_(doc),
          view_(view),
          volumeName_(std::move(volumeName)),
          mountPoint_(std::move(mountPoint)) {}

    // Selects a node by its path; empty selects My Computer.
    void select(const QString& path) {
        selected_ = ShellItemData{path};
        doc_.SetPath(path);
        if (path.isEmpty())
            view_.ListShellFolder(&selected_);
        else
            view_.OnUpdate();
    }
    QString selectedPath() const { return selected_.path; }

    bool HasSelection() const override { return true; }
    bool SelectionIsTopLevel() const override { return selected_.path.isEmpty(); }
    const ShellItemData* SelectedItemData() const override { return &selected_; }
    bool SelectChild(const QString& name, const QString& folder) override {
        const QString full = folder + '/' + name;
        if (selected_.path != folder || !QFileInfo(full).isDir() || QFileInfo(full).isSymLink())
            return false;
        select(full);
        return true;
    }
    bool SelectChildByText(const QString& name) override {
        calls << "by-text " + name;
        if (!selected_.path.isEmpty() || name.compare(volumeName_, Qt::CaseInsensitive) != 0)
            return false;
        select(mountPoint_);
        return true;
    }
    bool GoUp() override {
        if (selected_.path.isEmpty())
            return false;
        select(selected_.path == mountPoint_ ? QString() : QFileInfo(selected_.path).path());
        return true;
    }
    bool CanGoUp() const override { return !selected_.path.isEmpty(); }
    void Refresh() override { calls << "refresh"; }
    bool VolumesListed() const override { return true; }
    void FocusTree() override { calls << "focus"; }

    QStringList calls;

private:
    CDorvaneDoc& doc_;
    CDorvaneView& view_;
    QString volumeName_;
    QString mountPoint_;
    ShellItemData selected_;
};

// A browser window over the volume mounted at mountPoint, showing its root folder.
struct BrowserWindow {
    explicit BrowserWindow(const QString& mount, const QString& volumeName = "CARD")
        : mountPoint(mount), tree(doc, view, volumeName, mount) {
        view.SetDocument(&doc);
        view.SetFolderTree(&tree);
        view.SetVolumeSource([mount, volumeName] {
            return std::vector<BrowserVolume>{{volumeName, mount, "Removable Disk"}};
        });
        view.resize(640, 400);
        view.show();
        tree.select(mount);
    }

    QStringList names() const {
        QStringList out;
        for (int row = 0; row < view.RowCount(); ++row)
            out << view.Text(row, 0);
        return out;
    }
    int rowOf(const QString& name) const { return names().indexOf(name); }

    QString mountPoint;
    CDorvaneDoc doc;
    CDorvaneView view;
    VolumeTree tree;
};

}  // namespace browsertest
