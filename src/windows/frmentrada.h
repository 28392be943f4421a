#pragma once

#include "kit/shellwindow.h"
#include "core/datafile.h"

#include <QLockFile>
#include <QString>

#include <array>
#include <memory>

class ColorButton;
class PrinterSink;
class QLineEdit;
class QPlainTextEdit;

// The evaluation window: one record of the table at a time, the general data
// on the left, the 34 scored items on the right, the commands along the bottom.
class frmentrada : public ShellWindow
{
    Q_OBJECT

public:
    explicit frmentrada(Shell &shell, DataFile dataFile = DataFile());
    ~frmentrada() override;

    // The opening sequence: date, variables, the whole data file, record 1.
    bool load() override;

    void Update_Form();
    void Obtener_Datos();

    // True when what a save of all records would write differs from what the
    // file holds; a never-filled record that only passed through the window
    // (zeros turned into blanks) is no change.
    bool hasUnsavedChanges() const;

    // Where "IMPRIMIR" prints; without one, the system's default printer.
    void setPrinterSink(PrinterSink *sink) { printer_ = sink; }

    qint16 IndiceReg = 1;
    qint16 LongitudReg = Registro::kLength;

protected:
    bool canClose() override;
    void unload() override;

private:
    void cmdGuardarReg_Click();
    void cmdRegSiguiente_Click();
    void cmdRegAnterior_Click();
    void cmdborrar_Click();
    void cmdRegresar_Click();
    void cmdSalir_Click();
    void Command3_Click();
    void cmdgrafica_Click();
    void Command1_Click();
    void cmdimprimir_Click();

    enum class UnsavedAnswer { Saved, Discard, Cancel };
    // Asks whether to save before the evaluations leave memory; Saved only when the save worked.
    UnsavedAnswer askToSave();
    bool writeAllRecords();
    void moveTo(int step);
    void setFocusOnName();
    QWidget *design(const char *name) const;

    QString boxText(int field) const;
    void storeBoxes(Registro &record) const;
    void setBoxText(int field, const QString &text);
    void showFileError(const FileError &error);

    DataFile dataFile_;
    std::unique_ptr<QLockFile> lock_;
    PrinterSink *printer_ = nullptr;
    // The 43 boxes in the order of the record's fields.
    std::array<QLineEdit *, Registro::kFieldCount> lines_{};
    QPlainTextEdit *observaciones_ = nullptr;
};
