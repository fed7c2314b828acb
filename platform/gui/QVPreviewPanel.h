#pragma once
// A quick look at one file in a window of its own, beside the main window
// (non-modal): an image that Qt can read, scaled to fit; else the start of a
// text file; else the file's icon with its name, size and modification
// date. Given several files, it shows one at a time, with Previous and Next
// (and the Left and Right arrow keys) going through them. Space or Escape
// in the panel closes it. The file is opened by its bytes, so any Linux
// name works; names are shown as plain text.
//
// The icon and facts show at once; the file is read and decoded on a pool
// (a big image takes long to decode, a slow or dead mount longer still),
// and its image or text replaces them when ready, if the panel still shows
// that file.

#include <QImage>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVPreviewContent;
class QStackedLayout;

class QVPreviewPanel : public QWidget {
    Q_OBJECT
public:
    enum class Content { None, Image, Text, Summary };

    // One file to show: its path, and its name, size and date as the scan
    // saw them.
    struct Item {
        std::string path;
        QString name;
        uint64_t size = 0;
        std::optional<double> modificationDate;
    };

    explicit QVPreviewPanel(QWidget *parent = nullptr);

    // Shows the file at `path`, raises the panel and gives it the focus.
    void showItem(const std::string &path, const QString &name, uint64_t size,
                  std::optional<double> modificationDate);
    // Shows `items` from the one at `index` on (nothing for no items).
    void showItems(std::vector<Item> items, size_t index = 0);
    // The next or previous item, wrapping around.
    void showNextItem();
    void showPreviousItem();
    const std::string &itemPath() const { return path_; }
    size_t itemIndex() const { return index_; }
    size_t itemCount() const { return items_.size(); }
    QPushButton *previousButton() const { return previousButton_; }
    QPushButton *nextButton() const { return nextButton_; }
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
    void showCurrentItem();
    void readContent();
    void showContent(const QVPreviewContent &content);
    void showSummary(const QString &name, uint64_t size, std::optional<double> modificationDate);
    void fitImage();

    std::vector<Item> items_;
    size_t index_ = 0;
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
    QWidget *navigation_;
    QPushButton *previousButton_;
    QLabel *positionLabel_;
    QPushButton *nextButton_;
};
