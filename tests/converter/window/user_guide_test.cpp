// The user guide that Help › Online Help opens names the window's buttons, check boxes,
// columns and menu items, brisktune-cli's options and the tags an MP3 gets. Each name it
// marks is held to the program: the menu table, the dialog template, the list's column
// headings as the window shows them, brisktune-cli --help, and README's tag table. A
// renamed item fails here until the guide follows.
#include "window_session.h"

#include <QAbstractItemView>
#include <QProcess>

#include <map>
#include <regex>
#include <set>

#include "converter/main_menu.h"
#include "converter/main_window.h"
#include "platform/resources.h"

namespace windowtest {
namespace {

const std::string kSeparator = " \xE2\x80\xBA ";  // " › " between menu levels

// What the program offers, by the kind of name the guide marks.
struct Names {
    std::set<std::string> menuPaths;          // "Options › Set Output Quality › Low (32kbps)"
    std::set<std::string> controls;           // captions of push buttons and check boxes
    std::set<std::string> columns;            // the list's column headings
    std::set<std::string> options;            // brisktune-cli's options
    std::map<std::string, std::string> tags;  // README: tag -> ID3v2.3 frame
};

std::string withoutAccelerators(const char* caption)
{
    std::string out;
    for (const char* c = caption; *c; ++c)
        if (*c != '&' || c[1] == '&')
            out += (*c == '&') ? *++c : *c;
    return out;
}

std::string decodeEntities(std::string text)
{
    const std::pair<const char*, std::string> entities[] = {
        {"&rsaquo;", "\xE2\x80\xBA"}, {"&nbsp;", " "}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
    for (const auto& [entity, letter] : entities)
        for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + letter.size()))
            text.replace(at, std::strlen(entity), letter);
    return text;
}

std::set<std::string> menuPaths()
{
    size_t count = 0;
    const platform::MenuRow* rows = mainMenuRows(&count);
    std::set<std::string> paths;
    std::vector<std::string> open;  // the popups above the current row
    for (size_t i = 0; i < count; ++i) {
        const platform::MenuRow& row = rows[i];
        if (row.kind == platform::MenuRowKind::Separator)
            continue;
        open.resize(static_cast<size_t>(row.depth));
        std::string path;
        for (const std::string& popup : open)
            path += popup + kSeparator;
        path += withoutAccelerators(row.caption);
        paths.insert(path);
        if (row.kind == platform::MenuRowKind::Popup)
            open.push_back(withoutAccelerators(row.caption));
    }
    return paths;
}

std::set<std::string> controlCaptions()
{
    const platform::DialogTemplate& dialog = mainDialogTemplate();
    std::set<std::string> captions;
    for (size_t i = 0; i < dialog.controlCount; ++i) {
        const platform::ControlTemplate& c = dialog.controls[i];
        if (c.caption && (c.kind == platform::ControlKind::PushButton || c.kind == platform::ControlKind::AutoCheckBox))
            captions.insert(c.caption);
    }
    return captions;
}

// The headings of the list as the started window shows them.
std::set<std::string> columnHeadings()
{
    std::set<std::string> headings;
    auto* list = qobject_cast<QAbstractItemView*>(widget(kIdFileList));
    EXPECT_NE(list, nullptr);
    if (!list)
        return headings;
    for (int c = 0; c < list->model()->columnCount(); ++c)
        headings.insert(list->model()->headerData(c, Qt::Horizontal).toString().toStdString());
    return headings;
}

// Every option word brisktune-cli --help shows ("-b", "--existing", ...).
std::set<std::string> cliOptions()
{
    QProcess cli;
    cli.start(QString(BRISKTUNE_BIN_DIR) + "/brisktune-cli", {"--help"});
    EXPECT_TRUE(cli.waitForFinished(30000));
    EXPECT_EQ(cli.exitCode(), 0);
    const std::string help = cli.readAllStandardOutput().toStdString();
    std::set<std::string> options;
    const std::regex word(R"((?:^|[\s\[,|])(--?[A-Za-z][A-Za-z-]*))");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), word); it != std::sregex_iterator(); ++it)
        options.insert((*it)[1]);
    return options;
}

// README's tag table: each row's tag and the first frame the MP3 gets.
std::map<std::string, std::string> readmeTags()
{
    const std::string readme = testsupport::readText(std::string(BRISKTUNE_SOURCE_DIR) + "/README.md");
    const size_t section = readme.find("## Tags and cover pictures");
    EXPECT_NE(section, std::string::npos);
    std::map<std::string, std::string> tags;
    if (section == std::string::npos)
        return tags;
    const size_t end = readme.find("\n## ", section + 1);
    const std::string table = readme.substr(section, end == std::string::npos ? std::string::npos : end - section);
    // "| Tag | MP4 atom | ID3v2 frame in a raw .aac | ID3v2.3 frame in the MP3 |"
    const std::regex row(R"(\n\| ([^|`]+?) \|[^\n]*\|([^|\n]*)\|)");
    const std::regex frame("`([A-Z0-9]{4})`");
    for (auto it = std::sregex_iterator(table.begin(), table.end(), row); it != std::sregex_iterator(); ++it) {
        const std::string lastCell = (*it)[2];
        std::smatch first;
        if (std::regex_search(lastCell, first, frame))
            tags[(*it)[1]] = first[1];
    }
    return tags;
}

// The texts of the guide inside <tag class="kind">...</tag>, entities decoded.
std::vector<std::string> marked(const std::string& guide, const std::string& kind)
{
    std::vector<std::string> texts;
    const std::regex element("<([a-z]+) class=\"" + kind + "\">([^<]*)</\\1>");
    for (auto it = std::sregex_iterator(guide.begin(), guide.end(), element); it != std::sregex_iterator(); ++it)
        texts.push_back(decodeEntities((*it)[2]));
    return texts;
}

// What the guide says that the program does not hold, one line each; empty when it
// holds everything. Every kind of mark must be used at least once.
std::vector<std::string> guideProblems(const std::string& guide, const Names& names)
{
    std::vector<std::string> problems;
    auto check = [&](const std::string& kind, const std::set<std::string>& known) {
        const std::vector<std::string> texts = marked(guide, kind);
        if (texts.empty())
            problems.push_back("no " + kind + " is marked");
        for (const std::string& t : texts)
            if (!known.count(t))
                problems.push_back(kind + " \"" + t + "\" is not the program's");
    };
    check("menu", names.menuPaths);
    check("control", names.controls);
    check("column", names.columns);
    check("option", names.options);

    // The tag table: the names and frames of README's table, row for row.
    std::map<std::string, std::string> tags;
    const std::regex tagRow(R"(<td class="tag">([^<]*)</td><td><code>([A-Z0-9]{4})</code>)");
    for (auto it = std::sregex_iterator(guide.begin(), guide.end(), tagRow); it != std::sregex_iterator(); ++it)
        tags[decodeEntities((*it)[1])] = (*it)[2];
    if (marked(guide, "tag").size() != tags.size())
        problems.push_back("a tag row does not name its frame");
    for (const auto& [tag, frame] : tags)
        if (!names.tags.count(tag) || names.tags.at(tag) != frame)
            problems.push_back("tag \"" + tag + "\" as " + frame + " is not README's");
    for (const auto& [tag, frame] : names.tags)
        if (!tags.count(tag))
            problems.push_back("tag \"" + tag + "\" is missing");
    return problems;
}

std::string embeddedGuide()
{
    platform::ResourceBytes guide = platform::findResource(brisktune_resources_module(), "HTML", 200);
    EXPECT_NE(guide.data, nullptr);
    return guide.data ? std::string(reinterpret_cast<const char*>(guide.data), guide.size) : std::string();
}

struct GuideCheck : ::testing::Test {
    Session s;
    Names names;
    std::string guide;
    void SetUp() override
    {
        ASSERT_TRUE(s.start());
        names.menuPaths = menuPaths();
        names.controls = controlCaptions();
        names.columns = columnHeadings();
        names.options = cliOptions();
        names.tags = readmeTags();
        guide = embeddedGuide();
        // The readers themselves found what they read.
        ASSERT_TRUE(names.menuPaths.count("Help" + kSeparator + "Online Help"));
        ASSERT_TRUE(names.controls.count("Convert"));
        ASSERT_TRUE(names.columns.count("Converted"));
        ASSERT_TRUE(names.options.count("--existing"));
        ASSERT_EQ(names.tags.size(), 16u);
        ASSERT_EQ(names.tags["Lyrics"], "USLT");
    }
    void TearDown() override { s.closeAndEnd(); }
};

TEST_F(GuideCheck, EveryNameTheGuideMarksIsTheProgramsOwn)
{
    for (const std::string& problem : guideProblems(guide, names))
        ADD_FAILURE() << problem;
    // It points to brisktune-cli's manual page, which the package installs.
    EXPECT_NE(guide.find("<code>man brisktune-cli</code>"), std::string::npos);
    EXPECT_TRUE(testsupport::fileExists(std::string(BRISKTUNE_SOURCE_DIR) + "/packaging/man/brisktune-cli.1"));
}

// The check catches a guide that has fallen behind a renamed item of each kind.
TEST_F(GuideCheck, ARenamedItemFailsTheCheck)
{
    const struct {
        const char* now;
        const char* before;
        const char* problem;
    } renames[] = {
        {"<b class=\"control\">Add Folder</b>", "<b class=\"control\">Add Directory</b>", "control \"Add Directory\""},
        {"<span class=\"menu\">File &rsaquo; Add Files</span>", "<span class=\"menu\">File &rsaquo; Open Files</span>",
         "menu \"File \xE2\x80\xBA Open Files\""},
        {"<b class=\"column\">Path</b>", "<b class=\"column\">Location</b>", "column \"Location\""},
        {"<span class=\"option\">--no-tags</span>", "<span class=\"option\">--strip-tags</span>",
         "option \"--strip-tags\""},
        {"<td class=\"tag\">Grouping</td><td><code>TIT1</code>", "<td class=\"tag\">Grouping</td><td><code>GRP1</code>",
         "tag \"Grouping\" as GRP1"},
    };
    ASSERT_TRUE(guideProblems(guide, names).empty());
    for (const auto& r : renames) {
        SCOPED_TRACE(r.before);
        std::string stale = guide;
        const size_t at = stale.find(r.now);
        ASSERT_NE(at, std::string::npos);
        stale.replace(at, std::strlen(r.now), r.before);
        const std::vector<std::string> problems = guideProblems(stale, names);
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].rfind(r.problem, 0), 0u) << problems[0];
    }
}

}  // namespace
}  // namespace windowtest
