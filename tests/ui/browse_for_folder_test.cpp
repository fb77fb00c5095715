// The folder dialog, answered through the toolkit.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "modal_answer.h"
#include "support/test_support.h"
#include "ui/file_helpers.h"

namespace {

using modalanswer::openFolderAndAccept;
using modalanswer::whenFileDialogOpens;

// Three inputs: the folder typed without a trailing slash, with one, and the root. Each result
// must end in exactly one slash, and the root stays "/" rather than becoming "//".
TEST(BrowseForFolder, ReturnsTheChosenFolderWithExactlyOneSlash)
{
    testsupport::TempDir temp;
    // The name holds a space, a double quote, a non-ASCII letter and a single quote, so the path
    // must survive the round trip through QFile::decodeName and back unchanged.
    const std::string folder = temp.path + "Musik \"ü\" 'x'";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    struct Case {
        std::string typed;
        std::string expected;
    };
    const Case cases[] = {{folder, folder + "/"}, {folder + "/", folder + "/"}, {"/", "/"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        QString title;
        // The callback runs once the dialog is open. It records the title, checks that only
        // directories can be picked, and then types the path and accepts.
        whenFileDialogOpens([&](QFileDialog* dialog) {
            ASSERT_NE(dialog, nullptr);
            title = dialog->windowTitle();
            EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
            EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
            openFolderAndAccept(dialog, QFile::decodeName(c.typed.c_str()));
        });
        char displayName[260];
        // The 'z' fill means that a missing terminator or leftover bytes would make the
        // EXPECT_STREQ below fail.
        std::memset(displayName, 'z', sizeof displayName);
        const char* result = BrowseForFolder(nullptr, "Select A Folder To Add ...", displayName);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(std::string(result), c.expected);
        EXPECT_EQ(title, QStringLiteral("Select A Folder To Add ..."));
        // displayName receives only the last path component, or "/" when the root was chosen.
        EXPECT_STREQ(displayName, c.expected == "/" ? "/" : "Musik \"ü\" 'x'");
    }
}

TEST(BrowseForFolder, CancelAndASecondCallWhileOpenGiveNull)
{
    testsupport::TempDir temp;
    whenFileDialogOpens([](QFileDialog* dialog) {
        ASSERT_NE(dialog, nullptr);
        // Rejecting the dialog is a cancel, so BrowseForFolder returns null.
        dialog->reject();
    });
    EXPECT_EQ(BrowseForFolder(nullptr, "Select Output Folder ...", nullptr), nullptr);

    // A call made while the first dialog is open returns at once, without a dialog.
    const char* nested = "(not called)";
    bool secondDialog = false;
    // The nested call is made from inside the first dialog's callback, while that dialog is still
    // modal. secondDialog records whether some other modal widget had appeared by then.
    whenFileDialogOpens([&](QFileDialog* dialog) {
        nested = BrowseForFolder(nullptr, "again", nullptr);
        secondDialog = QApplication::activeModalWidget() != dialog;
        openFolderAndAccept(dialog, QFile::decodeName(temp.path.c_str()));
    });
    const char* first = BrowseForFolder(nullptr, "Select Output Folder ...", nullptr);
    EXPECT_EQ(nested, nullptr);
    EXPECT_FALSE(secondDialog);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(first), temp.path);

    // Once closed, the next call opens a dialog again.
    whenFileDialogOpens(
        [&](QFileDialog* dialog) { openFolderAndAccept(dialog, QFile::decodeName(temp.path.c_str())); });
    EXPECT_NE(BrowseForFolder(nullptr, "again", nullptr), nullptr);
}

TEST(BrowseForFolder, AFolderWhosePathDoesNotFitCountsAsCancelled)
{
    testsupport::TempDir temp;
    std::string folder = temp.path;
    // Each 200-byte level is created before the next is added, because the dialog can only accept
    // a folder that exists. The loop stops once the path passes 1,100 bytes.
    while (folder.size() < 1100) {
        folder += std::string(200, 'n');
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        folder += "/";
    }
    whenFileDialogOpens([&](QFileDialog* dialog) { openFolderAndAccept(dialog, QFile::decodeName(folder.c_str())); });
    EXPECT_EQ(BrowseForFolder(nullptr, "long", nullptr), nullptr);
    // The busy state was cleared on that way out too.
    whenFileDialogOpens(
        [&](QFileDialog* dialog) { openFolderAndAccept(dialog, QFile::decodeName(temp.path.c_str())); });
    // This call succeeding shows that the failed, over-long accept did not leave the dialog marked
    // as busy.
    EXPECT_NE(BrowseForFolder(nullptr, "short", nullptr), nullptr);
}

}  // namespace
