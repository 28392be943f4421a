#pragma once

#include "app/shellwindow.h"
#include "records/datafile.h"

#include <QString>

#include <array>

class ColorButton;
class QLineEdit;
class QPlainTextEdit;

// The evaluation window: one record of the table at a time, the general data
// on the left, the 34 scored items on the right, the commands along the bottom.
class frmentrada : public ShellWindow
{
    Q_OBJECT

public:
    explicit frmentrada(Shell &shell, DataFile dataFile = DataFile());

    // The opening sequence: date, variables, the whole data file, record 1.
    bool load() override;

    void Update_Form();
    void Obtener_Datos();

    qint16 IndiceReg = 1;
    qint16 LongitudReg = Registro::kLength;

private:
    QString boxText(int field) const;
    void setBoxText(int field, const QString &text);
    void showFileError(const FileError &error);

    DataFile dataFile_;
    // The 43 boxes in the order of the record's fields.
    std::array<QLineEdit *, Registro::kFieldCount> lines_{};
    QPlainTextEdit *observaciones_ = nullptr;
};
