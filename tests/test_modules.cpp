// The loader of the modules: this build's module of the interface asked for is
// loaded, whichever of its interfaces is asked for; another interface, another version or no file is refused with the
// cause.
#include "core/module.h"
#include "reports/workbookwriter.h"
#include "server/servercommand.h"
#include "server/serverstoremodule.h"
#include "windows/historychart.h"

#include <QTest>

class TestModules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadsOnlyThisBuildsModule_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("iid");
        QTest::addColumn<QString>("refusal"); // empty: loaded

        QTest::newRow("the workbook writer")
            << QByteArray("workbook") << QByteArray(LUDRAVENIQUE_WORKBOOK_IID) << QString();
        // One module, two interfaces: the second named in its metadata.
        QTest::newRow("the server's jobs")
            << QByteArray("servidor") << QByteArray(LUDRAVENIQUE_SERVER_JOB_IID) << QString();
        QTest::newRow("the server's store")
            << QByteArray("servidor") << QByteArray(LUDRAVENIQUE_SERVER_STORE_IID) << QString();
        QTest::newRow("another interface") << QByteArray("workbook") << QByteArray(LUDRAVENIQUE_HISTORYCHART_IID)
                                           << QStringLiteral("es otro módulo (" LUDRAVENIQUE_WORKBOOK_IID ")");
        QTest::newRow("another version") << QByteArray("oldmodule") << QByteArray(LUDRAVENIQUE_WORKBOOK_IID)
                                         << QStringLiteral("es de otra versión del programa (0.9.0, no");
        QTest::newRow("no file") << QByteArray("nonesuch") << QByteArray(LUDRAVENIQUE_WORKBOOK_IID)
                                 << QStringLiteral("no se encontró «libludravenique_nonesuch.so»");
    }

    void loadsOnlyThisBuildsModule()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, iid);
        QFETCH(QString, refusal);
        QString why;
        QObject *root = moduleInstance(name.constData(), iid.constData(), &why);
        if (refusal.isEmpty()) {
            QVERIFY2(root, qPrintable(why));
            QVERIFY(root->qt_metacast(iid.constData()));
        } else {
            QVERIFY(!root);
            QVERIFY2(why.contains(refusal), qPrintable(why));
        }
    }
};

QTEST_GUILESS_MAIN(TestModules)
#include "test_modules.moc"
