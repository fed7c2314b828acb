#pragma once
// A quick look at one file in a window of its own, beside the main window
// (non-modal): an image that Qt can read, scaled to fit; else the start of a
// text file; else the file's icon with its name, size and modification
// date. Space or Escape in the panel closes it. The file is opened by its
// bytes, so any Linux name works; names are shown as plain text.

#include <QImage>
#include <QWidget>

#include <optional>
#include <string>

class QLabel;
class QPlainTextEdit;
class QStackedLayout;

class QVPreviewPanel : public QWidget {
    Q_OBJECT
public:
    enum class Content { None, Image, Text, Summary };

    explicit QVPreviewPanel(QWidget *parent = nullptr);

    // Shows the file at `path` (name and size as the scan saw them), raises
    // the panel and gives it the focus.
    void showItem(const std::string &path, const QString &name, uint64_t size,
                  std::optional<double> modificationDate);
    const std::string &itemPath() const { return path_; }
    Content content() const { return content_; }

    // How much of a text file is shown at most.
    static constexpr qint64 textPreviewBytes = 64 * 1024;

    // What tests and the accessibility tree read of the shown item.
    QSize imageSize() const { return imageSize_; }
    QString shownText() const;
    QString summaryText() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool showImage(int fd);
    bool showText(int fd);
    void showSummary(const QString &name, uint64_t size, std::optional<double> modificationDate);
    void fitImage();

    std::string path_;
    Content content_ = Content::None;
    QImage image_;
    QSize imageSize_;
    QStackedLayout *pages_;
    QLabel *imageLabel_;
    QPlainTextEdit *textView_;
    QWidget *summaryPage_;
    QLabel *iconLabel_;
    QLabel *summaryLabel_;
};
