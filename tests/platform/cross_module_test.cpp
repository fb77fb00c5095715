// Handles made by a program's copy of the window layer, used by tonekit.so's own
// copy (the library links the layer too, behind hidden symbols): the library's list
// and combo helpers must reach the program's dialog, list and combo box.
//
// The same both ways with a second copy of the layer built with _GLIBCXX_DEBUG
// (second_copy/): dialogs, controls, lists, menus and drawing handles made by either
// copy are worked by the other, which only holds while neither reads the other's
// objects as its own classes.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QImage>
#include <QPalette>
#include <QPointer>
#include <string>

#include "dialog_events.h"
#include "second_copy/second_copy.h"

#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/event_pump.h"
#include "platform/list_view.h"
#include "support/qt_handles.h"

namespace {

intptr_t quiet(WindowHandle, platform::DialogEvent&, void*)
{
    return 0;
}

TEST(CrossModule, TheLibrarysHelpersReachTheProgramsDialog)
{
    // BRISKTUNE_BIN_DIR is concatenated as a string, so it must expand to a string literal. The
    // name contains a slash, so dlopen takes it as a path and searches no library folders.
    const std::string path = std::string(BRISKTUNE_BIN_DIR) + "/tonekit.so";
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here and not at a
    // later call. RTLD_LOCAL keeps the library's symbols out of the global scope, so the program's
    // copy of the layer and the library's copy stay apart.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // On failure dlerror gives the loader's reason, which is printed with the failed assertion.
    ASSERT_NE(library, nullptr) << dlerror();
    using InsertItem = int32_t (*)(WindowHandle, int32_t, uint32_t, int32_t, const char*, int32_t);
    using GetText = const char* (*)(WindowHandle, int32_t, int32_t, int32_t);
    using AddColumn = int32_t (*)(WindowHandle, int32_t, int32_t, int32_t, int32_t, const char*, int32_t);
    using AddCombo = void (*)(WindowHandle, int32_t, const char*, const char*, int32_t, int32_t, int32_t);
    using Enable10 = void (*)(WindowHandle, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                              int32_t, int32_t, int32_t);
    // The helpers are looked up by unmangled name and cast to the signatures declared above.
    // Nothing checks a cast function pointer, so each argument list must match the export exactly.
    auto insertItem = reinterpret_cast<InsertItem>(dlsym(library, "LVInsertItem"));
    auto getText = reinterpret_cast<GetText>(dlsym(library, "LVGetText"));
    auto addColumn = reinterpret_cast<AddColumn>(dlsym(library, "LVAddColumn"));
    auto addCombo = reinterpret_cast<AddCombo>(dlsym(library, "AddComboStrings"));
    auto enable10 = reinterpret_cast<Enable10>(dlsym(library, "EnableWindows10"));
    // One assertion covers all five lookups, so a null from any of them stops the test before a
    // call goes through it.
    ASSERT_TRUE(insertItem && getText && addColumn && addCombo && enable10);

    // The fields are id, kind, style flags, text, x, y, width and height. The library's helpers
    // reach these controls only through the dialog handle and these ids.
    const platform::ControlTemplate controls[] = {
        {1005, platform::ControlKind::ListView, platform::ListCheckBoxes, nullptr, 0, 0, 200, 100},
        {1010, platform::ControlKind::DropDownList, 0, nullptr, 0, 110, 85, 13},
        {1000, platform::ControlKind::PushButton, 0, "Add Files", 100, 110, 57, 19},
    };
    // The last field, 3, is the number of entries in controls.
    const platform::DialogTemplate dialogTemplate = {"Brisktune", 300, 200, platform::HasCaption, controls, 3};
    // The dialog is made by the program's copy of the layer; the library only ever receives its
    // handle.
    WindowHandle dialog = platform::createDialog(dialogTemplate, quiet, nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);

    // The library's column helper must find control 1005 through the program's dialog handle, and
    // it is expected to answer 0 for this first column.
    EXPECT_EQ(addColumn(dialog, 1005, 0, 7, 0, "Name", 100), 0);
    // The position is uint32_t(-1), all bits set, and the row comes back as index 0 in the empty
    // list. The name holds non-ASCII UTF-8, so the text must cross the module boundary byte for
    // byte.
    EXPECT_EQ(insertItem(dialog, 1005, static_cast<uint32_t>(-1), 0, "Grüße.m4a", 0), 0);
    // The row count is read with the program's own copy, so the row the library added must be in
    // the program's list.
    EXPECT_EQ(platform::listRowCount(platform::controlOf(dialog, 1005)), 1);
    EXPECT_STREQ(getText(dialog, 1005, 0, 0), "Grüße.m4a");
    // The library splits "a,b" at "," into two items. The checks below read two items and
    // selection 1 through the program's copy.
    addCombo(dialog, 1010, "a,b", ",", 1, 100, 1);
    EXPECT_EQ(platform::comboItemCount(platform::controlOf(dialog, 1010)), 2);
    EXPECT_EQ(platform::comboSelection(platform::controlOf(dialog, 1010)), 1);
    // After this call the program's copy must read button 1000 as disabled, so the library's
    // change lands on the program's widget.
    enable10(dialog, 0, 1000, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_FALSE(platform::isEnabled(platform::controlOf(dialog, 1000)));

    // A destruction can finish only at a later pump, as the later tests show, so pending events
    // are processed before the library is unloaded.
    platform::destroyDialog(dialog);
    platform::processPendingEvents();
    dlclose(library);
}

// The second copy, loaded once for the suite.
class CrossModuleTwoCopies : public ::testing::Test {
protected:
    // This runs once before the suite's tests. Any failure leaves other null, and SetUp then fails
    // each test with a message instead of letting it call through a null table.
    static void SetUpTestSuite()
    {
        const std::string path = std::string(BRISKTUNE_BIN_DIR) + "/platform_second_copy.so";
        // RTLD_LOCAL keeps the second copy's symbols private, so neither copy's layer symbols are
        // bound to the other's.
        library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return;
        // The entry point returns the second copy's table of functions. A missing symbol leaves
        // other null.
        if (auto entry = reinterpret_cast<SecondCopyEntry>(dlsym(library, "brisktuneSecondCopy")))
            other = entry();
    }
    // This closes the library after the last test and resets both statics, so a repeated run of
    // the suite in the same process starts again from null.
    static void TearDownTestSuite()
    {
        if (library)
            dlclose(library);
        library = nullptr;
        other = nullptr;
    }
    // An ASSERT that fails in SetUp keeps the test body from running.
    void SetUp() override { ASSERT_NE(other, nullptr) << "platform_second_copy.so: " << dlerror(); }
    // Any quit request a test left behind is cleared, so the next test starts without one.
    void TearDown() override { platform::clearQuitRequest(); }

    // Both statics are shared by every test in the suite and set only by SetUpTestSuite.
    static inline void* library = nullptr;
    static inline const SecondCopy* other = nullptr;
};

using dialogtest::Recorder;
using platform::DialogMessage;

// Each row starts with its nesting depth: a depth-0 popup holds two depth-1 items, and their ids
// 5100 and 5101 come back as commands.
const platform::MenuRow kMenu[] = {
    {0, platform::MenuRowKind::Popup, 0, "File"},
    {1, platform::MenuRowKind::Item, 5100, "Add Files"},
    {1, platform::MenuRowKind::Item, 5101, "Stay On Top"},
};

TEST_F(CrossModuleTwoCopies, TheSecondCopyWorksTheProgramsDialog)
{
    // The recorder is handed to the procedure as its data pointer, so it must outlive the dialog.
    Recorder recorder;
    WindowHandle dialog =
        platform::createDialog(dialogtest::kTemplate, dialogtest::recordingProcedure, &recorder, nullptr);
    ASSERT_NE(dialog, nullptr);
    // The QPointer turns null when the widget is deleted, which lets the test see exactly when
    // destruction happens.
    QPointer<QWidget> guard = dialogtest::widget(dialog);
    WindowHandle list = platform::controlOf(dialog, dialogtest::kList);
    WindowHandle status = platform::controlOf(dialog, dialogtest::kStatus);

    // Both copies return the same handle for the same control, since a handle is the widget
    // pointer itself (dialogtest::widget casts it straight back).
    EXPECT_EQ(other->controlOf(dialog, dialogtest::kList), list);
    EXPECT_EQ(other->controlIdOf(list), dialogtest::kList);
    EXPECT_EQ(other->dialogOf(list), dialog);
    // Both copies measure the status line; left, top and bottom must agree.
    const TkRect mine = platform::windowRect(status), theirs = other->windowRect(status);
    EXPECT_EQ(theirs.left, mine.left);
    EXPECT_EQ(theirs.top, mine.top);
    EXPECT_EQ(theirs.bottom, mine.bottom);
    // Text written by the second copy is read back by the program's copy.
    other->setText(status, " Status : Busy.");
    char text[64];
    platform::getText(status, text, sizeof text);
    EXPECT_STREQ(text, " Status : Busy.");

    // The list, written and read by both copies.
    EXPECT_EQ(other->insertListColumn(list, 0, platform::ColumnAlignment::Left, 100, "Name"), 0);
    // The list is empty, so the second copy's row lands at 0. The program's row then follows at 1.
    EXPECT_EQ(other->insertListRow(list, -1, 0, "Grüße.m4a"), 0);
    EXPECT_EQ(platform::insertListRow(list, -1, 0, "b.aac"), 1);
    // A tick set by the second copy reads as ticked in the program's copy, while row 0 stays
    // unticked in both.
    EXPECT_TRUE(other->setListRowTicked(list, 1, true));
    EXPECT_TRUE(platform::isListRowTicked(list, 1));
    EXPECT_FALSE(other->isListRowTicked(list, 0));
    EXPECT_TRUE(other->getListCellText(list, 0, 0, text, sizeof text));
    EXPECT_STREQ(text, "Grüße.m4a");
    // Only column 0 was added, so a write to column 3 is refused with false.
    EXPECT_FALSE(other->setListCellText(list, 0, 3, "no such column"));
    // Deleting row 0 leaves one row, and both copies count it the same.
    EXPECT_TRUE(other->deleteListRow(list, 0));
    EXPECT_EQ(platform::listRowCount(list), 1);
    EXPECT_EQ(other->listRowCount(list), 1);

    // A menu the second copy attaches reports to the program's procedure; marks set
    // by one copy are read by the other, and choosing an item keeps them.
    ASSERT_TRUE(other->attachMenu(dialog, kMenu, 3));
    // chooseMenuItem triggers the item with that id. The command reaches the program's recording
    // procedure as (5100, MenuItem).
    EXPECT_TRUE(testsupport::chooseMenuItem(dialog, 5100));
    // This is checked before back(), which must not be called on an empty vector.
    ASSERT_FALSE(recorder.commands().empty());
    EXPECT_EQ(recorder.commands().back(), std::make_pair(5100, static_cast<int>(platform::MenuItem)));
    // The check mark is set by the second copy, read by the program's copy, and still set after
    // the item is chosen.
    other->setMenuItemChecked(dialog, 5101, true);
    EXPECT_TRUE(platform::isMenuItemChecked(dialog, 5101));
    EXPECT_TRUE(testsupport::chooseMenuItem(dialog, 5101));
    EXPECT_EQ(recorder.commands().back(), std::make_pair(5101, static_cast<int>(platform::MenuItem)));
    EXPECT_TRUE(other->isMenuItemChecked(dialog, 5101));
    EXPECT_EQ(platform::windowRect(status).top, mine.top);  // the menu bar sits above the client area

    // Close and destroy asked by the second copy run the program's procedure; a dialog
    // destroyed from inside it goes at the second copy's next pump.
    recorder.answer = [&](WindowHandle d, platform::DialogEvent& e) -> intptr_t {
        if (e.message == DialogMessage::Close)
            other->destroyDialog(d);
        return 0;
    };
    // requestClose runs the procedure before it returns: Close, and the Destroy that the answer
    // caused, are both recorded by the next lines.
    other->requestClose(dialog);
    EXPECT_EQ(recorder.of(DialogMessage::Close).size(), 1u);
    EXPECT_EQ(recorder.of(DialogMessage::Destroy).size(), 1u);
    // The widget is still alive, because a destruction asked from inside its procedure is put off.
    EXPECT_FALSE(guard.isNull());
    other->processPendingEvents();
    EXPECT_TRUE(guard.isNull());
}

TEST_F(CrossModuleTwoCopies, TheProgramWorksADialogTheSecondCopyMade)
{
    Recorder recorder;
    // The colour query comes with a context made by the second copy, which the program's setters
    // then work on.
    recorder.answer = [](WindowHandle, platform::DialogEvent& e) -> intptr_t {
        // The program's copy answers on the second copy's query context.
        if (e.message == DialogMessage::ColourQuery && e.controlId == dialogtest::kStatus) {
            platform::setBackgroundTransparent(e.context, true);
            platform::setTextColour(e.context, TK_RGB(0, 0, 255));
        }
        return 0;
    };
    WindowHandle dialog =
        other->createDialog(dialogtest::kTemplate, dialogtest::recordingProcedure, &recorder, nullptr);
    ASSERT_NE(dialog, nullptr);
    QPointer<QWidget> guard = dialogtest::widget(dialog);
    // The program's copy finds the control in the second copy's dialog and gets the same handle
    // back.
    WindowHandle list = platform::controlOf(dialog, dialogtest::kList);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list, other->controlOf(dialog, dialogtest::kList));
    EXPECT_EQ(platform::dialogOf(list), dialog);

    // The program writes a row into the second copy's list, and the second copy reads the cell
    // back.
    EXPECT_EQ(platform::insertListRow(list, -1, 0, "a.m4a"), 0);
    char text[64];
    EXPECT_TRUE(other->getListCellText(list, 0, 0, text, sizeof text));
    EXPECT_STREQ(text, "a.m4a");

    // Showing and pumping makes the dialog ask for its colours. The blue set through the program's
    // copy must end in the status widget's palette.
    platform::showWindow(dialog);
    platform::processPendingEvents();
    QWidget* status = dialogtest::widget(platform::controlOf(dialog, dialogtest::kStatus));
    EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    // A click on the second copy's default button arrives at the procedure as (kDefaultButton,
    // Clicked).
    dialogtest::mouseClick(dialogtest::widget(platform::controlOf(dialog, dialogtest::kDefaultButton)));
    ASSERT_FALSE(recorder.commands().empty());
    EXPECT_EQ(recorder.commands().back(),
              std::make_pair(static_cast<int>(dialogtest::kDefaultButton), static_cast<int>(platform::Clicked)));
    // The program's copy attaches a menu to the second copy's dialog, and a chosen item reports to
    // the same procedure.
    ASSERT_TRUE(platform::attachMenu(dialog, kMenu, 3));
    EXPECT_TRUE(testsupport::chooseMenuItem(dialog, 5100));
    EXPECT_EQ(recorder.commands().back(), std::make_pair(5100, static_cast<int>(platform::MenuItem)));

    // This time the destroy inside Close goes through the program's copy, and the program's pump
    // finishes it.
    recorder.answer = [](WindowHandle d, platform::DialogEvent& e) -> intptr_t {
        if (e.message == DialogMessage::Close)
            platform::destroyDialog(d);
        return 0;
    };
    platform::requestClose(dialog);
    EXPECT_EQ(recorder.of(DialogMessage::Destroy).size(), 1u);
    platform::processPendingEvents();
    EXPECT_TRUE(guard.isNull());
}

TEST_F(CrossModuleTwoCopies, DrawingHandlesOfEitherCopyPaintOnTheOthersContext)
{
    // A bitmap of the second copy becomes the program's pattern brush; an image list of
    // the program is drawn by the second copy; pens cross in both directions.
    BitmapHandle greenTile = other->createBitmap(2, 2, TK_RGB(0, 200, 0));
    // The program's copy makes a pattern brush from the second copy's bitmap.
    BrushHandle green = platform::createPatternBrush(greenTile);
    other->destroyBitmap(greenTile);  // the brush keeps its own pixels
    // The image list holds 3 by 3 images; the blue bitmap becomes image 0. That bitmap is
    // destroyed at once, yet the pixel check below still finds blue, so the list keeps its own
    // pixels.
    ImageListHandle icons = platform::createImageList(3, 3);
    BitmapHandle blue = other->createBitmap(3, 3, TK_RGB(0, 0, 255));
    EXPECT_EQ(platform::addToImageList(icons, blue), 0);
    other->destroyBitmap(blue);
    ASSERT_TRUE(green && icons);

    Recorder recorder;
    bool penCameBack = false;
    // Only the default button's custom draw is answered; every other message gets 0.
    recorder.answer = [&](WindowHandle, platform::DialogEvent& e) -> intptr_t {
        if (e.message != DialogMessage::CustomDraw || e.controlId != dialogtest::kDefaultButton)
            return 0;
        // The red pen is made by the program's copy and selected by the second copy. The select
        // returns the previous pen so that it can be put back.
        PenHandle red = platform::createSolidPen(TK_RGB(255, 0, 0));
        PenHandle previousPen = other->selectPen(e.context, red);
        BrushHandle previousBrush = other->selectBrush(e.context, green);
        // The second copy draws e.rect with the red pen outline and the green pattern fill, then
        // the blue icon at (4, 4).
        other->drawRectangle(e.context, e.rect);
        other->drawImageListIcon(icons, 0, e.context, 4, 4);
        // Restoring the previous selections returns what was selected before: green and red, as
        // the second copy selected them, read back by the program's copy.
        EXPECT_EQ(platform::selectBrush(e.context, previousBrush), green);
        penCameBack = platform::selectPen(e.context, previousPen) == red;
        // The pen is destroyed only after it is no longer selected in the context.
        platform::destroyPen(red);
        // Answering 1 means the procedure painted the button itself; 0 would leave the platform's
        // look.
        return 1;
    };
    WindowHandle dialog =
        platform::createDialog(dialogtest::kTemplate, dialogtest::recordingProcedure, &recorder, nullptr);
    ASSERT_NE(dialog, nullptr);
    platform::showWindow(dialog);
    platform::processPendingEvents();
    QWidget* button = dialogtest::widget(platform::controlOf(dialog, dialogtest::kDefaultButton));
    // Grabbing paints the button, which sends the CustomDraw answered above.
    const QImage painted = button->grab().toImage();
    EXPECT_TRUE(penCameBack);
    // The corners (0, 0) and (w - 1, h - 1) lie on the red outline. (w - 3, h - 3) is inside it,
    // in the green fill. (5, 5) is inside the 3 by 3 icon drawn at (4, 4), which covers 4 to 6.
    EXPECT_EQ(painted.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(painted.pixelColor(button->width() - 1, button->height() - 1), QColor(255, 0, 0));
    EXPECT_EQ(painted.pixelColor(button->width() - 3, button->height() - 3), QColor(0, 200, 0));
    EXPECT_EQ(painted.pixelColor(5, 5), QColor(0, 0, 255));

    // The dialog is destroyed and pumped first. Only then does the second copy free the image list
    // and brush that the drawing used.
    platform::destroyDialog(dialog);
    platform::processPendingEvents();
    other->destroyImageList(icons);
    other->destroyBrush(green);
}

}  // namespace
