/*
 * Maps a file to one of seven category names by looking up its lower-cased extension in a map
 * built once from the family lists, falling back to "Other". The two extensions shared by
 * TypeScript and transport streams are settled per file, by content or else by size. The enum
 * order indexes the name list, so Category and QVFileTypeCategoryNames must stay in the same
 * order. Node lookups read the node's own name and build its URL only when the name is empty or
 * the content must be read.
 */
#include "reports/QVFileTypeCategory.h"

#include "platform/QVFileContentType.h"
#include "platform/QVPath.h"

#include <string>
#include <unordered_map>

namespace {

// Each value is an index into QVFileTypeCategoryNames; reordering one without the other mislabels
// every category.
enum Category { Videos, Images, Audio, Documents, Archives, Developer, Other };

struct CategoryExtensions {
    Category category;
    std::initializer_list<std::string_view> extensions;
};

// Families are inserted in this order, so an extension listed twice keeps the earlier family:
// "mts" appears under Videos and Developer and maps to Videos, while "ts" appears only under
// Developer. Lookups are made after ASCII lower-casing, so entries must be written in lower case.
const CategoryExtensions extensionTable[] = {
    {Videos, {"mp4", "m4v", "mov", "avi", "mkv", "webm", "wmv", "flv", "f4v", "mpg", "mpeg", "m2v", "m2ts", "mts",
              "3gp", "3g2", "ogv", "vob", "mxf", "rm", "rmvb", "asf", "divx", "qt"}},
    {Images, {"jpg", "jpeg", "jpe", "png", "gif", "bmp", "tif", "tiff", "webp", "heic", "heif", "avif", "jxl", "jp2",
              "svg", "svgz", "ico", "icns", "psd", "xcf", "tga", "exr", "hdr", "pbm", "pgm", "ppm", "pnm", "xpm",
              "eps", "raw", "cr2", "cr3", "nef", "arw", "dng", "orf", "rw2", "raf", "srw", "pef"}},
    {Audio, {"mp3", "m4a", "m4b", "aac", "wav", "flac", "ogg", "oga", "opus", "wma", "aif", "aiff", "aifc", "alac",
             "ape", "wv", "mid", "midi", "amr", "au", "snd", "caf", "dsf", "dff", "mka"}},
    {Documents, {"pdf", "txt", "text", "md", "markdown", "rst", "rtf", "log", "csv", "tsv", "tex", "org", "doc",
                 "docx", "docm", "dot", "dotx", "odt", "ott", "fodt", "pages", "xls", "xlsx", "xlsm", "xlsb", "ods",
                 "ots", "fods", "numbers", "ppt", "pptx", "pptm", "pps", "ppsx", "odp", "otp", "fodp", "key", "odg",
                 "epub", "mobi", "azw", "azw3", "fb2", "djvu", "xps", "oxps", "chm", "abw", "wpd", "wps", "vcf",
                 "ics"}},
    {Archives, {"zip", "zipx", "tar", "gz", "tgz", "bz2", "tbz", "tbz2", "xz", "txz", "zst", "tzst", "lz", "lzma",
                "lz4", "lzo", "z", "7z", "rar", "cab", "arj", "cpio", "ar", "iso", "img", "dmg", "vhd", "vhdx",
                "vmdk", "vdi", "qcow2", "deb", "udeb", "rpm", "apk", "appimage", "flatpak", "flatpakref", "snap",
                "msi", "msix", "pkg", "jar", "war", "ear", "xpi", "crx", "whl", "egg", "gem"}},
    {Developer, {"c", "h", "cc", "cpp", "cxx", "c++", "hh", "hpp", "hxx", "h++", "inl", "ipp", "m", "mm", "swift",
                 "java", "kt", "kts", "scala", "sc", "groovy", "gradle", "py", "pyi", "pyw", "ipynb", "rb", "erb",
                 "pl", "pm", "php", "js", "mjs", "cjs", "jsx", "ts", "mts", "cts", "tsx", "go", "rs", "cs", "fs",
                 "fsx", "vb", "lua", "r", "jl", "dart", "zig", "nim", "d", "sh", "bash", "zsh", "fish", "ksh",
                 "ps1", "psm1", "bat", "cmd", "sql", "asm", "s", "f", "for", "f90", "f95", "hs", "lhs", "ml",
                 "mli", "ex", "exs", "erl", "hrl", "clj", "cljs", "el", "lisp", "scm", "rkt", "vue", "svelte",
                 "html", "htm", "xhtml", "css", "scss", "sass", "less", "json", "jsonc", "yaml", "yml", "toml",
                 "xml", "xsd", "xsl", "ini", "cfg", "cmake", "mk", "mak", "make", "ninja", "proto", "thrift",
                 "graphql", "gql", "patch", "diff", "cu", "cuh", "glsl", "vert", "frag", "hlsl", "metal", "v",
                 "sv", "vhd", "vhdl", "tf", "nix", "y", "l", "awk", "sed", "tcl", "cob", "pas", "ada", "adb",
                 "ads", "sol", "wasm", "wat"}},
};

// Lower-case extension to category; the first entry wins for the few
// extensions two families share ("vhd": a disk image before VHDL).
const std::unordered_map<std::string_view, Category> &extensionMap()
{
    // C++ runs the initialization of a function-local static once, even with concurrent callers,
    // so after the first call the map is only read. Its keys view string literals, which live as
    // long as the program.
    static const std::unordered_map<std::string_view, Category> map = [] {
        std::unordered_map<std::string_view, Category> result;
        for (const CategoryExtensions &entry : extensionTable)
            for (std::string_view extension : entry.extensions)
                result.emplace(extension, entry.category);
        return result;
    }();
    return map;
}

// Only the bytes A to Z change, so "JPG" becomes "jpg"; non-ASCII bytes, such as those of UTF-8
// letters, pass through unchanged and match no table entry.
std::string asciiLowercase(std::string_view text)
{
    std::string lower(text);
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower;
}

} // namespace

const QStringList &QVFileTypeCategoryNames()
{
    static const QStringList names = {QStringLiteral("Videos"),
                                      QStringLiteral("Images"),
                                      QStringLiteral("Audio"),
                                      QStringLiteral("Documents"),
                                      QStringLiteral("Archives & Installers"),
                                      QStringLiteral("Developer Files"),
                                      QStringLiteral("Other")};
    return names;
}

QString QVFileTypeCategoryForExtension(std::string_view extension)
{
    // An empty extension skips the lookup and is Other.
    if (extension.empty())
        return QVFileTypeCategoryNames()[Other];
    const auto &map = extensionMap();
    // For example, "PDF" is found as "pdf" and gives Documents, while "xyz" is not found and gives
    // Other.
    const auto found = map.find(asciiLowercase(extension));
    return QVFileTypeCategoryNames()[found == map.end() ? Other : found->second];
}

bool QVFileTypeCategoryDependsOnContent(std::string_view extension)
{
    const std::string lower = asciiLowercase(extension);
    // Only these two extensions depend on content; the check ignores letter case, so "TS" and
    // "Mts" count too.
    return lower == "ts" || lower == "mts";
}

QString QVFileTypeCategoryForFile(const std::string &path, uint64_t size)
{
    const std::string extension = QVPathExtension(path);
    if (!QVFileTypeCategoryDependsOnContent(extension))
        return QVFileTypeCategoryForExtension(extension);
    // A source file this large is rare; a recording is rarely smaller.
    constexpr uint64_t recordingSize = uint64_t(4) << 20;
    // A content answer, when there is one, wins over size. Without one, a file of 4 MiB (4194304
    // bytes) or more is taken as a recording: an unreadable 10 MiB "clip.mts" is Videos, and a 3
    // KB "app.ts" is Developer.
    const std::optional<bool> stream = QVFileHoldsTransportStream(path);
    const bool video = stream ? *stream : size >= recordingSize;
    return QVFileTypeCategoryNames()[video ? Videos : Developer];
}

QString QVFileTypeCategoryForNode(const QVScanNode &node)
{
    // A file's name is its URL's last component; reading it spares
    // building the URL of a node that derives it from its parents.
    const std::string_view name = node.nameView();
    // An empty name means the node holds none of its own, so the extension is taken from its URL
    // instead.
    const std::string extension = name.empty() ? QVPathExtension(node.url()) : QVPathExtension(name);
    if (QVFileTypeCategoryDependsOnContent(extension))
        return QVFileTypeCategoryForFile(node.url(), node.size());
    return QVFileTypeCategoryForExtension(extension);
}
