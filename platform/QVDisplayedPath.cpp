/*
 * Turns displayed path text back into path bytes. Text without U+FFFD converts directly. Otherwise
 * the text is split at slashes and rebuilt one component at a time: plain components are
 * converted, and each one holding U+FFFD is looked up in the folder built so far.
 */
#include "platform/QVDisplayedPath.h"

#include "platform/QVPath.h"

#include <QStringList>

#include <dirent.h>

#include <memory>

namespace {

constexpr QChar replacementCharacter(0xFFFD);

// The one name in `folder` shown as `component`; nothing when none or
// several are.
std::optional<std::string> uniqueNameShownAs(const std::string &folder, const QString &component)
{
    // An empty folder means the first component of a relative path, so the current folder is
    // listed. The deleter closes the listing on every return.
    const std::unique_ptr<DIR, int (*)(DIR *)> directory(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
    if (!directory)
        return std::nullopt;
    std::optional<std::string> match;
    while (const dirent *entry = ::readdir(directory.get())) {
        const std::string_view name(entry->d_name);
        if (QVDisplayString(name) != component)
            continue;
        // A second name shown the same way makes the choice ambiguous, so the search gives
        // nothing.
        if (match)
            return std::nullopt;
        match = std::string(name);
    }
    return match;
}

} // namespace

std::optional<std::string> QVResolveDisplayedPath(const QString &displayed)
{
    if (!displayed.contains(replacementCharacter))
        return QVPathFromUserText(displayed);
    const QStringList components = displayed.split(QLatin1Char('/'));
    std::string path;
    for (qsizetype index = 0; index < components.size(); ++index) {
        const QString &component = components[index];
        // For "/a/b" the components are "", "a" and "b", so the path is already "/" when "a" is
        // looked up.
        if (index > 0)
            path += '/';
        if (!component.contains(replacementCharacter)) {
            path += QVPathFromUserText(component);
            continue;
        }
        const std::optional<std::string> name = uniqueNameShownAs(path, component);
        if (!name)
            return std::nullopt;
        path += *name;
    }
    return path;
}
