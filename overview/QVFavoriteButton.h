#pragma once
// A folder row's star: it carries the folder it stars. It is flat, so the
// style draws no bevel whose outline could show the keyboard focus: it
// draws its own ring while it has the focus.

#include <QPushButton>

#include <string>

class QVFavoriteButton : public QPushButton {
    Q_OBJECT
public:
    explicit QVFavoriteButton(QWidget *parent = nullptr) : QPushButton(parent) {}

    const std::string &URL() const { return url_; }
    void setURL(std::string url) { url_ = std::move(url); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::string url_;
};
