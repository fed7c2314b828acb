#pragma once
// The author of a PDF file. Qt's PDF writer records a document's title and
// creator but not its author: the author is added by an incremental update,
// the standard way to change a finished PDF file (a new document
// information dictionary, holding the old entries and the author, appended
// with its own cross-reference section; the bytes before it are kept).

#include <QByteArray>
#include <QString>

// Adds `author` to the document information of `pdf` (a file with a
// classic cross-reference table and a trailer that names its document
// information, as Qt writes). False, with `pdf` unchanged, when the file
// is not of that form.
bool QVSetPDFDocumentAuthor(QByteArray &pdf, const QString &author);
