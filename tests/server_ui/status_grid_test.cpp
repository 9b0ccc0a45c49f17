// The status grid: columns, formats, row shading, the "Next Alert" bar and the
// click that leaves the focus on the status page.
#include <functional>

#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>

#include "ui_fixture.h"

using namespace korvel;
using namespace korvel::test;

namespace {

// Reads one cell of the form's status model, display role by default, so the tests can check text
// and alignment without drawing the grid.
QVariant cell(TfrmAlertServer& f, int row, int col, int role = Qt::DisplayRole)
{
    return f.statusModel->index(row, col).data(role);
}

}  // namespace

// Checks the grid's layout after the first check at show: six fixed headers and widths, a
// read-only row-selecting view, and the formats of the money and percentage columns.
TEST(StatusGrid, ColumnsHeadersWidthsAndFormats)
{
    TempFolder dir;
    writeStore();
    // The second money drop carries 12.346, which row 2 must show as 12.35 in the declared amount
    // column.
    writeMoneyDrops({{I(7), I(0), I(0), F(0)}, {I(7), I(3), I(2), F(12.346)}});
    ServerApp app;
    app.show();
    TfrmAlertServer& f = *app.form;
    QTableView* g = f.gCurrentStatus;

    // The fourth header holds a CR LF so that it breaks over two lines, which is why the header is
    // expected to be 29 pixels high.
    const char* headers[] = {"POS #",       "Employee Name", "Cash Collected", "Declared\r\nAmount",
                             "Alert Value", "Next Alert"};
    // Pixel widths in the same order as the headers; the last one, 117, is also the image width
    // used in the bar test below.
    const int widths[] = {39, 143, 86, 86, 67, 117};
    ASSERT_EQ(f.statusModel->columnCount(), 6);
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(f.statusModel->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), headers[c]);
        EXPECT_EQ(g->columnWidth(c), widths[c]);
    }
    EXPECT_EQ(g->horizontalHeader()->height(), 29);
    EXPECT_EQ(g->verticalHeader()->defaultSectionSize(), 20);
    EXPECT_FALSE(g->verticalHeader()->isVisible());
    EXPECT_FALSE(g->showGrid());  // the delegate draws vertical lines only
    EXPECT_EQ(g->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(g->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(g->horizontalHeader()->sectionsMovable());
    EXPECT_FALSE(g->horizontalHeader()->sectionsClickable());

    // Showing the window runs the first check, which fills the model; before show it would be
    // empty.
    ASSERT_EQ(f.statusModel->rowCount(), 5);
    // Rows in POS order: POS 1 with thousands separators, POS 3 with its money drop.
    EXPECT_EQ(cell(f, 0, 0).toString(), "1");
    EXPECT_EQ(cell(f, 0, 1).toString(), "CLERK 1");
    EXPECT_EQ(cell(f, 0, 2).toString(), "1,234.50");
    EXPECT_EQ(cell(f, 2, 0).toString(), "3");
    EXPECT_EQ(cell(f, 2, 1).toString(), "CLERK 2");
    EXPECT_EQ(cell(f, 2, 2).toString(), "250.00");
    // 12.346 rounded to two decimals gives 12.35.
    EXPECT_EQ(cell(f, 2, 3).toString(), "12.35");
    EXPECT_EQ(cell(f, 2, 4).toString(), "0.00");
    // Next Alert is a whole percentage: with an alert value of 0.00 it reads 0%.
    EXPECT_EQ(cell(f, 2, 5).toString(), "0%");
    // Numbers are right-aligned and the name is left-aligned, each centred vertically.
    EXPECT_EQ(cell(f, 0, 0, Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(cell(f, 0, 1, Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(cell(f, 0, 2, Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignRight | Qt::AlignVCenter);
}

// Checks odd-row shading twice: first through the colouring handler itself, then as pixels in the
// drawn grid.
TEST(StatusGrid, OddRowsAreShadedUnlessSelected)
{
    TempFolder dir;
    writeStore();
    ServerApp app;
    app.show();
    TfrmAlertServer& f = *app.form;

    // The handler itself.
    for (int row = 0; row < 5; ++row)
        for (bool selected : {false, true}) {
            QColor cellColor(Qt::white), grid(Qt::gray);
            // The handler may change only the cell colour: rows 1 and 3, when not selected, get
            // 251,251,251; rows 0, 2 and 4 and every selected row keep the white passed in, and
            // the grid colour stays gray.
            f.gCurrentStatusCellColoring(1, row, cellColor, grid, selected);
            const bool shaded = row % 2 == 1 && !selected;
            EXPECT_EQ(cellColor, shaded ? QColor(251, 251, 251) : QColor(Qt::white)) << row << selected;
            EXPECT_EQ(grid, QColor(Qt::gray));
        }

    // As drawn: a spot of the empty part of the name cell of each row.
    ASSERT_EQ(f.statusModel->rowCount(), 5);
    // Grabs the viewport and reads a pixel 5 pixels inside the right edge of the name cell, at its
    // vertical centre, past the left-aligned text, so the pixel shows the row's background.
    auto spot = [&](int row) {
        const QImage img = f.gCurrentStatus->viewport()->grab().toImage();
        const QRect r = f.gCurrentStatus->visualRect(f.statusModel->index(row, 1));
        return QColor(img.pixel(r.right() - 5, r.center().y()));
    };
    // Row 0 is painted in whatever base colour the style uses, which must differ from the shade
    // for the comparisons below to mean anything.
    const QColor base = spot(0);
    EXPECT_NE(base, QColor(251, 251, 251));
    EXPECT_EQ(spot(1), QColor(251, 251, 251));
    EXPECT_EQ(spot(2), base);
    EXPECT_EQ(spot(3), QColor(251, 251, 251));
    EXPECT_EQ(spot(4), base);
    // Selecting row 1 must replace its shade with the selection background.
    f.gCurrentStatus->selectRow(1);
    EXPECT_NE(spot(1), QColor(251, 251, 251));
}

// With a dark palette or a dark style sheet the shaded rows keep their fixed
// light background: their text must still read on it, as must the others'.
TEST(StatusGrid, EveryRowReadsUnderADarkScheme)
{
    TempFolder dir;
    writeStore();
    ServerApp app;
    app.show();
    TfrmAlertServer& f = *app.form;
    ASSERT_EQ(f.statusModel->rowCount(), 5);
    // The strongest contrast between the cell's background and any of its pixels.
    auto ink = [&](int row, int column) {
        const QImage img = f.gCurrentStatus->viewport()->grab().toImage();
        const QRect r = f.gCurrentStatus->visualRect(f.statusModel->index(row, column)).adjusted(2, 2, -3, -2);
        const int bg = qGray(img.pixel(r.right() - 1, r.center().y()));  // right of a left-aligned name
        int most = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x < r.left() + 40; ++x) most = std::max(most, std::abs(qGray(img.pixel(x, y)) - bg));
        return most;
    };
    QPalette dark;
    dark.setColor(QPalette::Base, QColor(32, 32, 32));
    dark.setColor(QPalette::AlternateBase, QColor(48, 48, 48));
    dark.setColor(QPalette::Text, QColor(240, 240, 240));
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    dark.setColor(QPalette::WindowText, QColor(240, 240, 240));
    // Each scheme pairs apply with undo, so the style sheet case starts from the default palette
    // rather than the dark one.
    const struct {
        const char* scheme;
        std::function<void()> apply, undo;
    } schemes[] = {
        {"palette", [&] { f.gCurrentStatus->setPalette(dark); }, [&] { f.gCurrentStatus->setPalette(QPalette()); }},
        {"style sheet", [&] { f.gCurrentStatus->setStyleSheet("QTableView { background: #202020; color: #f0f0f0; }"); },
         [&] { f.gCurrentStatus->setStyleSheet(QString()); }},
    };
    for (const auto& k : schemes) {
        SCOPED_TRACE(k.scheme);
        k.apply();
        // Lets the view handle the palette or style change before the cells are grabbed.
        QApplication::processEvents();
        for (int row = 0; row < 5; ++row) EXPECT_GT(ink(row, StatusModel::colEmpName), 100) << "row " << row;
        k.undo();
    }
}

// A click on row 2 moves the current row of the grid and of the data module's query to 2, while
// the keyboard focus ends on the status tab page, not on the grid.
TEST(StatusGrid, ClickLeavesTheFocusOnTheStatusPage)
{
    TempFolder dir;
    writeStore();
    ServerApp app;
    app.show();
    TfrmAlertServer& f = *app.form;
    const QRect r = f.gCurrentStatus->visualRect(f.statusModel->index(2, 1));
    QTest::mouseClick(f.gCurrentStatus->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(QApplication::focusWidget(), f.tsCurrentStatus);
    EXPECT_EQ(f.gCurrentStatus->currentIndex().row(), 2);
    EXPECT_EQ(app.dm->mqryKVs.current(), 2);
}

// The bar drawn into an image: colour of its left end, and whether it reaches the right end.
struct BarCase {
    // Percent is what the delegate is given, color is the expected left-end fill, full says
    // whether the fill reaches x=110, and text is the expected label.
    double percent;
    enum { Highlight, Red, Empty } color;
    bool full;
    const char* text;
};

TEST(StatusGrid, NextAlertBarColoursAndText)
{
    const QColor highlight(0, 128, 0);
    // 94.99 stays below the bound of 95 and keeps the highlight; exactly 95 turns red; 130 is red
    // and fills the whole width; 0 and -25 draw no fill, yet -25 still gets the label -25%.
    const BarCase cases[] = {
        {94.99, BarCase::Highlight, false, "95%"}, {95, BarCase::Red, false, "95%"},
        {130, BarCase::Red, true, "130%"},         {50, BarCase::Highlight, false, "50%"},
        {0, BarCase::Empty, false, "0%"},          {-25, BarCase::Empty, false, "-25%"},
    };
    StatusGridDelegate d;
    d.setHighValueBound(95);
    for (const BarCase& c : cases) {
        // Same size as a Next Alert cell: 117 wide and 20 high.
        QImage img(117, 20, QImage::Format_RGB32);
        img.fill(Qt::white);
        QStyleOptionViewItem opt;
        opt.rect = img.rect();
        // Only the Active group gets the highlight colour, and the ordinary fill is expected to
        // match it exactly.
        opt.palette.setColor(QPalette::Active, QPalette::Highlight, highlight);
        opt.palette.setColor(QPalette::Text, Qt::black);
        {
            QPainter p(&img);
            d.paintBar(&p, opt, c.percent);
        }
        // Inside the frame, below the middle, clear of the centred text.
        const int y = 13;
        const QColor left(img.pixel(5, y)), right(img.pixel(110, y));
        switch (c.color) {
        case BarCase::Red: EXPECT_EQ(left, QColor(255, 0, 0)) << c.percent; break;
        case BarCase::Highlight: EXPECT_EQ(left, highlight) << c.percent; break;
        case BarCase::Empty: EXPECT_EQ(left, QColor(Qt::white)) << c.percent; break;
        }
        // Only the 130% case reaches the right end; 95% stops before x=110.
        EXPECT_EQ(right != QColor(Qt::white), c.full) << c.percent;
        // The grey frame is drawn always.
        EXPECT_EQ(QColor(img.pixel(2, y)), QColor(128, 128, 128)) << c.percent;
        // The label is tested apart from painting: 94.99 is rounded to 95%.
        EXPECT_EQ(StatusGridDelegate::barText(c.percent), c.text);
    }
    // The bar fills its share of the inner width: 50 % ends near the middle.
    QImage img(117, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    QStyleOptionViewItem opt;
    opt.rect = img.rect();
    opt.palette.setColor(QPalette::Active, QPalette::Highlight, highlight);
    {
        QPainter p(&img);
        d.paintBar(&p, opt, 50);
    }
    // At 50% the fill covers x=40 but not x=80, about half of the inner width.
    EXPECT_EQ(QColor(img.pixel(40, 13)), highlight);
    EXPECT_EQ(QColor(img.pixel(80, 13)), QColor(Qt::white));
}

TEST(StatusGrid, EmployeeNamesShowInTheStoresCodePage)
{
    TempFolder dir;
    writeStore();
    // Rewrites the employee table so that employee 1's name holds bytes above 0x7F.
    writeTable("EMPLOYEE.DBF", {{"EMP_NO", 'N', 4, 0}, {"EMP_NAME", 'C', 25, 0}},
               {{I(1), T("REN\xC9 \x80\x96")}, {I(2), T("CLERK 2")}});
    ServerApp app;
    app.show();
    TfrmAlertServer& f = *app.form;
    ASSERT_EQ(f.statusModel->rowCount(), 5);
    // The bytes must come out as É, a euro sign and an en dash; read as Latin-1, 0x80 and 0x96
    // would be control characters instead.
    EXPECT_EQ(cell(f, 0, 1).toString(), QString::fromUtf8("REN\u00c9 \u20ac\u2013"));
}
