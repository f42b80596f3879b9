/*
 * Builds a new row for a dialog's closing buttons, with ok wired to accept and cancel to reject.
 * The returned layout has no parent until the caller adds it somewhere.
 */
#include "platform/qt/DialogButtonRow.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

QHBoxLayout* DialogButtonRow(QDialog* dialog, QPushButton* ok, QPushButton* cancel,
                             QPushButton* leading) {
    auto* row = new QHBoxLayout;
    if (leading != nullptr)
        row->addWidget(leading);
    // The stretch pushes ok and cancel to the right end and keeps leading at the left.
    row->addStretch(1);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    row->addWidget(ok);
    if (cancel != nullptr) {
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        row->addWidget(cancel);
    }
    return row;
}
