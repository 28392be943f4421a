#pragma once

#include <QIcon>
#include <QString>

// A document compiled into the program, opened by the user in an office application.
struct ShippedDocument {
    const char *resource;  // the shipped file
    const char *fileName;  // the name its working copies get
    const char *mimeType;  // its type, for the desktop's icon
    const char *drawnIcon; // our own icon when the desktop has none
    const char *caption;   // shown under the icon, lines split by '\n'
    const char *program;   // the kind of application it needs, for messages
    const char *package;   // the Debian package of an application that opens it
};

namespace ShippedDocuments
{
// The blank capture sheet, a 97-2003 workbook ("Excel.Sheet.8").
inline constexpr ShippedDocument CaptureSheet{":/documents/formato_captura.xls",
                                              "FORMATO DE CAPTURA.xls",
                                              "application/vnd.ms-excel",
                                              ":/pictures/doc_spreadsheet.svg",
                                              "FORMATO DE\nCAPTURA",
                                              "una hoja de cálculo",
                                              "libreoffice-calc"};

// How to apply the nine tests, a 97-2003 document ("Word.Document.8").
inline constexpr ShippedDocument Methodology{":/documents/metodologia.doc",
                                             "METODOLOGIA.doc",
                                             "application/msword",
                                             ":/pictures/doc_wordprocessor.svg",
                                             "METODOLOGIA",
                                             "un procesador de textos",
                                             "libreoffice-writer"};
} // namespace ShippedDocuments

// The desktop's icon for the document's type when the icon theme has one, else ours.
QIcon documentIcon(const ShippedDocument &document);
