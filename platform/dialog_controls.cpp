// The widgets behind the control kinds of a dialog template, and their wiring to
// the dialog procedure (commands, custom drawing of push buttons, drawing over
// pictures).
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "platform/draw_context_qt.h"
#include "platform/window_internal.h"

namespace platform {

namespace {

// Push buttons are painted by the procedure: it gets a drawing context on the
// button and its state; when it answers 0 the ordinary look is drawn instead.
// `dialog` made the button and owns it, so it outlives it.
class PushButton : public QPushButton {
public:
    // Keeps the dialog that creates the button; the dialog owns it, so the pointer stays valid for
    // the button's whole life.
    PushButton(DialogWindow* dialog, const QString& caption, QWidget* parent)
        : QPushButton(caption, parent), dialog_(dialog)
    {
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        DialogWindow* dialog = dialog_;
        // After destroyDialog the procedure is no longer asked, and the button falls through to
        // the ordinary look below.
        if (!dialog->destroyed()) {
            intptr_t painted = 0;
            {
                QPainter painter(this);
                ScopedDrawContext context(&painter);
                DialogEvent e = DialogWindow::makeEvent(DialogMessage::CustomDraw, this);
                e.context = context.get();
                e.rect = TkRect{0, 0, width(), height()};
                // The bits add up; for example, a pressed button under the mouse sends 0x1 | 0x40
                // = 0x41, and a disabled one with focus sends 0x4 | 0x10 = 0x14.
                uint32_t state = 0;
                if (isDown())
                    state |= ItemPressed;
                if (!isEnabled())
                    state |= ItemDisabled;
                if (hasFocus())
                    state |= ItemFocus;
                if (underMouse())
                    state |= ItemHot;
                e.itemState = state;
                // A non-zero answer means the procedure painted the whole button, so the default
                // painting is skipped.
                painted = dialog->send(e);
            }
            if (painted)
                return;
        }
        // Reached when the dialog is destroyed or the procedure answered 0.
        QPushButton::paintEvent(event);
    }

private:
    DialogWindow* dialog_;
};

// A picture at its own size; afterwards the procedure may draw over it.
class Picture : public QLabel {
public:
    Picture(DialogWindow* dialog, QWidget* parent) : QLabel(parent), dialog_(dialog) {}

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The image is painted first, so whatever the procedure draws in DrawOver lands on top of
        // it.
        QLabel::paintEvent(event);
        DialogWindow* dialog = dialog_;
        // Once the dialog is destroyed, only the image is shown.
        if (dialog->destroyed())
            return;
        QPainter painter(this);
        ScopedDrawContext context(&painter);
        DialogEvent e = DialogWindow::makeEvent(DialogMessage::DrawOver, this);
        e.context = context.get();
        e.rect = TkRect{0, 0, width(), height()};
        dialog->send(e);
    }

private:
    DialogWindow* dialog_;
};

// One-pixel frame lines (the two lines of an etched separator).
class FrameLine : public QWidget {
public:
    FrameLine(QWidget* parent, QColor colour) : QWidget(parent), colour_(colour) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(colour_);
        painter.setBrush(Qt::NoBrush);
        // A line one pixel thin is filled whole, for example a 200×1 separator fills its single
        // row; anything larger gets a one-pixel outline, for example a 50×30 frame is outlined
        // from (0,0) to (49,29).
        if (width() <= 1 || height() <= 1)
            painter.fillRect(rect(), colour_);
        else
            painter.drawRect(0, 0, width() - 1, height() - 1);
    }

private:
    QColor colour_;
};

// A group box as dialogs draw it: an etched frame (grey line, white line) and the
// caption on the frame, with nothing filled, so the dialog's background runs on
// through it. (Styles tint the inside of their group boxes.)
class GroupFrame : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QFontMetrics metrics(font());
        // The frame's top edge sits half a text line down, so it runs through the caption's
        // middle; a 13-px font gives top = 6.
        const int top = metrics.height() / 2;
        // Two pixels are kept free on the right and bottom for the white copy shifted by one; a
        // 100×50 box gives a grey frame at (0,6) sized 98×42.
        const QRect frame(0, top, width() - 2, height() - top - 2);
        const QString caption = title();
        // The gap is the caption's width plus 4 px of padding, and no gap at all when there is no
        // caption.
        const int textWidth = caption.isEmpty() ? 0 : metrics.horizontalAdvance(caption) + 4;
        const int textLeft = 6;
        // Clipping out the caption's strip leaves a gap in both frame lines where the text goes.
        painter.setClipRegion(QRegion(rect()).subtracted(QRegion(textLeft, 0, textWidth, metrics.height())));
        painter.setPen(QColor(160, 160, 160));
        painter.drawRect(frame);
        painter.setPen(QColor(255, 255, 255));
        painter.drawRect(frame.translated(1, 1));
        // Clipping is switched off again; otherwise the caption itself would be clipped away.
        painter.setClipping(false);
        if (!caption.isEmpty()) {
            // Disabled group boxes draw their caption in the palette's disabled text colour.
            painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
            painter.drawText(QRect(textLeft + 2, 0, textWidth, metrics.height()),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
        }
    }
};

// StrongFocus takes focus by Tab and by click; ClickFocus only by click.
Qt::FocusPolicy focusPolicyFor(uint32_t styles)
{
    return (styles & TabStop) ? Qt::StrongFocus : Qt::ClickFocus;
}

void connectClicks(DialogWindow* dialog, QAbstractButton* button, int id, bool autoTick)
{
    // The button is the connection's context, so the connection ends when the button is deleted.
    QObject::connect(button, &QAbstractButton::clicked, button, [dialog, button, id, autoTick](bool) {
        // A plain check box leaves its tick to the program: undo Qt's own toggle.
        if (!autoTick && button->isCheckable())
            button->setChecked(!button->isChecked());
        // The procedure is told after the undo, so a plain check box still shows its old tick
        // while the click is handled.
        dialog->sendCommand(button, id, Clicked);
    });
}

}  // namespace

// Builds one control as a child of `client` and returns it; it returns null when the kind matches
// no case.
QWidget* createControl(DialogWindow* dialog, QWidget* client, const ControlTemplate& row)
{
    const QString caption = fromUtf8(row.caption);
    const uint32_t styles = row.styles;
    QWidget* widget = nullptr;

    switch (row.kind) {
    case ControlKind::PushButton: {
        auto* button = new PushButton(dialog, caption, client);
        button->setAttribute(Qt::WA_Hover);  // repaint when the mouse comes and goes
        button->setFocusPolicy(focusPolicyFor(styles));
        // Without auto-default, a push button does not become the one Enter presses just because
        // it has focus.
        button->setAutoDefault(false);
        if (styles & Flat)
            button->setFlat(true);
        // Push buttons are not checkable, so passing true here undoes nothing.
        connectClicks(dialog, button, row.id, true);
        widget = button;
        break;
    }
    case ControlKind::CheckBox:
    case ControlKind::AutoCheckBox: {
        auto* box = new QCheckBox(caption, client);
        box->setFocusPolicy(focusPolicyFor(styles));
        // Right-to-left layout puts the text on the left and the box on the right.
        if (styles & TextOnLeft)
            box->setLayoutDirection(Qt::RightToLeft);
        // Only AutoCheckBox keeps Qt's toggle; for CheckBox the tick is reverted in connectClicks.
        connectClicks(dialog, box, row.id, row.kind == ControlKind::AutoCheckBox);
        widget = box;
        break;
    }
    case ControlKind::GroupBox: {
        auto* group = new GroupFrame(caption, client);
        group->setFocusPolicy(Qt::NoFocus);
        // Mouse presses on the frame must not swallow what lies under it.
        group->setAttribute(Qt::WA_TransparentForMouseEvents);
        widget = group;
        break;
    }
    case ControlKind::StaticText: {
        auto* label = new QLabel(caption, client);
        // Centred and VerticallyCentred together give AlignHCenter | AlignVCenter; neither gives
        // AlignLeft | AlignTop.
        Qt::Alignment alignment = (styles & Centred) ? Qt::AlignHCenter : Qt::AlignLeft;
        alignment |= (styles & VerticallyCentred) ? Qt::AlignVCenter : Qt::AlignTop;
        label->setAlignment(alignment);
        // A vertically centred text stays on one line; all other static texts wrap at the
        // control's width.
        label->setWordWrap(!(styles & VerticallyCentred));
        // Plain text, so a caption containing markup characters is shown as written rather than
        // read as rich text.
        label->setTextFormat(Qt::PlainText);
        if (styles & Sunken)
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setFocusPolicy(Qt::NoFocus);
        widget = label;
        break;
    }
    case ControlKind::Picture: {
        auto* picture = new Picture(dialog, client);
        picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        if (styles & Sunken)
            picture->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        picture->setFocusPolicy(Qt::NoFocus);
        widget = picture;
        break;
    }
    case ControlKind::GreyFrame:
        // Same grey and white as the two lines GroupFrame draws, so separators and group boxes
        // match.
        widget = new FrameLine(client, QColor(160, 160, 160));
        break;
    case ControlKind::WhiteFrame:
        widget = new FrameLine(client, QColor(255, 255, 255));
        break;
    case ControlKind::ListView:
        // Focus is set here, after createListView has built the list from the row.
        widget = createListView(client, row);
        widget->setFocusPolicy(focusPolicyFor(styles));
        break;
    case ControlKind::DropDownList: {
        auto* combo = new QComboBox(client);
        combo->setEditable(false);
        combo->setFocusPolicy(focusPolicyFor(styles));
        const int id = row.id;
        // activated: only the user's choices notify, never the program's own.
        QObject::connect(combo, &QComboBox::activated, combo,
                         [dialog, combo, id](int) { dialog->sendCommand(combo, id, SelectionChanged); });
        widget = combo;
        break;
    }
    case ControlKind::Edit: {
        if (styles & MultiLine) {
            auto* edit = new QPlainTextEdit(client);
            edit->setPlainText(caption);
            edit->setReadOnly(styles & ReadOnly);
            edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            // Only a vertical bar is ever shown: lines wrap at the widget's width, so there is
            // nothing to scroll sideways.
            edit->setVerticalScrollBarPolicy((styles & VScroll) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
            edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            // Tab moves on to the next control instead of typing a tab character.
            edit->setTabChangesFocus(true);
            if (!(styles & Border))
                edit->setFrameStyle(QFrame::NoFrame);
            widget = edit;
        } else {
            auto* edit = new QLineEdit(caption, client);
            edit->setReadOnly(styles & ReadOnly);
            // Without Border, a single-line edit has no frame.
            edit->setFrame(styles & Border);
            widget = edit;
        }
        widget->setFocusPolicy(focusPolicyFor(styles));
        break;
    }
    case ControlKind::ProgressBar: {
        auto* bar = new QProgressBar(client);
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        bar->setFocusPolicy(Qt::NoFocus);
        widget = bar;
        break;
    }
    }

    // An unknown kind leaves nothing to set up; the caller receives null.
    if (!widget)
        return nullptr;
    // The template's id, kind and styles are stored on the widget as Qt dynamic properties, so it
    // carries them from here on.
    widget->setProperty(kIdProperty, row.id);
    widget->setProperty(kKindProperty, static_cast<int>(row.kind));
    widget->setProperty(kStylesProperty, static_cast<unsigned>(styles));
    // Each side is converted separately; for example, 394 units across become 591 px, and 8 units
    // down become 13 px.
    widget->setGeometry(dialogUnitsToPixelsX(row.x), dialogUnitsToPixelsY(row.y), dialogUnitsToPixelsX(row.width),
                        dialogUnitsToPixelsY(row.height));
    // Disabling comes last, once the widget is fully set up.
    if (styles & Disabled)
        widget->setEnabled(false);
    if (styles & AcceptFiles) {
        widget->setAcceptDrops(true);
        // On scroll areas the drops arrive at the viewport, so it must accept them as well as the
        // widget itself.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
            area->viewport()->setAcceptDrops(true);
    }
    return widget;
}

}  // namespace platform
