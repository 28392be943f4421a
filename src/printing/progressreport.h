#pragma once

#include "core/evaluationsummary.h"
#include "reports/outputfile.h"

#include <QDate>
#include <QPainter>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QPdfWriter;

// «Informe de avance»: a child's evaluations over time for the family and the
// team, as a vector PDF (its text stays text). For each child: who the child
// is, a table of the evaluations by date with the child's age, the three
// regions' totals and levels and the four limbs' states, the chart of the
// regions over time, and the items gained and lost between the first and the
// latest evaluation, in words; the centre and the day it was made at the
// foot of each page. An evaluation whose scores cannot be converted is said
// to be so, and nothing of its results is drawn or counted.
class ProgressReportPdf
{
public:
    explicit ProgressReportPdf(const QString &path, QDate today = QDate::currentDate());
    ~ProgressReportPdf();
    ProgressReportPdf(const ProgressReportPdf &) = delete;
    ProgressReportPdf &operator=(const ProgressReportPdf &) = delete;

    // One child's evaluations, in the order they were made, from a new page
    // (a second page when they do not fit on one).
    [[nodiscard]] std::optional<QString> addChild(const std::vector<EvaluationSummary> &evaluations);
    // Ends the document and gives it its name; before this nothing is under that name.
    [[nodiscard]] std::optional<QString> finish();

private:
    struct Page;
    std::optional<QString> newPage();
    void drawFoot();

    QString path_;
    QDate today_;
    OutputFile file_;
    std::unique_ptr<QPdfWriter> writer_;
    QPainter painter_;
    QString centre_; // of the child on the page, for its foot
    double y_ = 0;   // where the next thing goes, in points from the top
    bool failed_ = false;
};

// One child's report in one file.
[[nodiscard]] std::optional<QString> saveProgressReport(const std::vector<EvaluationSummary> &evaluations,
                                                        const QString &path, QDate today = QDate::currentDate());

// "informe-Jose-Perez.pdf", the child's name as sheet files carry it.
QString suggestedReportFileName(const QString &name);
