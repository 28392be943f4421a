// Any text typed into a score box, under a decimal-point and a decimal-comma
// locale (and one whose signs are more than one character): the conversions
// must agree with each other and never fail other than by saying so.

#include "core/scoreconversion.h"
#include "core/scoring.h"

#include <QLocale>
#include <QString>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void convert(const QString &text, const QLocale &locale)
{
    const scores::Conversion score = scores::toScore(text, locale);
    const std::optional<double> number = scores::toNumber(text, locale);
    // Both read the same grammar. Only a number too long for a double (over
    // 308 digits) is a number to the score and none to the caption reading.
    if (score.failure == scores::Failure::NotANumber)
        check(!number.has_value());
    if (number)
        check(score.failure != scores::Failure::NotANumber);
    if (score.ok()) {
        check(number.has_value());
        check(std::fabs(*number - score.value) <= 0.5);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const std::array<QLocale, 3> locales{QLocale(QStringLiteral("es_MX")), QLocale(QStringLiteral("es_ES")),
                                                QLocale(QStringLiteral("ar_EG"))};
    const auto *bytes = reinterpret_cast<const char *>(data);
    const QString utf8 = QString::fromUtf8(bytes, qsizetype(size));
    const QString utf16 = QString::fromUtf16(reinterpret_cast<const char16_t *>(data), qsizetype(size / 2));
    for (const QLocale &locale : locales) {
        convert(utf8, locale);
        convert(utf16, locale);
    }

    // The same text cut at line breaks as the 34 item boxes of one evaluation.
    std::array<QString, items::kItemCount> texts;
    const QStringList lines = utf8.split(QLatin1Char('\n'));
    for (int i = 0; i < items::kItemCount && i < lines.size(); ++i)
        texts[i] = lines[i];
    for (const QLocale &locale : locales) {
        const scores::Results results = scores::process(texts, locale);
        if (results.failure)
            scores::describe(*results.failure);
    }
    return 0;
}
