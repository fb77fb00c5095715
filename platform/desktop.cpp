/*
 * Hands a URL or local path to the desktop's default handler, finds the user's desktop folder, and
 * writes executable files there through replaceFile. The folder comes from user-dirs.dirs, else
 * $HOME/Desktop, and counts only when it exists as a directory other than home.
 */
#include "platform/desktop.h"

#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/replace_file.h"

namespace platform {

bool openWithDesktop(const char* target)
{
    // Needs a GUI application object; under a plain QCoreApplication nothing opens.
    if (!target || !*target || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const QString text = QString::fromUtf8(target);
    QUrl url;
    static const char* const schemes[] = {"http://", "https://", "file://", "mailto:", "ftp://"};
    for (const char* scheme : schemes)
        if (text.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            url = QUrl(text, QUrl::StrictMode);
    // Text without a listed scheme, or a URL that fails strict parsing, is taken as a local path
    // in the file system's encoding.
    if (!url.isValid())
        url = QUrl::fromLocalFile(QFile::decodeName(target));
    return QDesktopServices::openUrl(url);
}

static std::string homeFolder()
{
    // HOME wins when set and non-empty, then the password database entry; empty when both fail.
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

static std::string withoutTrailingSlashes(std::string path)
{
    // Stops at one character, so "/" stays "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The XDG_DESKTOP_DIR line of user-dirs.dirs: a quoted absolute path, or one starting
// with "$HOME". Empty when the file or the line is missing or malformed.
static std::string desktopFromUserDirs(const std::string& home)
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string configFolder = config && config[0] == '/' ? std::string(config) : home + "/.config";
    FILE* file = std::fopen((configFolder + "/user-dirs.dirs").c_str(), "r");
    if (!file)
        return {};
    std::string found;
    char line[4096];
    // Every matching line is read and the last valid one wins.
    while (std::fgets(line, sizeof line, file)) {
        const char* p = line;
        while (*p == ' ' || *p == '\t')
            ++p;
        static const char key[] = "XDG_DESKTOP_DIR=\"";
        if (std::strncmp(p, key, sizeof key - 1) != 0)
            continue;
        p += sizeof key - 1;
        std::string value;
        for (; *p && *p != '"'; ++p) {
            // A backslash keeps the next character literally, so an escaped quote becomes part of
            // the value.
            if (*p == '\\' && p[1])
                ++p;
            value += *p;
        }
        if (*p != '"')
            continue;
        // "$HOME/Desktop" becomes the home folder plus "/Desktop"; "$HOMEX" and relative values
        // are ignored.
        if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/'))
            found = home + value.substr(5);
        else if (!value.empty() && value[0] == '/')
            found = value;
    }
    std::fclose(file);
    return found;
}

bool desktopFolder(std::string* folder)
{
    const std::string home = homeFolder();
    if (home.empty())
        return false;
    std::string desktop = desktopFromUserDirs(home);
    if (desktop.empty())
        desktop = home + "/Desktop";
    desktop = withoutTrailingSlashes(desktop);
    // A desktop that resolves to the home folder itself is refused.
    if (desktop == withoutTrailingSlashes(home))
        return false;
    struct stat info;
    if (stat(desktop.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    if (folder)
        *folder = desktop == "/" ? desktop : desktop + "/";
    return true;
}

// With umask 022 the mode is 0755; with 077 it is 0700.
int writeExecutableFile(const char* path, const char* data, size_t size)
{
    // The launcher must be executable for the desktop, within the user's umask.
    return replaceFile(path, data, size, 0755 & ~currentUmask());
}

}  // namespace platform
