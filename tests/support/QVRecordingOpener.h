#pragma once
// Receives the URLs QDesktopServices is asked to open, in place of the
// desktop: QDesktopServices::setUrlHandler(scheme, &opener, "open").

#include <QList>
#include <QObject>
#include <QUrl>

namespace qvtest {

class RecordingOpener : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace qvtest
