// Shared by the platform tests: a recording dialog procedure, a small template
// with one control of each kind the programs use, and synthetic user input sent
// through QApplication (so that event filters see it, as with real input).
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/event_pump.h"

namespace dialogtest {

// These are the control ids in kControls. Tests find controls by them and match commands against
// them.
enum : int {
    kDefaultButton = 1000,
    kOtherButton = 1003,
    kAutoCheck = 1008,
    kPlainCheck = 1014,
    kCombo = 1010,
    kList = 1005,
    kEdit = 1009,
    kMultiLine = 1020,
    kStatus = 1015,
    kProgress = 1011,
    kPicture = 1017,
};

// Each event's fields are copied into owned values, so they can be checked after the procedure has
// returned. paths holds one string per dropped file.
struct Recorded {
    platform::DialogMessage message;
    int controlId;
    int code;
    TkRect rect;
    uint32_t itemState;
    std::vector<std::string> paths;
    platform::InputKind input;
    int key;
};

// What the procedure does: records every message, and answers through `answer`
// when set (else 0).
struct Recorder {
    // events lists every message in the order it arrived, including messages sent while an answer
    // was running.
    std::vector<Recorded> events;
    // answer is optional; when it is empty, the procedure answers 0.
    std::function<intptr_t(WindowHandle, platform::DialogEvent&)> answer;

    // This returns copies of the events with message m, in arrival order.
    std::vector<Recorded> of(platform::DialogMessage m) const
    {
        std::vector<Recorded> out;
        for (const Recorded& r : events)
            if (r.message == m)
                out.push_back(r);
        return out;
    }
    // This returns the Command events as (controlId, code) pairs, the form the tests compare
    // against.
    std::vector<std::pair<int, int>> commands() const
    {
        std::vector<std::pair<int, int>> out;
        for (const Recorded& r : of(platform::DialogMessage::Command))
            out.emplace_back(r.controlId, r.code);
        return out;
    }
};

// data must point to a Recorder, since it is cast back with no check.
inline intptr_t recordingProcedure(WindowHandle dialog, platform::DialogEvent& e, void* data)
{
    auto* recorder = static_cast<Recorder*>(data);
    // paths starts empty and is filled from the event's pathCount entries.
    Recorded r{e.message, e.controlId, e.code, e.rect, e.itemState, {}, e.input, e.key};
    for (size_t i = 0; i < e.pathCount; ++i)
        r.paths.emplace_back(e.paths[i]);
    recorder->events.push_back(r);
    // The event is recorded before the answer runs. Anything the answer triggers, such as a
    // Destroy, is therefore recorded after it.
    return recorder->answer ? recorder->answer(dialog, e) : 0;
}

// Positions and sizes are in dialog units: x, y, width, height. The group box has id -1, which no
// lookup finds.
inline const platform::ControlTemplate kControls[] = {
    {kDefaultButton, platform::ControlKind::PushButton, platform::TabStop | platform::DefaultButton, "Add Files", 13,
     65, 57, 19},
    {kOtherButton, platform::ControlKind::PushButton, platform::TabStop, "Add Folder", 75, 65, 57, 19},
    {kList, platform::ControlKind::ListView,
     platform::TabStop | platform::Border | platform::AcceptFiles | platform::ListCheckBoxes |
         platform::ListFullRowSelect,
     nullptr, 13, 90, 366, 136},
    {-1, platform::ControlKind::GroupBox, 0, "Files To Be Converted", 5, 50, 382, 184},
    {kCombo, platform::ControlKind::DropDownList, platform::TabStop | platform::VScroll, nullptr, 55, 254, 85, 13},
    {kAutoCheck, platform::ControlKind::AutoCheckBox, platform::TabStop | platform::TextOnLeft,
     "Convert To Same Folder", 156, 256, 89, 9},
    {kPlainCheck, platform::ControlKind::CheckBox, platform::TabStop, "Stay On Top", 332, 303, 54, 9},
    {kEdit, platform::ControlKind::Edit, platform::TabStop | platform::Border | platform::AutoHScroll, "/home/", 55,
     274, 323, 13},
    {kMultiLine, platform::ControlKind::Edit,
     platform::TabStop | platform::Border | platform::MultiLine | platform::VScroll, "licence", 14, 95, 100, 40},
    {kStatus, platform::ControlKind::StaticText, platform::Sunken | platform::VerticallyCentred, " Status : Idle.", 0,
     319, 393, 12},
    {kProgress, platform::ControlKind::ProgressBar, platform::Border, nullptr, 0, 332, 393, 10},
    {kPicture, platform::ControlKind::Picture, platform::Sunken, nullptr, 0, 0, 100, 20},
};

// 394 by 355 dialog units become 591 by 577 pixels.
inline const platform::DialogTemplate kTemplate = {
    "Brisktune", 394,
    355,         platform::HasCaption | platform::HasSystemMenu | platform::HasMinimiseBox | platform::CentredOnScreen,
    kControls,   sizeof kControls / sizeof kControls[0]};

// A window handle is the QWidget pointer itself, so this is only a cast.
inline QWidget* widget(WindowHandle h)
{
    return reinterpret_cast<QWidget*>(h);
}

// The press and release go to the widget's centre through sendEvent, so both are delivered before
// the function returns.
inline void mouseClick(QWidget* w, Qt::MouseButton button = Qt::LeftButton)
{
    const QPointF local(w->width() / 2.0, w->height() / 2.0);
    const QPointF global = w->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, button, button, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// text is what the key would type; without it, the key does not type a character.
inline void keyPress(QWidget* w, int key, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

}  // namespace dialogtest
