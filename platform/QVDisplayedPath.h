#pragma once
// Qt's file dialogs hand back paths as text, in which every byte of a name
// that is not UTF-8 has become U+FFFD. This finds the item the user chose
// from such text: the one path on disk that is shown as it.

#include <QString>

#include <optional>
#include <string>

// The path bytes of the item shown as `displayed`. Text without U+FFFD is
// the UTF-8 of its one path. Otherwise each component holding U+FFFD is
// matched against the names in its folder; nothing when no name or more
// than one name there is shown as it.
std::optional<std::string> QVResolveDisplayedPath(const QString &displayed);
