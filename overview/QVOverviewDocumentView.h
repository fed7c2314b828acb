#pragma once
// The content of the overview's scroll area: it holds the rows, top down,
// on the list's background.

#include <QWidget>

class QVOverviewDocumentView : public QWidget {
    Q_OBJECT
public:
    explicit QVOverviewDocumentView(QWidget *parent = nullptr);
};
