#include "reports/QVExportSavePanel.h"

#include "platform/QVDisplayedPath.h"
#include "platform/QVPath.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>

#include <algorithm>
#include <sys/stat.h>

namespace {

QString nameFilterOf(QVExportFormat format)
{
    return QVExportFormatTitle(format) + QStringLiteral(" (*.") + QVExportFormatExtension(format)
        + QLatin1Char(')');
}

// Whether a symbolic link that leads nowhere is at `path`: the dialog's own
// check follows links and sees nothing there, yet the export would replace
// the link.
bool holdsDanglingLink(const QString &path)
{
    const std::string bytes = QVResolveDisplayedPath(path).value_or(QVPathFromUserText(path));
    struct stat info {};
    return ::lstat(bytes.c_str(), &info) == 0 && ::stat(bytes.c_str(), &info) != 0;
}

} // namespace

QVExportSavePanel::QVExportSavePanel(const QString &folder, std::vector<QVExportFormat> formats, QWidget *parent)
    : QFileDialog(parent), formats_(std::move(formats))
{
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::HideNameFilterDetails);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setWindowTitle(QStringLiteral("Export Summary Report"));
    setLabelText(QFileDialog::Accept, QStringLiteral("Export"));
    setLabelText(QFileDialog::FileType, QStringLiteral("Format:"));
    QStringList filters;
    for (const QVExportFormat format : formats_)
        filters.append(nameFilterOf(format));
    setNameFilters(filters);
    setDirectory(folder);
    selectNameFilter(filters.value(0));
    setFileName(QVExportFileName(QString(), format()));
    if (QComboBox *popup = formatPopup()) {
        popup->setAccessibleName(QStringLiteral("Format"));
        // Qt's dialog puts the chosen filter's extension in place of
        // whatever extension the name has ("Q3.summary" would become
        // "Q3.pdf"); here a name loses only an export extension, so the
        // pop-up's choice goes through chooseFormatAt() instead.
        disconnect(popup, SIGNAL(activated(int)), this, SLOT(_q_useNameFilter(int)));
        connect(popup, &QComboBox::activated, this, &QVExportSavePanel::chooseFormatAt);
    }
}

QVExportFormat QVExportSavePanel::format() const
{
    // The dialog names the chosen filter by its title alone (its patterns
    // are not shown).
    const QString selected = selectedNameFilter();
    for (const QVExportFormat format : formats_) {
        if (selected == QVExportFormatTitle(format) || selected == nameFilterOf(format))
            return format;
    }
    return formats_.empty() ? QVExportFormat::CSV : formats_.front();
}

void QVExportSavePanel::setFormat(QVExportFormat format)
{
    const QString name = fileName();
    // Filters the listing; Qt's renaming of the field is undone next.
    selectNameFilter(nameFilterOf(format));
    setFileName(withFormatExtension(name));
}

void QVExportSavePanel::chooseFormatAt(int index)
{
    if (index >= 0 && size_t(index) < formats_.size())
        setFormat(formats_[size_t(index)]);
}

QComboBox *QVExportSavePanel::formatPopup() const
{
    return findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
}

QString QVExportSavePanel::fileName() const
{
    if (const auto *field = findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        return field->text();
    return QFileInfo(selectedFiles().value(0)).fileName();
}

void QVExportSavePanel::setFileName(const QString &name)
{
    if (auto *field = findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        field->setText(name);
    else
        selectFile(name);
}

void QVExportSavePanel::formatChanged()
{
    setFileName(withFormatExtension(fileName()));
}

QString QVExportSavePanel::withFormatExtension(const QString &name) const
{
    // A path typed into the field keeps its folders; only its name changes.
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    return name.left(slash + 1) + QVExportFileName(name.mid(slash + 1), format());
}

QString QVExportSavePanel::typedPath() const
{
    const QString name = fileName();
    return QDir::isAbsolutePath(name) ? QDir::cleanPath(name) : QDir::cleanPath(directory().filePath(name));
}

void QVExportSavePanel::accept()
{
    const QFileInfo typed(typedPath());
    // A folder's name opens the folder, as in any save dialog.
    if (!fileName().isEmpty() && !typed.isDir()) {
        const QString settled = QVExportFileName(typed.fileName(), format());
        if (settled != typed.fileName())
            setFileName(typed.dir().filePath(settled));
    }
    // Qt's dialog asks before it replaces an existing file: the one named
    // now. A link leading nowhere is asked about here, as anything else.
    const QString path = typedPath();
    if (!fileName().isEmpty() && holdsDanglingLink(path)) {
        QMessageBox question(QMessageBox::Warning, windowTitle(),
                             QStringLiteral("%1 already exists.\nDo you want to replace it?")
                                 .arg(QFileInfo(path).fileName()),
                             QMessageBox::Yes | QMessageBox::No, this);
        question.setTextFormat(Qt::PlainText);
        question.setDefaultButton(QMessageBox::No);
        if (question.exec() != QMessageBox::Yes)
            return;
    }
    QFileDialog::accept();
}

void QVExportSavePanel::done(int result)
{
    chosenPath_.clear();
    if (result == QDialog::Accepted) {
        const QString path = selectedFiles().value(0);
        const QFileInfo info(path);
        // The folder shown as text may have a name that is not UTF-8.
        const std::string folder = QVResolveDisplayedPath(info.absolutePath()).value_or(QVPathFromUserText(info.absolutePath()));
        const std::optional<std::string> resolved = QVResolveDisplayedPath(path);
        chosenPath_ = resolved ? *resolved : QVAppendPathComponent(folder, QVPathFromUserText(info.fileName()));
    }
    QFileDialog::done(result);
}

int QVExportSavePanel::dateColumnWidth() const
{
    const auto *list = findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!list)
        return 0;
    // The list shows dates in the system's short format; a late date and
    // time with wide digits stands for the widest one.
    const QString date =
        QLocale::system().toString(QDateTime(QDate(2000, 12, 28), QTime(20, 48, 48)), QLocale::ShortFormat);
    const int cellMargin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    const int width = list->fontMetrics().horizontalAdvance(date) + 2 * cellMargin + 8;
    return std::max(width, list->header()->sectionSizeHint(dateColumn));
}

int QVExportSavePanel::listColumnsWidth() const
{
    const auto *list = findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!list)
        return 0;
    const QHeaderView *header = list->header();
    int width = 0;
    for (int column = 0; column < std::min(dateColumn, header->count()); ++column) {
        if (!header->isSectionHidden(column))
            width += header->sectionSize(column);
    }
    width += std::max(dateColumnWidth(), header->sectionSize(dateColumn));
    return width + list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
}

void QVExportSavePanel::showEvent(QShowEvent *event)
{
    QFileDialog::showEvent(event);
    if (widenedForColumns_)
        return;
    widenedForColumns_ = true;
    // The children are laid out by now and the window is not on screen yet.
    auto *list = findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!list || list->header()->count() <= dateColumn)
        return;
    // Qt's dialog gives the date column a width of ten letters, less than
    // a date with its time takes.
    QHeaderView *header = list->header();
    header->resizeSection(dateColumn, std::max(dateColumnWidth(), header->sectionSize(dateColumn)));
    const int missing = listColumnsWidth() - list->viewport()->width();
    if (missing > 0)
        resize(width() + missing, height());
}
