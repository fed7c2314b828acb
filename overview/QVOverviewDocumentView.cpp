/*
 * Fills its background with the rows' list colour through the palette's Window role.
 */
#include "overview/QVOverviewDocumentView.h"

#include "overview/QVOverviewRowView.h"

QVOverviewDocumentView::QVOverviewDocumentView(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QVOverviewRowView::listBackgroundColor());
    setPalette(palette);
}
