#pragma once
// The Delete button in one row of the Scan History table: it names the
// scan database it deletes.

#include <QPushButton>

#include <string>

class QVHistoryDeleteButton : public QPushButton {
    Q_OBJECT
public:
    explicit QVHistoryDeleteButton(QWidget *parent = nullptr);

    const std::string &archiveURL() const { return archiveURL_; }
    void setArchiveURL(std::string url) { archiveURL_ = std::move(url); }

private:
    std::string archiveURL_;
};
