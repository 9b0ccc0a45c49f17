/*
 * Supplies the status grid. StatusModel copies each row of the data module's mqryKVs query into
 * rows_ on refresh, resetting the model, and serves per column the formatted text, the raw value
 * and the alignment. StatusGridDelegate paints each cell: initStyleOption takes the background
 * from the form's cellColoring callback and keeps the text readable on it, and paint adds a line
 * on the cell's right edge. In the Next Alert column, paint draws a bar from the model's EditRole
 * value, coloured by the high-value bound.
 */
#include "status_model.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QStyle>

#include "platform/cp1252.h"
#include "shell/formats.h"

namespace korvel {

namespace {

// Must stay in Column order; "\r\n" puts "Declared Amount" on two header lines.
const char* const kHeaders[] = {"POS #",       "Employee Name", "Cash Collected", "Declared\r\nAmount",
                                "Alert Value", "Next Alert"};
// Pixel widths indexed by Column, so columnWidth takes only values below columnCountValue.
const int kWidths[] = {39, 143, 86, 86, 67, 117};

// A null amount shows as an empty cell, not as 0.00.
QString money(const Value& v) { return v.isNull() ? QString() : formatMoney(v.asFloat()); }

// Relative luminance per the WCAG formula: 0 for black, 1 for white.
double luminance(const QColor& c)
{
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

// WCAG contrast ratio, from 1 to 21; black on white gives (1 + 0.05) / (0 + 0.05) = 21.
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

QColor StatusGridDelegate::readableOn(const QColor& background, const QColor& preferred)
{
    // For the shading RGB(251,251,251), luminance is about 0.964, so black text gives about 20.3
    // and is kept, while white gives about 1.04 and falls through.
    if (contrast(background, preferred) >= 4.5) return preferred;
    // Near 0.18, black and white reach about the same contrast (0.23/0.05 = 4.6, 1.05/0.23 ≈ 4.6),
    // so the brighter side gets black.
    return luminance(background) > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
}

StatusModel::StatusModel(TdmMain& dm, QObject* parent) : QAbstractTableModel(parent), dm_(dm) {}

void StatusModel::refresh()
{
    // The reset starts before the clear, so views drop their indexes into the old rows first.
    beginResetModel();
    rows_.clear();
    // A closed query leaves the grid empty.
    if (dm_.mqryKVs.active()) {
        const int n = dm_.mqryKVs.rowCount();
        rows_.reserve(n);
        for (int i = 0; i < n; ++i) rows_.push_back(dm_.statusRow(i));
    }
    endResetModel();
}

int StatusModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: a valid parent has no child rows.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int StatusModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCountValue; }

int StatusModel::columnWidth(int column) { return kWidths[column]; }

QVariant StatusModel::data(const QModelIndex& index, int role) const
{
    // Also turns away an index beyond the current rows.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const StatusRow& r = rows_[index.row()];
    const int c = index.column();
    if (role == Qt::DisplayRole) {
        switch (c) {
        case colPOS: return r.STN_NO.isNull() ? QString() : QString::number(r.STN_NO.asInt());
        // Names are held as Windows-1252 bytes and decoded for display.
        case colEmpName: return QString::fromStdU16String(cp1252::decode(r.EMP_NAME.asText()));
        case colCash: return money(r.SUM_CASH);
        case colDeclared: return money(r.DECL_AMT);
        case colAlertValue: return money(r.ALRT_VAL);
        // The text shows the rounded percentage, while EditRole gives the raw double that paint
        // reads for the bar's width and colour.
        case colNextAlert: return StatusGridDelegate::barText(r.NXT_ALRT);
        }
    } else if (role == Qt::EditRole) {
        switch (c) {
        case colPOS: return static_cast<qlonglong>(r.STN_NO.asInt());
        case colEmpName: return QString::fromStdU16String(cp1252::decode(r.EMP_NAME.asText()));
        case colCash: return r.SUM_CASH.asFloat();
        case colDeclared: return r.DECL_AMT.asFloat();
        case colAlertValue: return r.ALRT_VAL.asFloat();
        case colNextAlert: return r.NXT_ALRT;
        }
    } else if (role == Qt::TextAlignmentRole) {
        if (c == colEmpName) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        if (c == colNextAlert) return QVariant::fromValue(Qt::AlignCenter);
        // POS numbers and amounts align right.
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant StatusModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the column headers have text.
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCountValue) return {};
    if (role == Qt::DisplayRole) return QString::fromLatin1(kHeaders[section]);
    if (role == Qt::TextAlignmentRole) {
        if (section == colPOS) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        if (section == colEmpName) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignCenter);
    }
    return {};
}

const QColor StatusGridDelegate::highValueColor{255, 0, 0};
const QColor StatusGridDelegate::lowValueColor{0, 0, 0};
const QColor StatusGridDelegate::borderColor{128, 128, 128};

StatusGridDelegate::StatusGridDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void StatusGridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Clearing the focus flag before the callback keeps the style from drawing a focus rectangle.
    option->state &= ~QStyle::State_HasFocus;  // no focus rectangle
    if (!cellColoring_) return;
    // With no background brush the callback gets an invalid colour and can tell that none is set.
    QColor cell = option->backgroundBrush.style() == Qt::NoBrush ? QColor() : option->backgroundBrush.color();
    const QColor before = cell;
    QColor grid;
    cellColoring_(index.column(), index.row(), cell, grid, option->state & QStyle::State_Selected);
    // Only a change to a valid colour replaces the background; otherwise the style's own
    // background stays.
    if (cell != before && cell.isValid()) {
        option->backgroundBrush = QBrush(cell);
        // A fixed background with the palette's text colour can be unreadable
        // (light text on the light shading under a dark palette).
        for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            option->palette.setColor(g, QPalette::Text, readableOn(cell, option->palette.color(g, QPalette::Text)));
    }
}

void StatusGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The item is drawn with its text cleared, for background and selection only, and the bar and
    // its own text go on top, so the percentage is not drawn twice.
    if (index.column() == StatusModel::colNextAlert) {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        paintBar(painter, opt, index.data(Qt::EditRole).toDouble());
    } else {
        QStyledItemDelegate::paint(painter, option, index);
    }
    // Vertical grid lines only.
    const QColor grid =
        QColor::fromRgba(static_cast<QRgb>(style->styleHint(QStyle::SH_Table_GridLineColor, &option, widget)));
    // The style gives the grid colour as a QRgb; a line on each cell's right edge makes vertical
    // lines only.
    painter->save();
    painter->setPen(grid);
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    painter->restore();
}

QString StatusGridDelegate::barText(double percent)
{
    // 72.5 rounds to 73 and gives "73%"; -0.3 rounds to -0.0, which the added 0.0 turns into "0%".
    return QString::number(std::round(percent) + 0.0, 'f', 0) + QLatin1Char('%');  // + 0.0: no "-0"
}

QColor StatusGridDelegate::barColor(double percent, const QPalette& palette) const
{
    // With the default bound of 95: 95 gives red, 50 the highlight colour, and 0 or less black.
    if (percent >= highValueBound_) return highValueColor;
    if (percent > 0) return palette.color(QPalette::Active, QPalette::Highlight);
    return lowValueColor;
}

void StatusGridDelegate::paintBar(QPainter* painter, const QStyleOptionViewItem& option, double percent) const
{
    // Inset 2, 3, 4 and 5 pixels; a cell too small for a 3-pixel frame keeps its background but
    // gets no bar.
    const QRect frame = option.rect.adjusted(2, 3, -4, -5);
    if (frame.width() < 3 || frame.height() < 3) return;
    // Starts one pixel inside the frame's top-left and ends at frame.right(); the one-pixel pen of
    // drawRect covers width+1 pixels, so the border lies just past the fill.
    const QRect inner(frame.left() + 1, frame.top() + 1, frame.width() - 1, frame.height() - 1);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    const QColor color = barColor(percent, option.palette);
    if (percent > 0) {
        // Proportional: with a 100-pixel inner width, 42.4 fills qRound(42.4) = 42 pixels; at 100
        // or more the fill stops at the frame.
        const int w = percent >= 100 ? inner.width() : qRound(inner.width() * percent / 100.0);
        if (w > 0) {
            // Top-down gradient: 150% lighter at the top, then the plain colour from 45% of the
            // height on.
            QLinearGradient g(inner.topLeft(), inner.bottomLeft());
            g.setColorAt(0, color.lighter(150));
            g.setColorAt(0.45, color);
            g.setColorAt(1, color);
            painter->fillRect(QRect(inner.left(), inner.top(), w, inner.height()), g);
        }
    }
    painter->setPen(borderColor);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(frame);
    // The Text colour that initStyleOption picked for the cell's background.
    painter->setPen(option.palette.color(QPalette::Text));
    painter->setFont(option.font);
    painter->drawText(frame, Qt::AlignCenter, barText(percent));
    painter->restore();
}

}  // namespace korvel
