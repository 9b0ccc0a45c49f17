#pragma once
// The status grid: a read-only table model over the status rows of the last
// check, and the delegate that shades rows and draws the "Next Alert" bar.
#include <functional>
#include <vector>

#include <QAbstractTableModel>
#include <QColor>
#include <QStyledItemDelegate>

#include "shared/data_module.h"

namespace korvel {

class StatusModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { colPOS, colEmpName, colCash, colDeclared, colAlertValue, colNextAlert, columnCountValue };

    explicit StatusModel(TdmMain& dm, QObject* parent = nullptr);

    // Takes the rows the query holds now (none while it is closed).
    void refresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // DisplayRole: the cell's text in its format; EditRole: the raw value
    // (NXT_ALRT as a double for the bar); TextAlignmentRole.
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static int columnWidth(int column);

private:
    TdmMain& dm_;
    std::vector<StatusRow> rows_;
};

// Paints every cell of the status grid: asks cellColoring for the cell's
// background, draws vertical grid lines only, and draws the progress bar of
// the "Next Alert" column.
class StatusGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // (column, row, cell colour in/out, grid colour in/out, selected)
    using CellColoring = std::function<void(int, int, QColor&, QColor&, bool)>;

    explicit StatusGridDelegate(QObject* parent = nullptr);
    void setCellColoring(CellColoring f) { cellColoring_ = std::move(f); }

    // HighValueBound: bars at or above it are red.
    void setHighValueBound(int v) { highValueBound_ = v; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Bar colours: red from the bound on, the highlight colour above 0, black at 0 and below.
    static const QColor highValueColor;
    static const QColor lowValueColor;
    static const QColor borderColor;
    // `preferred` where it reads on `background` (contrast 4.5 or more), else black or white.
    static QColor readableOn(const QColor& background, const QColor& preferred);
    // The text inside the bar: the rounded percentage and "%".
    static QString barText(double percent);
    // The bar's colour for a percentage, the palette giving the normal one.
    QColor barColor(double percent, const QPalette& palette) const;
    // The bar of one cell: frame, fill and text.
    void paintBar(QPainter* painter, const QStyleOptionViewItem& option, double percent) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    CellColoring cellColoring_;
    int highValueBound_ = 95;
};

}  // namespace korvel
