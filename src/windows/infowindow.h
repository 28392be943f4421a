#pragma once

#include "kit/formbuilder.h"
#include "kit/shellwindow.h"
#include "windows/shippeddocuments.h"
#include "windows/windowid.h"

#include <span>

class DocumentControl;
class DocumentOpener;

// What sets one information window apart from the other.
struct InfoDesign {
    WindowId id;
    const char *objectName;
    const char *caption;
    int width, height;                // client area, twips
    std::span<const ControlRow> rows; // everything but the document
    int docX, docY, docW, docH;       // the document control, twips
    const ShippedDocument &document;
};

// A window that holds one of the program's documents: a title band, an
// instruction, the document to open, and the ways back to the menu or out.
// It keeps no data of its own.
class InfoWindow : public ShellWindow
{
    Q_OBJECT

public:
    InfoWindow(Shell &shell, const InfoDesign &design, DocumentOpener &opener);

private:
    void Command1_Click();
    void Command2_Click();
    void OLE1_DblClick();

    const ShippedDocument &shipped_;
    DocumentOpener &opener_;
    DocumentControl *document_ = nullptr;
};
