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

// What a file's content plainly is when it is no run of evaluation records:
// another kind of file by its signature, or a text (a CSV copied over the
// data file): one that starts with the UTF-8 mark, or whose line breaks fall
// in fields that never hold one (only the observations do). Empty when it
// may well be records. `content` is the file's first 233,000 bytes or fewer.
QString notRecordsKind(QByteArrayView content);
