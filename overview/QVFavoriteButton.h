#pragma once
// A folder row's star: it carries the folder it stars.

#include <QPushButton>

#include <string>

class QVFavoriteButton : public QPushButton {
    Q_OBJECT
public:
    explicit QVFavoriteButton(QWidget *parent = nullptr) : QPushButton(parent) {}

    const std::string &URL() const { return url_; }
    void setURL(std::string url) { url_ = std::move(url); }

private:
    std::string url_;
};
