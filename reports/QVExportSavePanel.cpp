#include "reports/QVExportSavePanel.h"

#include "platform/QVDisplayedPath.h"
#include "platform/QVPath.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

namespace {

QString nameFilterOf(QVExportFormat format)
{
    return QVExportFormatTitle(format) + QStringLiteral(" (*.") + QVExportFormatExtension(format)
        + QLatin1Char(')');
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
    // Qt's dialog asks before it replaces an existing file: the one named now.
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
