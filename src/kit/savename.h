#pragma once

#include <QString>

#include <functional>

class QWidget;

// How a window asks for the name of a file it is about to write: the path
// chosen, or empty text when the user gave up. The desktop's save dialog by
// default; tests hand in their own.
using SaveNameQuestion = std::function<QString(QWidget *parent, const QString &suggestedPath)>;

struct SaveNameRequest {
    QString title;         // of the dialog
    QString suggestedName; // a file name, offered in the user's documents folder
    QString filter;        // the dialog's file types
};

// Asks with `ask`, or with the save dialog when it is empty. The name is
// offered in the folder of the last file chosen, or in the documents folder.
QString askSaveName(const SaveNameQuestion &ask, QWidget *parent, const SaveNameRequest &request);

// Tells the user where the file went, in a message that does not hold up the
// window (named "dlgGuardado"; Intro or Esc closes it). `what` is "La hoja", "El libro"….
void confirmSaved(QWidget *parent, const QString &title, const QString &what, const QString &path);

// A message that does not hold up the window, named `name`, closed with Aceptar, Intro or Esc.
void showNotice(QWidget *parent, const QString &title, const QString &text, const QString &name);
