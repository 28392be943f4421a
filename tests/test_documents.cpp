// The documents shipped with the program, as built from their sources.
#include <QFile>
#include <QTest>

namespace
{
// A file that cannot be opened gives an empty array, so the tests fail on its size or contents
// without a separate check.
QByteArray shipped(const QString &name)
{
    QFile f(QStringLiteral(LUDRAVENIQUE_DOCUMENTS_DIR "/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestDocuments : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One row per document, so a failure names the file concerned.
    void areOfficeCompoundFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("metodologia.doc") << QStringLiteral("metodologia.doc");
        QTest::newRow("formato_captura.xls") << QStringLiteral("formato_captura.xls");
    }

    // The 97-2003 formats live in an OLE2 compound file.
    void areOfficeCompoundFiles()
    {
        QFETCH(QString, file);
        const QByteArray bytes = shipped(file);
        // Checked first, so a missing document, read as empty, is reported by name rather than as
        // a mismatch of bytes.
        QVERIFY2(bytes.size() > 512, qPrintable(file));
        QCOMPARE(bytes.left(8), QByteArray::fromHex("D0CF11E0A1B11AE1"));
    }

    // Each text is turned into the bytes expected in its file, so holdTheirTexts() only has to
    // search for them.
    void holdTheirTexts_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("encoded");
        // The document's body text is stored as UTF-16LE.
        const auto utf16 = [](const char *text) {
            const QString s = QString::fromUtf8(text);
            // size() counts 16-bit units, so the byte length is double: "GATEO" gives 10 bytes.
            // They come in the machine's own order, which is the file's order on little-endian
            // machines. The array copies them, so s may go.
            return QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
        };
        for (const char *text : {"METODOLOGIA", "ORDEN DE LAS PRUEBAS:", "ARRASTRE", "RODADO", "GATEO", "PARADO",
                                 "MARCHA", "LANZAR", "CACHAR", "EMPUJAR", "PATEAR"})
            QTest::addRow("doc: %s", text) << QStringLiteral("metodologia.doc") << utf16(text);
        // The workbook keeps its plain cell texts 8-bit.
        for (const char *text : {"Hoja1", "FORMATO- EVALUACION DE CAPACIDADES RESIDUALES", "INSTITUCION:"})
            QTest::addRow("xls: %s", text) << QStringLiteral("formato_captura.xls") << QByteArray(text);
    }

    void holdTheirTexts()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, encoded);
        // Finds the text anywhere in the file; its position and order are not checked.
        QVERIFY(shipped(file).contains(encoded));
    }
};

QTEST_GUILESS_MAIN(TestDocuments)
#include "test_documents.moc"
