#pragma once
// The dialog that chooses folders: folders only, one or several, opening in
// the home folder. Its answer is path bytes: Qt's dialog knows names only as
// text, where bytes that are not UTF-8 have become U+FFFD, so each choice is
// taken back to the folder on disk shown that way (see QVDisplayedPath).

#include <QFileDialog>

class QLabel;

#include <string>
#include <vector>

class QVFolderChooser : public QFileDialog {
    Q_OBJECT
public:
    explicit QVFolderChooser(QWidget *parent = nullptr);

    // Several folders at once, where the views allow it.
    void setAllowsMultipleSelection(bool allows);

    // A line of guidance shown above the folders, as plain text; an empty
    // message hides it. The window title stays short.
    void setMessage(const QString &message);
    QString message() const;

    // The chosen folders' paths once the dialog was accepted.
    const std::vector<std::string> &chosenPaths() const { return chosenPaths_; }

    void accept() override;
    void done(int result) override;

private:
    // The chosen folders as bytes; false when a choice is no folder or could
    // be one of several.
    bool resolveChoices();

    // The message label, made on first use at the top of the dialog.
    QLabel *messageLabel();

    std::vector<std::string> chosenPaths_;
    QLabel *messageLabel_ = nullptr;
};
