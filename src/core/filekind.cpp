/*
 * Recognises content that is something other than evaluation records. The first bytes are matched
 * against a small signature table; what matches none is then tried as text, by the UTF-8 mark and
 * by where its line breaks fall. An empty answer means that nothing foreign was recognised, not
 * that the records are valid.
 */
#include "core/filekind.h"

#include "core/registro.h"

#include <array>

namespace
{

struct Signature {
    QByteArrayView bytes;
    const char16_t *kind;
};

// The longest entry has 8 bytes, the value of kSignatureLength; a longer one needs that constant
// raised, or notRecordsKind() would cut the head too short to match it.
const std::array kSignatures = {
    Signature{"%PDF-", u"un documento PDF"},
    Signature{"PK\x03\x04", u"un archivo ZIP (o un libro .xlsx o un documento .docx, .odt u .ods, que lo son por "
                            u"dentro)"},
    Signature{"PK\x05\x06", u"un archivo ZIP vacío"},
    Signature{"PK\x07\x08", u"un archivo ZIP"},
    Signature{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", u"un documento de Office antiguo (.doc o .xls)"},
    Signature{"\x89PNG\r\n\x1A\n", u"una imagen PNG"},
    Signature{"\xFF\xD8\xFF", u"una imagen JPEG"},
};

} // namespace

QString foreignFileKind(QByteArrayView head)
{
    for (const Signature &signature : kSignatures)
        if (head.startsWith(signature.bytes))
            return QString::fromUtf16(signature.kind);
    return {};
}

QString notRecordsKind(QByteArrayView content)
{
    if (const QString kind = foreignFileKind(content.first(std::min(content.size(), kSignatureLength)));
        !kind.isEmpty())
        return kind;
    if (content.startsWith("\xEF\xBB\xBF"))
        return QStringLiteral("un texto (empieza con la marca de UTF-8, como un CSV exportado)");
    // One stray break may be a paste into a box; a text has one on every line.
    const Registro::FieldLayout &notes = Registro::layout(Registro::Observaciones);
    const qsizetype kFrom = notes.offset;
    const qsizetype kTo = kFrom + notes.width;
    int stray = 0;
    for (qsizetype at = content.indexOf('\n'); at >= 0; at = content.indexOf('\n', at + 1)) {
        // A break at kLength + 5 is byte 5 of the second record: stray unless the observations
        // cover that byte.
        const qsizetype inRecord = at % Registro::kLength;
        if ((inRecord < kFrom || inRecord >= kTo) && ++stray == 2)
            return QStringLiteral("un texto con líneas (como un CSV), no registros de %1 bytes").arg(Registro::kLength);
    }
    return {};
}
