#pragma once

#include <QByteArrayView>
#include <QString>

// What a file plainly is when its first bytes carry the signature of another
// kind of file: "un documento PDF", "una imagen PNG"… Empty when they carry
// none of them. A data file has no header and starts with a child's name;
// all but "%PDF-" hold control bytes that no box of the program takes.
QString foreignFileKind(QByteArrayView head);

// How many first bytes foreignFileKind() needs to tell.
constexpr qsizetype kSignatureLength = 8;
