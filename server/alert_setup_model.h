#pragma once
// The alert set-up grid: the rows of "KVPOSALRT.DBF" in record order, with the
// alert amount editable. An edited row is written by the table's post; a move
// to another row posts a pending edit first.
#include <cstdint>
#include <functional>
#include <vector>

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include "platform/dbf_table.h"

namespace korvel {

class AlertSetupModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { colPOS, colAlertEvery };

    explicit AlertSetupModel(DbfTable& table, QObject* parent = nullptr);

    // Reads every record of the open table (none while it is closed).
    void reload();
    // The table stands on row r afterwards; a pending edit of another row is posted first.
    void moveTo(int r);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Row {
        uint32_t recNo;
        Value pos;
        Value alertValue;
    };
    DbfTable& table_;
    std::vector<Row> rows_;
};

// Editor of the "Alert Every" cells: an amount edit (MoneyEdit) whose value
// is stored only when it is well-formed; reports every key released in it.
class AlertValueDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit AlertValueDelegate(std::function<void(int key)> keyUp, QObject* parent = nullptr);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* editor, QEvent* event) override;

private:
    std::function<void(int)> keyUp_;
};

// The set-up grid itself: Tab and Shift+Tab leave it for the window's next or
// previous control, from a cell and from an open editor alike (the editor's
// value taken first), so the keyboard reaches the settings beside it.
class AlertSetupGrid : public QTableView {
    Q_OBJECT
public:
    explicit AlertSetupGrid(QWidget* parent = nullptr);

protected:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
};

}  // namespace korvel
