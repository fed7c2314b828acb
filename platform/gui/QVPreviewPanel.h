#pragma once
// A quick look at one file in a window of its own, beside the main window
// (non-modal): an image that Qt can read, scaled to fit; else the start of a
// text file; else the file's icon with its name, size and modification
// date. Space or Escape in the panel closes it. The file is opened by its
// bytes, so any Linux name works; names are shown as plain text.
//
// The icon and facts show at once; the file is read and decoded on a pool
// (a big image takes long to decode, a slow or dead mount longer still),
// and its image or text replaces them when ready, if the panel still shows
// that file.

#include <QImage>
#include <QWidget>

#include <optional>
#include <string>

class QLabel;
class QPlainTextEdit;
class QVPreviewContent;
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
    // Whether the file shown is still being read.
    bool isReading() const { return reading_; }

    // What tests and the accessibility tree read of the shown item.
    QSize imageSize() const { return imageSize_; }
    QString shownText() const;
    QString summaryText() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void readContent();
    void showContent(const QVPreviewContent &content);
    void showSummary(const QString &name, uint64_t size, std::optional<double> modificationDate);
    void fitImage();

    std::string path_;
    uint64_t generation_ = 0; // counts the items shown
    bool reading_ = false;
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
