/*
 * Fills every record with texts worked out from its number alone, so that each run gets the same
 * table, and saves it through DataFile.
 */
#include "fulldata.h"

#include "core/datafile.h"

#include <QDir>

namespace bench
{

Registros fullTable()
{
    Registros table;
    for (int n = 1; n <= Registros::kCount; ++n) {
        Registro &r = table.at(n);
        r.setText(Registro::Nombre, QStringLiteral("Niño de prueba número %1").arg(n));
        r.setText(Registro::Edad, QString::number(3 + n % 12));
        r.setText(Registro::Sexo, n % 2 ? QStringLiteral("Masculino") : QStringLiteral("Femenino"));
        // Adding 10 keeps two decimals: n = 60 gives 1.10 and n = 59 gives 1.69.
        r.setText(Registro::Talla, QStringLiteral("1.%1").arg(n % 60 + 10));
        r.setText(Registro::Peso, QString::number(15 + n % 30));
        r.setText(Registro::Fecha, QStringLiteral("12/03/2024"));
        r.setText(Registro::Institucion, QStringLiteral("Centro de atención múltiple"));
        r.setText(Registro::Tipo, QStringLiteral("Parálisis cerebral"));
        r.setText(Registro::Observaciones, QStringLiteral("Sigue indicaciones;\r\nse cansa pronto."));
        // An item is 0 when n + item divides by 3, so the zeros shift from record to record: items
        // 2, 5 and so on for n = 1.
        for (int item = 1; item <= Registro::kItemCount; ++item)
            r.setText(Registro::punto(item), QString::number((n + item) % 3 == 0 ? 0 : 1));
    }
    return table;
}

bool writeFullDataFile(const QString &folder)
{
    const DataFile file(QDir(folder).filePath(QStringLiteral("ludravenique.dat")));
    // An empty result from writeAll() means success.
    return !file.writeAll(fullTable()).has_value();
}

} // namespace bench
