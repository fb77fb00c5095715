// A dialog's menu bar from a table of rows. Items report their id as a Command;
// check marks and greying are set by id, never by the user's click (a menu here
// does not tick itself, the program decides what is checked).
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <set>
#include <vector>

#include "platform/menu.h"
#include "platform/window_internal.h"

namespace platform {

namespace {

QAction* actionOf(WindowHandle dialog, int id)
{
    return findMenuItem(widgetOf(dialog), id);
}

}  // namespace

bool attachMenu(WindowHandle dialog, const MenuRow* rows, size_t rowCount)
{
    QWidget* d = widgetOf(dialog);
    if (!isDialog(d) || (!rows && rowCount))
        return false;
    // Check the shape first, so that a bad table attaches nothing.
    int previousDepth = -1;
    bool previousOpens = true;
    for (size_t i = 0; i < rowCount; ++i) {
        const MenuRow& row = rows[i];
        if (row.depth < 0 || (row.depth == 0 && row.kind != MenuRowKind::Popup))
            return false;
        if (row.depth > previousDepth + 1 || (row.depth == previousDepth + 1 && !previousOpens))
            return false;
        previousDepth = row.depth;
        previousOpens = row.kind == MenuRowKind::Popup;
    }

    // A menu attached again replaces the one before.
    for (QMenuBar* old : d->findChildren<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly))
        delete old;
    auto* bar = new QMenuBar(d);
    std::set<int> named;       // ids whose first item has been named
    std::vector<QMenu*> open;  // open[depth] = the menu that rows of depth+1 go into
    for (size_t i = 0; i < rowCount; ++i) {
        const MenuRow& row = rows[i];
        open.resize(static_cast<size_t>(row.depth));
        const QString caption = fromUtf8(row.caption);
        QMenu* parent = row.depth == 0 ? nullptr : open.back();
        switch (row.kind) {
        case MenuRowKind::Popup: {
            QMenu* menu = parent ? parent->addMenu(caption) : bar->addMenu(caption);
            open.push_back(menu);
            break;
        }
        case MenuRowKind::Separator:
            parent->addSeparator();
            break;
        case MenuRowKind::Item: {
            // The dialog reports the item's id when it is chosen (see wireMenu).
            QAction* action = parent->addAction(caption);
            action->setProperty(kMenuIdProperty, row.id);
            if (row.id != 0 && named.insert(row.id).second)
                action->setObjectName(menuItemName(row.id));
            break;
        }
        }
    }
    sendDialogRequest(d, kMenuAttachedRequest);
    bar->show();
    return true;
}

void setMenuItemChecked(WindowHandle dialog, int id, bool checked)
{
    if (QAction* action = actionOf(dialog, id)) {
        action->setProperty(kMenuCheckedProperty, checked);
        action->setCheckable(true);
        action->setChecked(checked);
    }
}

bool isMenuItemChecked(WindowHandle dialog, int id)
{
    QAction* action = actionOf(dialog, id);
    return action && action->isChecked();
}

void setMenuItemEnabled(WindowHandle dialog, int id, bool enabled)
{
    if (QAction* action = actionOf(dialog, id))
        action->setEnabled(enabled);
}

bool isMenuItemEnabled(WindowHandle dialog, int id)
{
    QAction* action = actionOf(dialog, id);
    return action && action->isEnabled();
}

}  // namespace platform
