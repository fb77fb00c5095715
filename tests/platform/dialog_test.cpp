// Dialogs built from a template: geometry in dialog units, commands from the user's
// actions, custom drawing of push buttons, dialog keys, the input filter, drops,
// colour queries, close and destroy.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDropEvent>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QUrl>

#include "dialog_events.h"
#include "platform/bitmap.h"
#include "platform/draw_context.h"
#include "platform/list_view.h"
#include "platform/menu.h"
#include "support/qt_handles.h"

using namespace dialogtest;
using platform::DialogMessage;

namespace {

// Each test gets a fresh dialog built from kTemplate, with the recorder as the procedure's data.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dialog = platform::createDialog(kTemplate, recordingProcedure, &recorder, nullptr);
        ASSERT_NE(dialog, nullptr);
    }
    void TearDown() override
    {
        // The dialog is destroyed only while guard points at a live widget, so a dialog the test
        // already destroyed is not destroyed twice. Each test sets guard first.
        if (guard) {
            platform::destroyDialog(dialog);
            // Destruction may complete only at the next pump.
            platform::processPendingEvents();
        }
        platform::clearQuitRequest();
    }
    // showWindow alone is not enough; the pump lets the showing, painting and colour queries run.
    void show()
    {
        platform::showWindow(dialog);
        platform::processPendingEvents();
    }
    // This looks up a control of the dialog by id and returns its widget.
    QWidget* control(int id) { return widget(platform::controlOf(dialog, id)); }

    Recorder recorder;
    WindowHandle dialog = nullptr;
    QPointer<QWidget> guard;

public:
    DialogTest() = default;
};

// Dialog units scale by 1.5 across and 1.625 down.
TEST_F(DialogTest, DialogUnitsGiveTheDesignedPixelSizesAndInitComesFirst)
{
    guard = widget(dialog);
    EXPECT_EQ(platform::dialogUnitsToPixelsX(394), 591);
    EXPECT_EQ(platform::dialogUnitsToPixelsY(355), 577);  // 576.875 rounded
    const TkRect client = platform::windowRect(dialog);
    EXPECT_EQ(client.right - client.left, 591);
    EXPECT_EQ(client.bottom - client.top, 577);
    const TkRect button = platform::windowRect(platform::controlOf(dialog, kDefaultButton));
    // Width and height are scaled on their own, not taken from rounded edges: 57 * 1.5 = 85.5
    // gives 86, and 19 * 1.625 = 30.875 gives 31.
    EXPECT_EQ(button.left, 20);  // 13 * 1.5 = 19.5
    EXPECT_EQ(button.top, 106);  // 65 * 1.625 = 105.6
    EXPECT_EQ(button.right - button.left, 86);
    EXPECT_EQ(button.bottom - button.top, 31);

    ASSERT_FALSE(recorder.events.empty());
    // Init is the first message, before any colour query or command.
    EXPECT_EQ(recorder.events.front().message, DialogMessage::Init);
    EXPECT_FALSE(platform::isVisible(dialog));  // made hidden; the program shows it
    // Neither the group box's id -1 nor an unused id has a handle.
    EXPECT_EQ(platform::controlOf(dialog, -1), nullptr);
    EXPECT_EQ(platform::controlOf(dialog, 4242), nullptr);
    EXPECT_EQ(platform::controlIdOf(platform::controlOf(dialog, kCombo)), kCombo);
    EXPECT_EQ(platform::dialogOf(platform::controlOf(dialog, kList)), dialog);
}

TEST_F(DialogTest, UserActionsArriveAsCommandsWithTheirIdsAndCodes)
{
    guard = widget(dialog);
    show();
    // The combo gets two items, so a key press can move its selection.
    platform::addComboItem(platform::controlOf(dialog, kCombo), " Very High (256kbps)");
    platform::addComboItem(platform::controlOf(dialog, kCombo), " High (128kbps)");
    // Depth 2 puts the 5103 item inside a nested popup.
    const platform::MenuRow menu[] = {
        {0, platform::MenuRowKind::Popup, 0, "&Options"},
        {1, platform::MenuRowKind::Item, 40007, "&Convert"},
        {1, platform::MenuRowKind::Separator, 0, nullptr},
        {1, platform::MenuRowKind::Popup, 0, "Set Output &Quality"},
        {2, platform::MenuRowKind::Item, 5103, "Low (32kbps)"},
    };
    ASSERT_TRUE(platform::attachMenu(dialog, menu, 5));
    // The messages from building and showing are dropped, so only the user's actions remain.
    recorder.events.clear();

    mouseClick(control(kOtherButton));
    auto* autoBox = static_cast<QAbstractButton*>(control(kAutoCheck));
    // click() runs the button's own toggle, as a user's click would.
    autoBox->click();
    auto* plainBox = static_cast<QAbstractButton*>(control(kPlainCheck));
    plainBox->click();
    keyPress(control(kCombo), Qt::Key_Down);  // the user moves the closed list on
    // The last command should be the menu item's, after the four from the controls.
    ASSERT_TRUE(testsupport::chooseMenuItem(dialog, 5103));

    const std::vector<std::pair<int, int>> expected = {
        {kOtherButton, platform::Clicked},    {kAutoCheck, platform::Clicked}, {kPlainCheck, platform::Clicked},
        {kCombo, platform::SelectionChanged}, {5103, platform::MenuItem},
    };
    EXPECT_EQ(recorder.commands(), expected);
    EXPECT_TRUE(platform::isChecked(platform::controlOf(dialog, kAutoCheck)));    // ticks itself
    EXPECT_FALSE(platform::isChecked(platform::controlOf(dialog, kPlainCheck)));  // left to the program
    // After Key_Down the selection is 0, the first item.
    EXPECT_EQ(platform::comboSelection(platform::controlOf(dialog, kCombo)), 0);

    // The program's own changes notify nothing.
    recorder.events.clear();
    // These program-side setters run right away and produce no Command.
    platform::setChecked(platform::controlOf(dialog, kAutoCheck), false);
    platform::setComboSelection(platform::controlOf(dialog, kCombo), 1);
    platform::setText(platform::controlOf(dialog, kEdit), "/tmp/");
    EXPECT_TRUE(recorder.commands().empty());
}

TEST_F(DialogTest, MenuMarksAndGreyingAreTheProgramsAlone)
{
    guard = widget(dialog);
    const platform::MenuRow menu[] = {
        {0, platform::MenuRowKind::Popup, 0, "&Options"},
        {1, platform::MenuRowKind::Item, 40019, "Convert To Same Folder"},
        {1, platform::MenuRowKind::Item, 40008, "Change Output &Folder"},
    };
    // The row count passed, 3, must match the array.
    ASSERT_TRUE(platform::attachMenu(dialog, menu, 3));
    // The menu bar sits above the client area; the controls stay where they were.
    EXPECT_EQ(platform::windowRect(platform::controlOf(dialog, kDefaultButton)).top, 106);
    // The window grows past the 577-pixel client height to make room for the bar.
    EXPECT_GT(widget(dialog)->height(), 577);

    platform::setMenuItemChecked(dialog, 40019, true);
    ASSERT_TRUE(testsupport::chooseMenuItem(dialog, 40019));
    EXPECT_TRUE(platform::isMenuItemChecked(dialog, 40019));  // choosing does not flip it
    platform::setMenuItemChecked(dialog, 40019, false);
    EXPECT_FALSE(platform::isMenuItemChecked(dialog, 40019));

    // A disabled item cannot be chosen, so no command is recorded.
    platform::setMenuItemEnabled(dialog, 40008, false);
    EXPECT_FALSE(platform::isMenuItemEnabled(dialog, 40008));
    recorder.events.clear();
    EXPECT_FALSE(testsupport::chooseMenuItem(dialog, 40008));
    EXPECT_TRUE(recorder.commands().empty());

    // A depth-1 row with no popup above it makes the attach fail.
    const platform::MenuRow broken[] = {{1, platform::MenuRowKind::Item, 1, "orphan"}};
    EXPECT_FALSE(platform::attachMenu(dialog, broken, 1));
    EXPECT_TRUE(platform::isMenuItemEnabled(dialog, 40019));  // the old menu stays
    EXPECT_FALSE(testsupport::chooseMenuItem(dialog, 1));
}

TEST_F(DialogTest, EveryPushButtonIsPaintedByTheProcedureWithItsState)
{
    guard = widget(dialog);
    show();
    // The other button is disabled, so its draw carries ItemDisabled.
    platform::setEnabled(platform::controlOf(dialog, kOtherButton), false);
    recorder.answer = [](WindowHandle, platform::DialogEvent& e) -> intptr_t {
        if (e.message != DialogMessage::CustomDraw)
            return 0;
        // The brush is made and freed inside each paint, so nothing outlives the answer.
        BrushHandle red = platform::createSolidBrush(TK_RGB(255, 0, 0));
        platform::fillRectangle(e.context, e.rect, red);
        platform::destroyBrush(red);
        return 1;
    };
    recorder.events.clear();
    // Three grabs paint three times: the default button, the default button pressed, and the other
    // button disabled. Exactly three CustomDraw events follow.
    const QImage first = control(kDefaultButton)->grab().toImage();
    // setDown makes the next paint carry ItemPressed.
    static_cast<QAbstractButton*>(control(kDefaultButton))->setDown(true);
    control(kDefaultButton)->grab();
    const QImage second = control(kOtherButton)->grab().toImage();

    const auto draws = recorder.of(DialogMessage::CustomDraw);
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].controlId, kDefaultButton);
    // The rectangle is in the button's own coordinates, from (0, 0) to its 86 by 31 pixel size.
    EXPECT_EQ(draws[0].rect.left, 0);
    EXPECT_EQ(draws[0].rect.top, 0);
    EXPECT_EQ(draws[0].rect.right, 86);
    EXPECT_EQ(draws[0].rect.bottom, 31);
    EXPECT_EQ(draws[0].itemState & (platform::ItemPressed | platform::ItemDisabled), 0u);
    EXPECT_EQ(draws[1].itemState & platform::ItemPressed, platform::ItemPressed);
    EXPECT_EQ(draws[2].controlId, kOtherButton);
    EXPECT_EQ(draws[2].itemState & platform::ItemDisabled, platform::ItemDisabled);
    // "Painted everything": what the procedure drew is all there is.
    EXPECT_EQ(first.pixelColor(43, 15), QColor(255, 0, 0));
    EXPECT_EQ(second.pixelColor(2, 2), QColor(255, 0, 0));

    // Answering 0 leaves the button to the platform's own look.
    recorder.answer = nullptr;
    const QImage plain = control(kOtherButton)->grab().toImage();
    EXPECT_NE(plain.pixelColor(43, 15), QColor(255, 0, 0));
}

TEST_F(DialogTest, EnterPressesTheDefaultButtonOrTheFocusedOneAndEscapeDoesNothing)
{
    guard = widget(dialog);
    show();
    recorder.events.clear();
    // Return on a check box and keypad Enter in an edit both press the default button. Return on a
    // focused push button presses that button instead. Escape, on a control or on the dialog,
    // sends nothing.
    keyPress(control(kAutoCheck), Qt::Key_Return);
    keyPress(control(kEdit), Qt::Key_Enter);
    keyPress(control(kOtherButton), Qt::Key_Return);
    keyPress(control(kAutoCheck), Qt::Key_Escape);
    keyPress(widget(dialog), Qt::Key_Escape);
    const std::vector<std::pair<int, int>> expected = {
        {kDefaultButton, platform::Clicked},
        {kDefaultButton, platform::Clicked},
        {kOtherButton, platform::Clicked},
    };
    EXPECT_EQ(recorder.commands(), expected);
    // Escape sends no Close, and the dialog stays shown.
    EXPECT_TRUE(recorder.of(DialogMessage::Close).empty());
    EXPECT_TRUE(platform::isVisible(dialog));

    // A disabled default button is not pressed.
    recorder.events.clear();
    platform::setEnabled(platform::controlOf(dialog, kDefaultButton), false);
    keyPress(control(kAutoCheck), Qt::Key_Return);
    EXPECT_TRUE(recorder.commands().empty());
}

TEST_F(DialogTest, TheInputFilterDropsKeyAndMousePressesForAControl)
{
    guard = widget(dialog);
    show();
    // As the installer does: no key reaches the licence box, no key or mouse press
    // reaches the path box.
    recorder.answer = [](WindowHandle, platform::DialogEvent& e) -> intptr_t {
        if (e.message != DialogMessage::Input)
            return 0;
        if (e.controlId == kMultiLine)
            return e.input == platform::InputKind::KeyDown;
        if (e.controlId == kEdit)
            return e.input == platform::InputKind::KeyDown || e.input == platform::InputKind::LeftPress ||
                   e.input == platform::InputKind::RightPress;
        return 0;
    };
    auto* path = static_cast<QLineEdit*>(control(kEdit));
    auto* licence = static_cast<QPlainTextEdit*>(control(kMultiLine));
    path->setFocus();
    keyPress(path, Qt::Key_X, QStringLiteral("x"));
    licence->setFocus();
    // The key goes to both the viewport and the editor, so neither way in may type.
    keyPress(licence->viewport(), Qt::Key_X, QStringLiteral("x"));
    keyPress(licence, Qt::Key_X, QStringLiteral("x"));
    mouseClick(path);
    // Both texts keep their template values.
    EXPECT_EQ(path->text(), QStringLiteral("/home/"));
    EXPECT_EQ(licence->toPlainText(), QStringLiteral("licence"));

    const auto inputs = recorder.of(DialogMessage::Input);
    // The filter must still have been asked about the path box's key and its left press.
    bool sawPathKey = false, sawPathMouse = false;
    for (const Recorded& r : inputs) {
        sawPathKey =
            sawPathKey || (r.controlId == kEdit && r.input == platform::InputKind::KeyDown && r.key == Qt::Key_X);
        sawPathMouse = sawPathMouse || (r.controlId == kEdit && r.input == platform::InputKind::LeftPress);
    }
    EXPECT_TRUE(sawPathKey);
    EXPECT_TRUE(sawPathMouse);

    // Without the filter's answer the same key does type.
    recorder.answer = nullptr;
    path->setFocus();
    // The cursor moves to the end without selecting, so the typed x is appended.
    path->end(false);
    keyPress(path, Qt::Key_X, QStringLiteral("x"));
    EXPECT_EQ(path->text(), QStringLiteral("/home/x"));
}

TEST_F(DialogTest, DroppedFilesReachTheProcedureWithTheList)
{
    guard = widget(dialog);
    show();
    const QStringList paths = {QStringLiteral("/tmp/my music/\"quoted\" song.m4a"),
                               QStringLiteral("/tmp/Musik/Grüße — été.aac")};
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    // A non-file URL rides along, and it must not appear among the paths.
    urls << QUrl(QStringLiteral("https://example.org/not-a-file.mp4"));
    data.setUrls(urls);

    auto* list = static_cast<QAbstractScrollArea*>(control(kList));
    QWidget* target = list->viewport();
    const QPointF at(10, 10);
    // The list has AcceptFiles, so its viewport accepts the drag enter.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);

    const auto drops = recorder.of(DialogMessage::FilesDropped);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].controlId, kList);
    ASSERT_EQ(drops[0].paths.size(), 2u);  // only local files
    EXPECT_EQ(drops[0].paths[0], paths[0].toStdString());
    // The second path is non-ASCII, so it must arrive as its UTF-8 bytes.
    EXPECT_EQ(drops[0].paths[1], paths[1].toUtf8().toStdString());
    EXPECT_EQ(platform::listRowCount(platform::controlOf(dialog, kList)), 0);  // the program decides

    // A control without AcceptFiles takes no drop.
    QDragEnterEvent refused(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The event starts ignored, so acceptance could only come from a handler.
    refused.ignore();
    QApplication::sendEvent(control(kEdit), &refused);
    // Still one drop in total: the edit without AcceptFiles added none.
    EXPECT_EQ(recorder.of(DialogMessage::FilesDropped).size(), 1u);
}

TEST_F(DialogTest, ColourAnswersPaintTheBackgroundAndTheEditBox)
{
    guard = widget(dialog);
    // The 4 by 4 tile becomes the dialog's pattern brush.
    BitmapHandle tile = platform::createBitmap(4, 4, TK_RGB(10, 200, 30));
    BrushHandle pattern = platform::createPatternBrush(tile);
    BrushHandle grey = platform::createSolidBrush(TK_RGB(112, 112, 112));
    recorder.answer = [&](WindowHandle, platform::DialogEvent& e) -> intptr_t {
        if (e.message != DialogMessage::ColourQuery)
            return 0;
        // The dialog's own query gets the tile brush. The licence box gets text and background
        // colours plus a grey brush. The status line is set up through the context.
        if (e.colourTarget == platform::ColourTarget::Dialog)
            e.colours.brush = pattern;
        else if (e.controlId == kMultiLine) {
            e.colours.hasTextColour = true;
            e.colours.textColour = TK_RGB(128, 255, 128);
            e.colours.hasBackgroundColour = true;
            e.colours.backgroundColour = TK_RGB(112, 112, 112);
            e.colours.brush = grey;
        } else if (e.controlId == kStatus) {
            platform::setBackgroundTransparent(e.context, true);
            platform::setTextColour(e.context, TK_RGB(0, 0, 255));
        }
        return 0;
    };
    show();
    const QImage whole = widget(dialog)->grab().toImage();
    // Behind the transparent status line and in the open the tile shows.
    const TkRect status = platform::windowRect(platform::controlOf(dialog, kStatus));
    // (3, 100) is left of the group box. (14, 200) is inside it, and status.right - 5 at
    // mid-height is behind the transparent status line; each shows the tile.
    EXPECT_EQ(whole.pixelColor(3, 100), QColor(10, 200, 30));
    EXPECT_EQ(whole.pixelColor(14, 200), QColor(10, 200, 30));  // inside the group box
    EXPECT_EQ(whole.pixelColor(status.right - 5, (status.top + status.bottom) / 2), QColor(10, 200, 30));
    EXPECT_EQ(control(kStatus)->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    auto* licence = static_cast<QPlainTextEdit*>(control(kMultiLine));
    EXPECT_EQ(licence->palette().color(QPalette::Base), QColor(112, 112, 112));
    EXPECT_EQ(licence->palette().color(QPalette::Text), QColor(128, 255, 128));
    // The dialog's own query arrives with controlId 0.
    bool askedForDialog = false;
    for (const Recorded& r : recorder.of(DialogMessage::ColourQuery))
        askedForDialog = askedForDialog || r.controlId == 0;
    EXPECT_TRUE(askedForDialog);

    // The dialog goes first, with its pump, and only then the brushes and bitmap its answers
    // handed out. guard is then null, so TearDown does nothing.
    platform::destroyDialog(dialog);
    platform::processPendingEvents();
    platform::destroyBrush(grey);
    platform::destroyBrush(pattern);
    platform::destroyBitmap(tile);
}

TEST_F(DialogTest, ColoursAreAskedWhenBuiltShownMovedOrRefreshedNeverOnAPaint)
{
    guard = widget(dialog);
    // Both indices start at size() to mean "not found", so an absent Init or query fails the
    // checks below.
    size_t init = recorder.events.size(), firstQuery = recorder.events.size();
    for (size_t i = 0; i < recorder.events.size(); ++i) {
        if (recorder.events[i].message == DialogMessage::Init && init == recorder.events.size())
            init = i;
        if (recorder.events[i].message == DialogMessage::ColourQuery && firstQuery == recorder.events.size())
            firstQuery = i;
    }
    EXPECT_LT(init, firstQuery);  // asked once the procedure has set itself up
    EXPECT_LT(firstQuery, recorder.events.size());

    // The answer captures the colour by reference, so changing it later changes the next answer.
    QColor answer(0, 0, 255);
    recorder.answer = [&](WindowHandle, platform::DialogEvent& e) -> intptr_t {
        if (e.message == DialogMessage::ColourQuery && e.controlId == kStatus) {
            e.colours.hasTextColour = true;
            e.colours.textColour = TK_RGB(answer.red(), answer.green(), answer.blue());
        }
        return 0;
    };
    show();
    EXPECT_EQ(control(kStatus)->palette().color(QPalette::WindowText), answer);
    const size_t asked = recorder.of(DialogMessage::ColourQuery).size();
    // Grabs and repaints paint, and painting must not ask for colours.
    for (int i = 0; i < 3; ++i) {
        (void)widget(dialog)->grab();
        control(kStatus)->repaint();
        control(kMultiLine)->repaint();
    }
    platform::processPendingEvents();
    EXPECT_EQ(recorder.of(DialogMessage::ColourQuery).size(), asked);

    // The program's answer changed: repaintDialog asks again.
    answer = QColor(255, 0, 0);
    // repaintDialog asks again, and the new answer shows in the palette.
    platform::repaintDialog(dialog);
    EXPECT_GT(recorder.of(DialogMessage::ColourQuery).size(), asked);
    EXPECT_EQ(control(kStatus)->palette().color(QPalette::WindowText), answer);

    // A control that moves is asked again: a pattern brush behind it follows its place.
    const size_t beforeMove = recorder.of(DialogMessage::ColourQuery).size();
    // A one-pixel move brings exactly one new query, for the status line.
    control(kStatus)->move(control(kStatus)->pos() + QPoint(0, 1));
    const auto queries = recorder.of(DialogMessage::ColourQuery);
    ASSERT_EQ(queries.size(), beforeMove + 1);
    EXPECT_EQ(queries.back().controlId, kStatus);
}

TEST_F(DialogTest, WidgetsAddedToAControlLaterAreWatchedToo)
{
    guard = widget(dialog);
    show();
    recorder.events.clear();
    // A part a control makes for itself after the dialog was built (as views do).
    auto* part = new QLineEdit(control(kPicture));
    part->show();
    // The press on the later part is reported with the picture control's id.
    mouseClick(part);
    const auto inputs = recorder.of(DialogMessage::Input);
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].controlId, kPicture);
    EXPECT_EQ(inputs[0].input, platform::InputKind::LeftPress);

    // A window of its own is not the dialog's: nothing of it reaches the procedure.
    QWidget stranger;
    stranger.show();
    mouseClick(&stranger);
    keyPress(&stranger, Qt::Key_Return);
    EXPECT_EQ(recorder.of(DialogMessage::Input).size(), 1u);
    EXPECT_TRUE(recorder.of(DialogMessage::Command).empty());
}

TEST_F(DialogTest, CloseAsksTheProcedureAndDestroyFromInsideIsDeferred)
{
    guard = widget(dialog);
    show();
    // Close destroys the dialog, and Destroy posts a quit, so the test can see both steps ran.
    recorder.answer = [](WindowHandle d, platform::DialogEvent& e) -> intptr_t {
        if (e.message == DialogMessage::Close)
            platform::destroyDialog(d);
        if (e.message == DialogMessage::Destroy)
            platform::postQuit(0);
        return 0;
    };
    // QWidget::close, like the close box, sends Close to the procedure.
    widget(dialog)->close();  // the close box
    ASSERT_EQ(recorder.of(DialogMessage::Close).size(), 1u);
    ASSERT_EQ(recorder.of(DialogMessage::Destroy).size(), 1u);
    EXPECT_TRUE(platform::quitRequested());
    EXPECT_FALSE(guard.isNull());  // still there: its procedure was running
    // The dialog is hidden at once, although its deletion waits for the pump.
    EXPECT_FALSE(platform::isVisible(dialog));
    platform::processPendingEvents();
    EXPECT_TRUE(guard.isNull());
}

TEST_F(DialogTest, ClosingWithoutDestroyKeepsTheWindow)
{
    guard = widget(dialog);
    show();
    // Both ways of closing ask the procedure. Its default answer does no destroy, so the dialog
    // stays shown.
    platform::requestClose(dialog);
    widget(dialog)->close();
    platform::processPendingEvents();
    EXPECT_EQ(recorder.of(DialogMessage::Close).size(), 2u);
    EXPECT_TRUE(platform::isVisible(dialog));
}

}  // namespace
