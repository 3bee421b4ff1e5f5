/*
 * Fills a read-only two-column table from the given rows and sizes the dialog around it. The order
 * matters: items go in first, then row heights and column widths are set, and the minimum size is
 * computed from the resulting header lengths.
 */
#include "app/shortcuts_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace skivo {

ShortcutsDialog::ShortcutsDialog(const QList<QPair<QString, QString>>& rows, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Keyboard Shortcuts"));
    table_ = new QTableWidget(int(rows.size()), 2, this);
    table_->setHorizontalHeaderLabels({QStringLiteral("Command"), QStringLiteral("Keys")});
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setFocusPolicy(Qt::NoFocus);
    table_->setShowGrid(false);
    table_->setAlternatingRowColors(true);
    for (int i = 0; i < rows.size(); ++i) {
        table_->setItem(i, 0, new QTableWidgetItem(rows[i].first));
        table_->setItem(i, 1, new QTableWidgetItem(rows[i].second));
    }
    // The hidden vertical header still governs row height: one text line plus 8 pixels.
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 8);
    table_->resizeColumnsToContents();
    // Widens the column beyond its fitted width, so this must follow resizeColumnsToContents().
    table_->setColumnWidth(0, table_->columnWidth(0) + 24);
    table_->horizontalHeader()->setStretchLastSection(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role, so the box emits rejected, not accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addWidget(buttons);
    // Every row in view without scrolling, where the screen allows.
    const int width = table_->horizontalHeader()->length() + 2 * table_->frameWidth() + 40;
    const int height = table_->verticalHeader()->length() + table_->horizontalHeader()->height() +
                       2 * table_->frameWidth();
    // At least 380 wide and at most 640 high: rows adding up to 900 pixels give a minimum of 640,
    // and the table scrolls.
    table_->setMinimumSize(std::max(width, 380), std::min(height, 640));
}

} // namespace skivo
