// Platform-internal: the Qt objects behind dialog and control handles, shared by the
// files that implement dialogs, controls, list views and menus. Only platform/
// includes this header, and the tests' tests/support/qt_handles.cpp, which reads
// handles as the layer does.
//
// A dialog is a DialogWindow (the top-level widget, which also holds the menu bar)
// whose child named kClientName is the client area the template's controls are placed
// in. Every control carries its template id and kind as dynamic properties, and the
// first control of each id is also named controlName(id), so a handle alone says what
// it is and a dialog's controls are found with findChild.
//
// Handles cross from a program into tonekit.so, which links its own copy of this
// layer (hidden symbols, so its own classes). Code never casts a widget to a class of
// ours unless this copy made it: everything the public functions need of any dialog
// or control is read through Qt (object names, dynamic properties, Qt's own classes
// and their virtual functions), and what must run a dialog's own code (its procedure)
// is asked of it with a Qt event of a DialogRequest type, which the copy that made
// the dialog answers. Only DialogWindow's own members and the controls it builds
// hold a DialogWindow pointer.
#pragma once

#include <QEvent>
#include <QString>
#include <QWidget>

#include "platform/dialog.h"

class QAction;
class QMenuBar;

namespace platform {

inline QWidget* widgetOf(WindowHandle window)
{
    return reinterpret_cast<QWidget*>(window);
}

inline WindowHandle handleOf(QWidget* widget)
{
    return reinterpret_cast<WindowHandle>(widget);
}

// Property names on control widgets.
inline constexpr const char* kIdProperty = "brisktune.controlId";
inline constexpr const char* kKindProperty = "brisktune.controlKind";
inline constexpr const char* kStylesProperty = "brisktune.controlStyles";
inline constexpr const char* kComboHeightProperty = "brisktune.comboHeight";
// Property names on dialogs: what it is and where it is in its life.
inline constexpr const char* kDialogProperty = "brisktune.dialog";
inline constexpr const char* kDestroyedProperty = "brisktune.destroyed";  // destroyDialog ran
inline constexpr const char* kDeletableProperty = "brisktune.deletable";  // and none of its
                                                                          // procedure calls runs
// Property names on menu actions: the item's id and the check mark the program set.
inline constexpr const char* kMenuIdProperty = "brisktune.menuId";
inline constexpr const char* kMenuCheckedProperty = "brisktune.checked";
// Object name of a dialog's client area.
inline constexpr const char* kClientName = "brisktune.client";

// Object names of the first control and of the first menu item with `id`.
inline QString controlName(int id)
{
    return QStringLiteral("brisktune.control.%1").arg(id);
}

inline QString menuItemName(int id)
{
    return QStringLiteral("brisktune.menu.%1").arg(id);
}

// Requests any copy of this layer may send (QCoreApplication::sendEvent, a plain
// QEvent of this type) to a dialog; the dialog's own copy carries them out.
enum DialogRequest : int {
    kDestroyRequest = QEvent::User + 0x4254,  // destroyDialog
    kMenuAttachedRequest,                     // a QMenuBar child was built: lay out, wire its items
    kRefreshColoursRequest,                   // ask the procedure for colours again
};

// Sends `request` to the dialog `dialog` (nothing for null).
void sendDialogRequest(QWidget* dialog, DialogRequest request);

// Copies UTF-8 of `text` into `buffer` (capacity incl. the terminator), cut on a
// character boundary; returns the bytes written without the terminator.
size_t copyUtf8(const QString& text, char* buffer, size_t capacity);
QString fromUtf8(const char* text);  // null = empty

// True for a window made by createDialog (whichever copy of the layer made it).
inline bool isDialog(const QWidget* widget)
{
    return widget && widget->property(kDialogProperty).toBool();
}

// The dialog of a dialog or of one of its controls (any widget inside it); null otherwise.
QWidget* dialogWidgetOf(QWidget* widget);
// The client area of a dialog; null for anything else.
QWidget* clientOf(QWidget* dialog);
// The first control of `dialog` with template id `id`; null when there is none
// (ids 0 and -1 are never found).
QWidget* findControl(QWidget* dialog, int id);
// The first menu item of `dialog` with `id`; null when there is none.
QAction* findMenuItem(QWidget* dialog, int id);

class DialogClient;

// The dialog window. Only the copy of the layer that made it uses this class on it.
class DialogWindow : public QWidget {
public:
    DialogWindow(const DialogTemplate& dialogTemplate, DialogProcedure procedure, void* userData, QWidget* owner);
    ~DialogWindow() override;

    // Calls the procedure (nothing once destroyed, except the Destroy message itself).
    intptr_t send(DialogEvent& event);
    // A zeroed event for `message` about `control` (null = the dialog).
    static DialogEvent makeEvent(DialogMessage message, QWidget* control);
    void sendCommand(QWidget* control, int id, int code);

    // The control (direct child of the client area) that `widget` belongs to, or null.
    QWidget* controlContaining(QObject* widget) const;

    // Asks the procedure for the colours of the dialog and of every control and
    // applies them; done when the dialog is built, when it is first shown, when a
    // control moves and on repaintDialog, never on every paint.
    void refreshColours();

    void destroyDialog();
    bool destroyed() const { return destroyed_; }

    void setVisible(bool visible) override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Watches `widget` and every widget inside it that is not a window of its own.
    void watch(QWidget* widget);
    bool filterInput(QObject* watched, QEvent* event);
    bool filterDrop(QObject* watched, QEvent* event);
    // Colour query for `control` (null = the dialog); applies nothing.
    ColourAnswer queryColours(QWidget* control, ColourTarget target);
    void applyColours(QWidget* control);
    void wireMenu();
    void layOut();

    DialogProcedure procedure_;
    void* userData_;
    uint32_t styles_;
    DialogClient* client_ = nullptr;
    int defaultButtonId_ = 0;
    int depth_ = 0;
    bool destroyed_ = false;
    bool shown_ = false;
};

// Deletes every dialog that carries `mark` (kDeletableProperty: destroyDialog left it
// for deletion and it is not running its procedure, which the pump deletes;
// kDestroyedProperty: every destroyed one, at the application's end).
void deleteDialogsMarked(const char* mark);

// Builds one control of a template on `client`; `dialog` is the window it reports to.
QWidget* createControl(DialogWindow* dialog, QWidget* client, const ControlTemplate& row);

}  // namespace platform

namespace platform {
// The list view of a template row (list_view.cpp).
QWidget* createListView(QWidget* client, const ControlTemplate& row);
}  // namespace platform
