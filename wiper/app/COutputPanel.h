#pragma once
// The Output panel of the "Bottom Panel": the folder being browsed or the properties of the
// clicked item, then the lines the engine adds. GUI thread.
#include <QString>
#include <QWidget>

class COutputPanel : public QWidget {
public:
    explicit COutputPanel(QWidget* parent = nullptr) : QWidget(parent) {}
    void SetFolder(const QString& /*path*/) {}
    void ShowProperties(const QString& /*name*/) {}
    void AddLine(const QString& /*line*/) {}
};
