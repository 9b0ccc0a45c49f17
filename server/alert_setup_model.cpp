/*
 * Shows the alert set-up table as a two-column grid model, the POS number fixed and the alert
 * value editable, over a snapshot of record numbers and values that reload takes from the table.
 * An edit of the alert column moves the table to that row's record, puts it in edit state and sets
 * ALRT_VAL, so the snapshot and the table agree without a new reload. The delegate edits the value
 * in a MoneyEdit, stores only well-formed amounts and signals when a bad amount is left behind.
 * The grid turns Tab's move to the next cell into a move to the next control.
 */
#include "alert_setup_model.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPalette>

#include "numeric_edit.h"
#include "shell/formats.h"
#include "shell/run_handler.h"
#include "shell/typed_input.h"

namespace korvel {

AlertSetupModel::AlertSetupModel(DbfTable& table, QObject* parent) : QAbstractTableModel(parent), table_(table) {}

// Rebuilds the snapshot from every record in table order, then puts the table back on its first
// record. An inactive or empty table gives no rows. Changes to the table show only after this runs
// again.
void AlertSetupModel::reload()
{
    beginResetModel();
    rows_.clear();
    if (table_.active()) {
        for (bool ok = table_.first(); ok; ok = table_.next())
            rows_.push_back({table_.recNo(), table_.value("POS_NO"), table_.value("ALRT_VAL")});
        table_.first();
    }
    endResetModel();
}

// Brings the table to row `r`'s record. Any other pending edit is posted first, because moving
// while in edit state would leave that edit behind. On the same record nothing is posted, so an
// edit there stays open.
void AlertSetupModel::moveTo(int r)
{
    if (r < 0 || r >= rowCount() || !table_.active()) return;
    const uint32_t rec = rows_[r].recNo;
    if (table_.recNo() == rec) return;
    if (table_.state() == DbfTable::State::Edit) table_.post();
    table_.goToRecNo(rec);
}

int AlertSetupModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int AlertSetupModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant AlertSetupModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Row& r = rows_[index.row()];
    const bool posCol = index.column() == colPOS;
    switch (role) {
    case Qt::DisplayRole:
        if (posCol)  // mask "#": no digit for 0
            return r.pos.isNull() || r.pos.asInt() == 0 ? QString() : QString::number(r.pos.asInt());
        return r.alertValue.isNull() ? QString() : formatMoney(r.alertValue.asFloat());
    case Qt::EditRole:
        return posCol ? QVariant(static_cast<qlonglong>(r.pos.asInt())) : QVariant(r.alertValue.asFloat());
    case Qt::TextAlignmentRole: return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        if (posCol) return QApplication::palette().brush(QPalette::Button);  // the fixed column
        return {};
    case Qt::ForegroundRole:
        if (posCol) return QApplication::palette().brush(QPalette::ButtonText);  // reads on the button colour
        return {};
    }
    return {};
}

bool AlertSetupModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only the alert column takes values, and only through EditRole. The POS column is never
    // written.
    if (role != Qt::EditRole || index.column() != colAlertEvery || index.row() >= rowCount()) return false;
    const double v = value.toDouble();
    Row& r = rows_[index.row()];
    if (!r.alertValue.isNull() && r.alertValue.asFloat() == v) return false;  // unchanged: no edit state
    // The grid calls this from inside Qt: the error shows here.
    bool stored = false;
    // The table is left in edit state and nothing is posted here: the change is written when
    // moveTo later goes to another row.
    runHandler([&] {
        moveTo(index.row());
        if (table_.state() != DbfTable::State::Edit) table_.edit();
        table_.setValue("ALRT_VAL", Value::of(v));
        stored = true;
    });
    // `stored` is still false when runHandler returns without the lambda having run to its end.
    // The snapshot then keeps the old value, so the cell does not show a value the table lacks.
    if (!stored) return false;
    r.alertValue = Value::of(v);
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags AlertSetupModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == colAlertEvery) f |= Qt::ItemIsEditable;
    return f;
}

QVariant AlertSetupModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) return section == colPOS ? QStringLiteral("POS#") : QStringLiteral("Alert Every");
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(section == colPOS ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    return {};
}

AlertValueDelegate::AlertValueDelegate(std::function<void(int)> keyUp, QObject* parent)
    : QStyledItemDelegate(parent), keyUp_(std::move(keyUp))
{}

QWidget* AlertValueDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* e = new MoneyEdit(parent);
    e->setFrame(false);
    return e;
}

void AlertValueDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    static_cast<MoneyEdit*>(editor)->setValue(index.data(Qt::EditRole).toDouble());
}

void AlertValueDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    // Only a well-formed amount is stored; the cell keeps its value otherwise.
    auto* e = static_cast<MoneyEdit*>(editor);
    if (e->commit()) model->setData(index, e->value(), Qt::EditRole);
}

bool AlertValueDelegate::eventFilter(QObject* editor, QEvent* event)
{
    auto* e = qobject_cast<MoneyEdit*>(editor);
    if (e && event->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(event);
        const int key = k->key();
        if (k->matches(QKeySequence::Cancel))
            e->setValue(e->value());  // Escape reverts: what was typed is dropped, not refused
        else if (!e->hasAcceptableInput() &&
                 (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab))
            signalRefused();  // Enter and Tab leave only with a well-formed amount: say so when they do not
    }
    // Left for another control with no amount in it: the grid keeps the stored one, and says so.
    if (e && event->type() == QEvent::FocusOut && !e->hasAcceptableInput() &&
        leavesControl(*static_cast<QFocusEvent*>(event)))
        signalRefused();
    // Every key release on an editor goes to the callback, whatever the control is, and the event
    // still goes on to the base filter.
    if (event->type() == QEvent::KeyRelease && keyUp_) keyUp_(static_cast<QKeyEvent*>(event)->key());
    return QStyledItemDelegate::eventFilter(editor, event);
}

// Without Tab navigation, Tab leaves the grid for the next control and does not walk from cell to
// cell.
AlertSetupGrid::AlertSetupGrid(QWidget* parent) : QTableView(parent) { setTabKeyNavigation(false); }

// Tab's end-of-edit hints would open the editor in the next or previous cell. They are replaced by
// NoHint, and focus then moves to the next (or, for Backtab, the previous) control.
void AlertSetupGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    const bool next = hint == QAbstractItemDelegate::EditNextItem;
    const bool previous = hint == QAbstractItemDelegate::EditPreviousItem;
    QTableView::closeEditor(editor, next || previous ? QAbstractItemDelegate::NoHint : hint);
    if (next || previous) focusNextPrevChild(next);
}

}  // namespace korvel
