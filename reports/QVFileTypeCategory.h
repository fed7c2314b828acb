#pragma once
// The seven file-type categories of the File-Type Breakdown and of the
// summary report, from a file's extension.
//
// The categories come from the program's own table of lower-case
// extensions rather than from the MIME database: there, C, Python and the
// other programming languages inherit plain text and office documents
// inherit zip, and its answers change with the installed version. So:
//  - source code, scripts, web pages and style sheets, and the data and
//    configuration formats developers edit (JSON, YAML, TOML, XML, INI)
//    are "Developer Files", although they are text;
//  - word-processing, spreadsheet and presentation files (Office and
//    OpenDocument) are "Documents", although they are zip archives inside;
//  - ".ts" and ".mts" name both TypeScript sources and MPEG transport
//    stream recordings (of gigabytes): such a file is told by its content
//    where it can be read (a recording is a video), else by its size
//    (sources are small);
//  - plain text, Markdown, logs and CSV are "Documents";
//  - disk images and package formats (deb, rpm, AppImage, Flatpak, Snap,
//    MSI, jar) are "Archives & Installers";
//  - everything else, files without an extension included, is "Other".
// Safe to call from any thread; the calls that may read a file's content
// belong on a background thread.

#include "engine/QVScanNode.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <string_view>

// The category of files with `extension` (without the dot, in any letter
// case; "" for none): one of the seven names, never empty.
QString QVFileTypeCategoryForExtension(std::string_view extension);

// Whether files with `extension` are of more than one kind, told apart by
// QVFileTypeCategoryForFile.
bool QVFileTypeCategoryDependsOnContent(std::string_view extension);

// The category of the file at `path` taking `size` bytes: by the
// extension of its last component, and for an extension two kinds share,
// by its content (reading its first kilobyte) or, where it cannot be
// read, by its size.
QString QVFileTypeCategoryForFile(const std::string &path, uint64_t size);

// The category of the node's file, from the extension of its URL's last
// component (".bashrc" and "README" have none), and from its content as
// QVFileTypeCategoryForFile tells where its extension needs it.
QString QVFileTypeCategoryForNode(const QVScanNode &node);

// The seven names: "Videos", "Images", "Audio", "Documents",
// "Archives & Installers", "Developer Files", "Other".
const QStringList &QVFileTypeCategoryNames();
