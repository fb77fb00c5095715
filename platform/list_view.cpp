// The report-style list view: a table model of UTF-8 cell texts and ticks, shown by
// a QTreeView with a header and no tree decoration.
//
// Rows keep their cells whatever the column count (a row's own text exists before
// any column does); the header's sections are the columns.
//
// The public functions reach a list through Qt's own classes only (QTreeView and the
// QAbstractItemModel interface): a list made by another copy of this layer is worked
// by its own model's code. For that the model answers index(row, 0) for every row,
// columns or not, and keeps each row's tick under kTickRole whatever the list shows.
#include <QAbstractTableModel>
#include <QHeaderView>
#include <QTreeView>
#include <vector>

#include "platform/list_view.h"
#include "platform/window_internal.h"

namespace platform {

namespace {

// A row's tick, read and set by the program (Qt::CheckStateRole is the user's box,
// shown only on lists with ListCheckBoxes).
constexpr int kTickRole = Qt::UserRole + 1;

// The alignment applies both to the header section and to every cell of the column.
struct ListColumn {
    QString caption;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

// cells and tips grow only as setData writes them, so a row can be shorter than the column count.
// Missing entries read as empty.
struct ListRow {
    std::vector<QString> cells;  // index = column; missing cells are empty
    std::vector<QString> tips;   // tooltips, as cells; an empty one shows none
    bool ticked = false;
};

// The model is flat: a valid parent has no rows or columns, so views never see children.
class ListModel : public QAbstractTableModel {
public:
    ListModel(QObject* parent, bool checkBoxes) : QAbstractTableModel(parent), checkBoxes_(checkBoxes) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }

    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(columns_.size());
    }

    // Column 0 is the row's own text and always exists; sub-items need a column.
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override
    {
        // Column 0 is accepted even with no columns, so a row's text and tick can be set before
        // any column exists. With 2 columns, (r, 0) and (r, 1) are valid and (r, 2) is invalid.
        // With none, only (r, 0) is valid.
        if (parent.isValid() || !hasRow(row) || column < 0 || (column != 0 && column >= columnCount()))
            return {};
        return createIndex(row, column);
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        const ListRow& row = rows_[static_cast<size_t>(index.row())];
        const size_t column = static_cast<size_t>(index.column());
        switch (role) {
        case Qt::DisplayRole:
            // A missing cell answers an empty string rather than an empty QVariant, so copyCell
            // writes "" for it.
            return column < row.cells.size() ? row.cells[column] : QString();
        case Qt::ToolTipRole:
            if (column < row.tips.size() && !row.tips[column].isEmpty())
                return row.tips[column];
            return {};
        // The box is shown only for lists made with ListCheckBoxes. kTickRole below answers in
        // every case.
        case Qt::CheckStateRole:
            if (checkBoxes_ && column == 0)
                return row.ticked ? Qt::Checked : Qt::Unchecked;
            return {};
        case kTickRole:
            return row.ticked;
        case Qt::TextAlignmentRole:
            // Column 0 of a list with no columns answers no alignment, leaving the view's default.
            if (column < columns_.size())
                return QVariant::fromValue(columns_[column].alignment);
            return {};
        default:
            return {};
        }
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (!index.isValid())
            return false;
        const int row = index.row();
        const size_t column = static_cast<size_t>(index.column());
        switch (role) {
        case Qt::DisplayRole: {
            auto& cells = rows_[static_cast<size_t>(row)].cells;
            // Cells between the old size and this column become empty strings.
            if (cells.size() <= column)
                cells.resize(column + 1);
            cells[column] = value.toString();
            // A column-0 text written before any column exists sends no signal, since the view has
            // no such cell.
            if (index.column() < columnCount())
                emit dataChanged(index, index, {Qt::DisplayRole});
            return true;
        }
        case Qt::ToolTipRole: {
            auto& tips = rows_[static_cast<size_t>(row)].tips;
            if (tips.size() <= column)
                tips.resize(column + 1);
            tips[column] = value.toString();
            emit dataChanged(index, index, {Qt::ToolTipRole});
            return true;
        }
        case Qt::CheckStateRole:
            // The user's click on a tick box.
            if (index.column() != 0 || !checkBoxes_)
                return false;
            // Only Qt::Checked counts as ticked. Any other state, PartiallyChecked included,
            // unticks.
            setTicked(row, value.toInt() == static_cast<int>(Qt::Checked));
            return true;
        // The program's tick is stored whether or not the list shows boxes.
        case kTickRole:
            if (index.column() != 0)
                return false;
            setTicked(row, value.toBool());
            return true;
        default:
            return false;
        }
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
        // Items are never editable, since no edit flag is set. Only column 0 of a list with boxes
        // gets the user's tick box.
        if (checkBoxes_ && index.column() == 0)
            f |= Qt::ItemIsUserCheckable;
        return f;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
            return {};
        if (role == Qt::DisplayRole)
            return columns_[static_cast<size_t>(section)].caption;
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(columns_[static_cast<size_t>(section)].alignment);
        return {};
    }

    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
            return false;
        ListColumn& column = columns_[static_cast<size_t>(section)];
        if (role == Qt::DisplayRole)
            column.caption = value.toString();
        else if (role == Qt::TextAlignmentRole)
            column.alignment = Qt::Alignment(value.toInt());
        else
            return false;
        emit headerDataChanged(Qt::Horizontal, section, section);
        return true;
    }

    // New columns are empty and left-aligned; the rows' cells stay where they are.
    bool insertColumns(int at, int count, const QModelIndex& parent = QModelIndex()) override
    {
        // An index equal to the column count appends.
        if (parent.isValid() || at < 0 || at > columnCount() || count <= 0)
            return false;
        beginInsertColumns(QModelIndex(), at, at + count - 1);
        // Cells are indexed by column and are not shifted. A row holding ["a", "b"] under 2
        // columns shows "a", "b", "" after a column is inserted at 0.
        columns_.insert(columns_.begin() + at, static_cast<size_t>(count), ListColumn{});
        endInsertColumns();
        return true;
    }

    // New rows have no text and no tick.
    bool insertRows(int at, int count, const QModelIndex& parent = QModelIndex()) override
    {
        if (parent.isValid() || at < 0 || at > rowCount() || count <= 0)
            return false;
        beginInsertRows(QModelIndex(), at, at + count - 1);
        rows_.insert(rows_.begin() + at, static_cast<size_t>(count), ListRow{});
        endInsertRows();
        return true;
    }

    bool removeRows(int at, int count, const QModelIndex& parent = QModelIndex()) override
    {
        if (parent.isValid() || at < 0 || count <= 0 || at + count > rowCount())
            return false;
        // Removing every row resets the model, which clears the view's selection and current row
        // rather than leaving them on removed rows.
        if (count == rowCount()) {
            // Emptying the list starts the view afresh (selection and current row too).
            beginResetModel();
            rows_.clear();
            endResetModel();
            return true;
        }
        beginRemoveRows(QModelIndex(), at, at + count - 1);
        rows_.erase(rows_.begin() + at, rows_.begin() + at + count);
        endRemoveRows();
        return true;
    }

private:
    bool hasRow(int row) const { return row >= 0 && row < rowCount(); }

    // The stored tick changes in any case. The signal goes only when the view has a column-0 cell
    // to repaint.
    void setTicked(int row, bool ticked)
    {
        rows_[static_cast<size_t>(row)].ticked = ticked;
        if (columnCount() > 0)
            emit dataChanged(index(row, 0), index(row, 0), {Qt::CheckStateRole});
    }

    bool checkBoxes_;
    std::vector<ListColumn> columns_;
    std::vector<ListRow> rows_;
};

class ListView : public QTreeView {
public:
    ListView(QWidget* parent, uint32_t styles) : QTreeView(parent)
    {
        // The model is parented to the view, so Qt deletes it with the view.
        setModel(new ListModel(this, styles & ListCheckBoxes));
        setRootIsDecorated(false);
        setItemsExpandable(false);
        setUniformRowHeights(true);
        // Rows stay in insertion order, which the row numbers used by the public functions depend
        // on.
        setSortingEnabled(false);
        // Cell texts change only through the program, never by editing in place.
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setSelectionMode(QAbstractItemView::ExtendedSelection);
        setSelectionBehavior((styles & ListFullRowSelect) ? QAbstractItemView::SelectRows
                                                          : QAbstractItemView::SelectItems);
        setAllColumnsShowFocus(styles & ListFullRowSelect);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The header has fixed, unclickable sections sized only by insertListColumn.
        header()->setStretchLastSection(false);
        header()->setSectionsMovable(false);
        header()->setSectionsClickable(false);
        if (!(styles & Border))
            setFrameStyle(QFrame::NoFrame);
    }
};

QTreeView* listOf(WindowHandle window)
{
    QWidget* widget = widgetOf(window);
    // A widget passes only when its kKindProperty marks it as a list view and it is a QTreeView
    // with a model. The ListView subclass is not required, so a view built by another copy of this
    // layer also passes.
    if (!widget || widget->property(kKindProperty) != QVariant(static_cast<int>(ControlKind::ListView)))
        return nullptr;
    auto* view = qobject_cast<QTreeView*>(widget);
    return view && view->model() ? view : nullptr;
}

QAbstractItemModel* modelOf(WindowHandle window)
{
    QTreeView* view = listOf(window);
    return view ? view->model() : nullptr;
}

// Left and any other value give left alignment.
Qt::Alignment alignmentOf(ColumnAlignment a)
{
    switch (a) {
    case ColumnAlignment::Centre:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case ColumnAlignment::Right:
        return Qt::AlignRight | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// Copies what the cell holds in `role` into the caller's buffer ("" for no cell).
bool copyCell(WindowHandle list, int row, int column, int role, char* buffer, size_t capacity)
{
    QAbstractItemModel* model = modelOf(list);
    // A missing model, row or column leaves the index invalid.
    const QModelIndex cell = model ? model->index(row, column) : QModelIndex();
    if (!cell.isValid()) {
        if (buffer && capacity)
            buffer[0] = '\0';
        return false;
    }
    // copyUtf8 does the cut when the text does not fit the buffer.
    copyUtf8(model->data(cell, role).toString(), buffer, capacity);
    return true;
}

}  // namespace

QWidget* createListView(QWidget* client, const ControlTemplate& row)
{
    return new ListView(client, row.styles);
}

int listRowCount(WindowHandle list)
{
    QAbstractItemModel* model = modelOf(list);
    return model ? model->rowCount() : 0;
}

int listColumnCount(WindowHandle list)
{
    QTreeView* view = listOf(list);
    // The header's count follows the model's column count.
    return view ? view->header()->count() : 0;
}

int insertListColumn(WindowHandle list, int index, ColumnAlignment alignment, int width, const char* caption)
{
    QTreeView* view = listOf(list);
    if (!view || index < 0)
        return -1;
    QAbstractItemModel* model = view->model();
    // An index beyond the count is clamped: index 10 with 3 columns appends at 3.
    const int at = std::min(index, model->columnCount());
    if (!model->insertColumns(at, 1))
        return -1;
    model->setHeaderData(at, Qt::Horizontal, fromUtf8(caption), Qt::DisplayRole);
    // The alignment is passed as an int so that setHeaderData's toInt reads it back.
    model->setHeaderData(at, Qt::Horizontal, static_cast<int>(alignmentOf(alignment)), Qt::TextAlignmentRole);
    // A negative width becomes 0.
    view->header()->resizeSection(at, std::max(0, width));
    return at;
}

int insertListRow(WindowHandle list, int row, int column, const char* text)
{
    QAbstractItemModel* model = modelOf(list);
    // Any column other than 0 is refused before anything is inserted.
    if (!model || column != 0)
        return -1;
    // With 3 rows, row -1 or row 5 appends at 3.
    const int at = (row < 0 || row > model->rowCount()) ? model->rowCount() : row;
    if (!model->insertRows(at, 1))
        return -1;
    // The row is inserted empty and unticked first, then its text is set through setData like any
    // cell.
    model->setData(model->index(at, 0), fromUtf8(text), Qt::DisplayRole);
    return at;
}

bool setListCellText(WindowHandle list, int row, int column, const char* text)
{
    QAbstractItemModel* model = modelOf(list);
    // For a missing cell the index is invalid, so setData answers false without a change.
    return model && model->setData(model->index(row, column), fromUtf8(text), Qt::DisplayRole);
}

bool getListCellText(WindowHandle list, int row, int column, char* buffer, size_t capacity)
{
    return copyCell(list, row, column, Qt::DisplayRole, buffer, capacity);
}

bool setListCellToolTip(WindowHandle list, int row, int column, const char* text)
{
    QAbstractItemModel* model = modelOf(list);
    const QModelIndex cell = model ? model->index(row, column) : QModelIndex();
    // The cell is checked first, so a missing cell answers false and no tooltip is stored.
    return cell.isValid() && model->setData(cell, fromUtf8(text), Qt::ToolTipRole);
}

bool isListRowTicked(WindowHandle list, int row)
{
    QAbstractItemModel* model = modelOf(list);
    // A missing row gives an invalid index and an empty QVariant, which reads as false.
    return model && model->data(model->index(row, 0), kTickRole).toBool();
}

bool setListRowTicked(WindowHandle list, int row, bool ticked)
{
    QAbstractItemModel* model = modelOf(list);
    if (!model)
        return false;
    // Row -1 answers true even for an empty list.
    if (row == -1) {
        for (int r = 0; r < model->rowCount(); ++r)
            model->setData(model->index(r, 0), ticked, kTickRole);
        return true;
    }
    return model->setData(model->index(row, 0), ticked, kTickRole);
}

bool ensureListRowVisible(WindowHandle list, int row)
{
    QTreeView* view = listOf(list);
    if (!view || !view->model()->index(row, 0).isValid())
        return false;
    // A row can be scrolled to even before any column exists: use the model index
    // of column 0 when there is one.
    if (view->model()->columnCount() > 0)
        view->scrollTo(view->model()->index(row, 0), QAbstractItemView::EnsureVisible);
    return true;
}

bool deleteListRow(WindowHandle list, int row)
{
    QAbstractItemModel* model = modelOf(list);
    // removeRows refuses a negative row or one at or past the count.
    return model && model->removeRows(row, 1);
}

void deleteAllListRows(WindowHandle list)
{
    QAbstractItemModel* model = modelOf(list);
    if (model && model->rowCount() > 0)
        model->removeRows(0, model->rowCount());
}

}  // namespace platform
