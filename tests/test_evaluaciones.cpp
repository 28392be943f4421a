// The list of evaluations, its search, going to a record, and a child's history,
// through the real windows on a small file of a dozen records.
#include "core/evaluationsummary.h"
#include "kit/designwidgets.h"
#include "kit/shell.h"
#include "program/program.h"
#include "testsupport.h"
#include "windows/evaluationlistmodel.h"
#include "windows/frmentrada.h"
#include "windows/frmevaluaciones.h"
#include "windows/frmhistorial.h"
#include "windows/windowid.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

#include <memory>

namespace
{

const QString kFile = QStringLiteral("ludravenique.dat");

struct Child {
    int number;
    const char *name;
    const char *birth;
    const char *institution;
    QString scores; // 34 item scores, one character each
};

QString scores(char fill, std::initializer_list<std::pair<int, char>> items = {})
{
    QString s(34, QLatin1Char(fill));
    for (const auto &[item, score] : items)
        s[item - 1] = QLatin1Char(score);
    return s;
}

// A dozen records: José Pérez evaluated three times (written three ways), a
// namesake born another day, an unconvertible score, and a blank record 4.
std::vector<Child> fixture()
{
    return {
        {1, "José Pérez", "10/05/2015", "Escuela Sol", scores('1', {{13, '0'}})},
        {2, "Ana Ávila", "02/03/2016", "CASA DEL NIÑO", scores('0')},
        {3, "María López", "07/07/2014", "Escuela Sol", scores('1', {{1, '0'}, {2, '0'}, {5, '0'}})},
        {5, "JOSE  PEREZ", "10/05/2015", "Escuela Sol", scores('1')},
        {6, "Lucía Núñez", "01/12/2015", "Centro Azul", scores('1', {{3, 'x'}})},
        {7, "José Pérez", "11/05/2015", "Centro Azul", scores('0', {{1, '1'}})},
        {8, "Luis Gómez", "05/05/2013", "Centro Azul", scores('1', {{9, '0'}, {10, '0'}, {11, '0'}, {12, '0'}})},
        {9, "josé pérez", "10/05/2015", "Escuela Sol", scores('1', {{1, '0'}, {2, '0'}})},
        {10, "Sofía Ruiz", "03/03/2014", "Escuela Sol", scores('0', {{22, '1'}, {23, '1'}})},
        {11, "Martín Díaz", "09/09/2016", "Centro Azul", scores('1', {{30, '0'}, {33, '0'}})},
        {12, "Elena Suárez", "04/04/2015", "Centro Azul", scores('0', {{14, '1'}, {15, '1'}, {18, '1'}})},
    };
}

Registro toRecord(const Child &c)
{
    Registro r;
    for (int f = 0; f < Registro::kFieldCount; ++f)
        r.setText(f, QString());
    r.setText(Registro::Nombre, QString::fromUtf8(c.name));
    r.setText(Registro::Edad, QString::number(c.number % 5 + 3));
    r.setText(Registro::Sexo, c.number % 2 ? QStringLiteral("M") : QStringLiteral("F"));
    r.setText(Registro::Peso, QString::number(15 + c.number));
    r.setText(Registro::Talla, QString::number(90 + c.number));
    r.setText(Registro::Fecha, QString::fromLatin1(c.birth));
    r.setText(Registro::Institucion, QString::fromUtf8(c.institution));
    r.setText(Registro::Tipo, QStringLiteral("Parálisis cerebral"));
    for (int item = 1; item <= Registro::kItemCount; ++item)
        r.setText(Registro::punto(item), c.scores.mid(item - 1, 1));
    return r;
}

void writeFixture()
{
    Registros table;
    for (int f = 0; f < Registro::kFieldCount; ++f)
        table.at(4).setText(f, QString()); // all blanks: not listed
    for (const Child &c : fixture())
        table.at(c.number) = toRecord(c);
    QByteArray bytes;
    for (int n = 1; n <= 12; ++n)
        bytes.append(table.at(n).data(), Registro::kLength);
    writeFile(kFile, bytes);
}

// Answers the next record-number question with the given text.
void answerRecordQuestion(QObject *context, const QString &text)
{
    QTimer::singleShot(10, context, [context, text] {
        auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            answerRecordQuestion(context, text);
            return;
        }
        dialog->setTextValue(text);
        dialog->accept();
    });
}

} // namespace

class TestEvaluaciones : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { setUpProgram(); }

    void init()
    {
        run_ = std::make_unique<ProgramRun>();
        writeFixture();
        QVERIFY(run_->shell().show(WindowId::Splash));
    }

    void cleanup() { run_.reset(); }

    void rowsAreTheCoresSummaries()
    {
        frmevaluaciones *list = openListFromMenu();
        QVERIFY(run_->trastornos().isOpen());
        QVERIFY(!run_->shell().instance(WindowId::Entrada));
        QTableView *view = table(list);
        const auto children = fixture();
        QCOMPARE(view->model()->rowCount(), int(children.size())); // the blank record 4 and the NUL ones left out
        QCOMPARE(control<QLabel>(list, "lblCuenta")->text(), QStringLiteral("11 de 11 evaluaciones"));

        const QLocale locale;
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const Child &c = children[std::size_t(row)];
            const EvaluationSummary s = summarize(toRecord(c), c.number, locale);
            QCOMPARE(cell(view, row, EvaluationListModel::Numero), QString::number(c.number));
            QCOMPARE(cell(view, row, EvaluationListModel::Nombre), QString::fromUtf8(c.name));
            QCOMPARE(cell(view, row, EvaluationListModel::Institucion), QString::fromUtf8(c.institution));
            if (!s.complete()) {
                QCOMPARE(c.number, 6);
                QCOMPARE(cell(view, row, EvaluationListModel::Brazos), shortReason(*s.results.failure));
                QCOMPARE(cell(view, row, EvaluationListModel::Tronco), QString());
                continue;
            }
            const auto regions = {std::pair{EvaluationListModel::Brazos, scores::Brazos},
                                  std::pair{EvaluationListModel::Tronco, scores::Tronco},
                                  std::pair{EvaluationListModel::Pies, scores::Pies}};
            for (const auto &[column, region] : regions) {
                QCOMPARE(cell(view, row, column), locale.toString(*s.results.regions[region]));
                const auto level = s.levels[region];
                QCOMPARE(cell(view, row, column + 1), level ? levelName(*level) : QStringLiteral("sin nivel"));
            }
            for (int l = 0; l < scores::kLimbCount; ++l)
                QCOMPARE(cell(view, row, EvaluationListModel::PieDerecho + l), limbStateName(*s.limbs[std::size_t(l)]));
        }
    }

    void sortsNumbersAsNumbers()
    {
        QTableView *view = table(openListFromMenu());
        QHeaderView *header = view->horizontalHeader();
        const int x = header->sectionViewportPosition(EvaluationListModel::Brazos) + 5;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        QCOMPARE(header->sortIndicatorSection(), int(EvaluationListModel::Brazos));
        // Totals of one and two digits: as texts "10" would come before "4".
        QList<int> totals;
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            bool ok = false;
            const int total = cell(view, row, EvaluationListModel::Brazos).toInt(&ok);
            if (ok)
                totals << total;
            else // the record whose scores do not convert comes after the numbers
                QCOMPARE(row, view->model()->rowCount() - 1);
        }
        QVERIFY2(std::is_sorted(totals.begin(), totals.end()), qPrintable(QString::number(totals.size())));
        QVERIFY(totals.first() < 10 && totals.last() >= 10);
    }

    void searchIgnoresCaseAccentsAndBlanks_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("records");
        QTest::newRow("jose  perez") << "jose  perez" << QList<int>{1, 5, 7, 9};
        QTest::newRow("nino") << "nino" << QList<int>{2};
        QTest::newRow("three letters") << "luc" << QList<int>{6};
        QTest::newRow("birth date") << "10/05" << QList<int>{1, 5, 9};
        QTest::newRow("nothing") << "zzz" << QList<int>{};
    }
    void searchIgnoresCaseAccentsAndBlanks()
    {
        QFETCH(QString, typed);
        QFETCH(QList<int>, records);
        frmevaluaciones *list = openListFromMenu();
        auto *search = control<QLineEdit>(list, "txtBuscar");
        QCOMPARE(list->focusWidget(), search);
        QTest::keyClicks(search, typed);
        QTableView *view = table(list);
        QList<int> shown;
        for (int row = 0; row < view->model()->rowCount(); ++row)
            shown << cell(view, row, EvaluationListModel::Numero).toInt();
        QCOMPARE(shown, records);
        QCOMPARE(control<QLabel>(list, "lblCuenta")->text(),
                 QStringLiteral("%1 de 11 evaluaciones").arg(records.size()));
    }

    void enterShowsTheRecordAfterStoringTheShownOne()
    {
        // The evaluation window first, with an edit that no move has stored yet.
        QVERIFY(run_->shell().show(WindowId::Entrada));
        auto *entrada = static_cast<frmentrada *>(run_->shell().instance(WindowId::Entrada));
        QVERIFY(QTest::qWaitForWindowActive(entrada));
        control<QLineEdit>(entrada, "txtNombre")->setText(QStringLiteral("Editado"));
        control<QWidget>(entrada, "Frame3")->show();
        QTest::keyClick(entrada, Qt::Key_F, Qt::ControlModifier);
        auto *list = static_cast<frmevaluaciones *>(run_->shell().instance(WindowId::Evaluaciones));
        QVERIFY(list && QTest::qWaitForWindowActive(list));

        auto *search = control<QLineEdit>(list, "txtBuscar");
        QTest::keyClicks(search, QStringLiteral("mar"));
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(entrada->IndiceReg, 3);
        QCOMPARE(control<QLabel>(entrada, "Label9")->text(), QStringLiteral("3"));
        QCOMPARE(control<QLineEdit>(entrada, "txtNombre")->text().trimmed(), QStringLiteral("María López"));
        QVERIFY(control<QWidget>(entrada, "Frame3")->isHidden());
        QCOMPARE(entrada->focusWidget(), control<QLineEdit>(entrada, "txtNombre"));
        QCOMPARE(run_->trastornos().registros().at(1).text(Registro::Nombre).trimmed(), QStringLiteral("Editado"));

        // Back in the list, the table's stored edit shows; Enter on a row of the table goes there too.
        list->refresh();
        search->clear();
        QCOMPARE(cell(table(list), 0, EvaluationListModel::Nombre), QStringLiteral("Editado"));
        table(list)->setFocus();
        table(list)->setCurrentIndex(table(list)->model()->index(7, 0)); // record 9
        QTest::keyClick(table(list), Qt::Key_Enter);
        QCOMPARE(entrada->IndiceReg, 9);
        QCOMPARE(control<QLabel>(entrada, "Label9")->text(), QStringLiteral("9"));
    }

    void fromTheMenuTheListOpensTheFileOnce()
    {
        frmevaluaciones *list = openListFromMenu();
        // A file changed after the list read it is not read again by the evaluation window.
        writeFile(kFile, QByteArray());
        const QPoint second = table(list)->visualRect(table(list)->model()->index(1, 1)).center();
        // An item view takes a double click only on the item its press chose.
        QTest::mouseClick(table(list)->viewport(), Qt::LeftButton, {}, second);
        QTest::mouseDClick(table(list)->viewport(), Qt::LeftButton, {}, second);
        auto *entrada = static_cast<frmentrada *>(run_->shell().instance(WindowId::Entrada));
        QVERIFY(entrada && entrada->isVisible());
        QCOMPARE(entrada->IndiceReg, 2);
        QCOMPARE(control<QLineEdit>(entrada, "txtNombre")->text().trimmed(), QStringLiteral("Ana Ávila"));
        writeFixture();

        // The file stays reserved until neither window is left.
        run_->shell().close(WindowId::Evaluaciones);
        QVERIFY(run_->trastornos().isOpen());
        QVERIFY(run_->shell().show(WindowId::Evaluaciones));
        MessageBoxAnswerer discard(QStringLiteral("No guardar"));
        run_->shell().close(WindowId::Entrada);
        QVERIFY(run_->trastornos().isOpen());
        run_->shell().close(WindowId::Evaluaciones);
        QVERIFY(!run_->trastornos().isOpen());
        QCOMPARE(run_->ended(), 0); // the menu is still there
    }

    void ctrlGAsksForARecordNumber_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("record"); // 0: refused with a message
        QTest::newRow("first") << "1" << 1;
        QTest::newRow("last") << "1000" << 1000;
        QTest::newRow("blanks around") << " 12 " << 12;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("past the end") << "1001" << 0;
        QTest::newRow("letters") << "doce" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void ctrlGAsksForARecordNumber()
    {
        QFETCH(QString, typed);
        QFETCH(int, record);
        QVERIFY(run_->shell().show(WindowId::Entrada));
        auto *entrada = static_cast<frmentrada *>(run_->shell().instance(WindowId::Entrada));
        QVERIFY(QTest::qWaitForWindowActive(entrada));
        QObject context;
        answerRecordQuestion(&context, typed);
        MessageBoxAnswerer answerer;
        QTest::keyClick(entrada, Qt::Key_G, Qt::ControlModifier);
        if (record == 0) {
            QVERIFY(answerer.seen());
            QVERIFY2(answerer.text().contains(QStringLiteral("del 1 al 1000")), qPrintable(answerer.text()));
            QCOMPARE(entrada->IndiceReg, 1);
            QCOMPARE(control<QLabel>(entrada, "Label9")->text(), QString());
        } else {
            QVERIFY(!answerer.seen());
            QCOMPARE(entrada->IndiceReg, record);
            QCOMPARE(control<QLabel>(entrada, "Label9")->text(), QString::number(record));
        }
    }

    void historyOfAChildEvaluatedThreeTimes()
    {
        frmevaluaciones *list = openListFromMenu();
        QTest::keyClicks(control<QLineEdit>(list, "txtBuscar"), QStringLiteral("jose"));
        QTest::keyClick(list, Qt::Key_H, Qt::ControlModifier);
        auto *history = static_cast<frmhistorial *>(run_->shell().instance(WindowId::Historial));
        QVERIFY(history && history->isVisible());
        QCOMPARE(history->windowTitle(), QStringLiteral("HISTORIAL José Pérez"));

        // Records 1, 5 and 9; 7 has the same name but another birth date.
        auto *rows = control<QTableWidget>(history, "tblHistorial");
        QCOMPARE(rows->rowCount(), 3);
        const QList<int> numbers{1, 5, 9};
        const auto children = fixture();
        for (int row = 0; row < 3; ++row)
            QCOMPARE(rows->item(row, 0)->text(), QString::number(numbers[row]));

        QList<QLineSeries *> lines;
        for (QAbstractSeries *s : control<QChartView>(history, "chtHistorial")->chart()->series())
            if (!s->objectName().isEmpty())
                lines << static_cast<QLineSeries *>(s);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0]->name(), QStringLiteral("BRAZOS"));
        const std::array regions{scores::Brazos, scores::Tronco, scores::Pies};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(lines[i]->count(), 3);
            for (int row = 0; row < 3; ++row) {
                const Child &c = *std::find_if(children.begin(), children.end(),
                                               [&](const Child &ch) { return ch.number == numbers[row]; });
                const auto s = summarize(toRecord(c), c.number);
                QCOMPARE(lines[i]->at(row).y(), double(*s.results.regions[regions[std::size_t(i)]]));
            }
        }

        const QString changes = control<QPlainTextEdit>(history, "txtCambios")->toPlainText();
        QVERIFY2(changes.contains(QStringLiteral("Del registro 1 al registro 5:\n    GATEO · SENTADO: 0 → 1\n")),
                 qPrintable(changes));
        QVERIFY(changes.contains(QStringLiteral("ARRASTRE · CON AYUDA DE PIERNAS: 1 → 0")));
        QVERIFY(!changes.contains(QStringLiteral("segunda")));
    }

    void historyOfAChildEvaluatedOnce()
    {
        frmevaluaciones *list = openListFromMenu();
        QTest::keyClicks(control<QLineEdit>(list, "txtBuscar"), QStringLiteral("maria"));
        QTest::mouseClick(control<QWidget>(list, "cmdHistorial"), Qt::LeftButton);
        auto *history = static_cast<frmhistorial *>(run_->shell().instance(WindowId::Historial));
        QCOMPARE(history->windowTitle(), QStringLiteral("HISTORIAL María López"));
        QCOMPARE(control<QTableWidget>(history, "tblHistorial")->rowCount(), 1);
        QVERIFY(control<QPlainTextEdit>(history, "txtCambios")
                    ->toPlainText()
                    .contains(QStringLiteral("se necesita una segunda evaluación")));
    }

    // "Exportar…" writes what the list shows, unsaved changes of the table included;
    // "Guardar PDF" writes the selected evaluation's sheet through the evaluation window.
    void exportAndPdfFromTheList()
    {
        frmevaluaciones *list = openListFromMenu();
        run_->trastornos().registros().at(2).setText(Registro::Nombre, QStringLiteral("Cambiado sin guardar"));
        list->refresh();
        const QString csv = QDir::current().filePath(QStringLiteral("todas.csv"));
        list->setSaveNameQuestion([&](QWidget *, const QString &suggested) {
            return suggested.endsWith(QStringLiteral("evaluaciones.xlsx")) ? csv : QString();
        });
        QTest::mouseClick(control<QPushButton>(list, "cmdExportar"), Qt::LeftButton);
        const QString text = QString::fromUtf8(readFile(csv));
        QVERIFY(text.contains(QStringLiteral("Cambiado sin guardar")));
        QCOMPARE(text.count(QLatin1Char('\n')), 1 + 11); // the header and every record but the blank one

        QVERIFY(run_->shell().show(WindowId::Entrada));
        auto *entrada = static_cast<frmentrada *>(run_->shell().instance(WindowId::Entrada));
        const QString pdf = QDir::current().filePath(QStringLiteral("hoja.pdf"));
        QString offered;
        entrada->setSaveNameQuestion([&](QWidget *, const QString &suggested) {
            offered = QFileInfo(suggested).fileName();
            return pdf;
        });
        run_->shell().show(WindowId::Evaluaciones);
        table(list)->setCurrentIndex(table(list)->model()->index(2, 0)); // record 3
        QTest::mouseClick(control<QPushButton>(list, "cmdGuardarPdf"), Qt::LeftButton);
        QCOMPARE(entrada->IndiceReg, 3);
        QCOMPARE(offered, QStringLiteral("registro-0003-Maria-Lopez.pdf"));
        QVERIFY(readFile(pdf).startsWith("%PDF"));
    }

private:
    frmevaluaciones *openListFromMenu()
    {
        QWidget *menu = run_->shell().instance(WindowId::Splash);
        QTest::mouseClick(control<QWidget>(menu, "Command5"), Qt::LeftButton);
        auto *list = static_cast<frmevaluaciones *>(run_->shell().instance(WindowId::Evaluaciones));
        if (!list || !list->isVisible() || !QTest::qWaitForWindowActive(list))
            qFatal("the list of evaluations did not open");
        return list;
    }
    static QTableView *table(frmevaluaciones *list) { return control<QTableView>(list, "tblEvaluaciones"); }
    static QString cell(QTableView *view, int row, int column)
    {
        return view->model()->index(row, column).data().toString();
    }

    std::unique_ptr<ProgramRun> run_;
};

QTEST_MAIN(TestEvaluaciones)
#include "test_evaluaciones.moc"
