/*
 * Matches a file's first bytes against a fixed table and returns the Spanish description beside
 * the match.
 */
#include "core/filekind.h"

#include <array>

namespace
{

struct Signature {
    // Built from a literal, the view ends at the first NUL, so a signature cannot contain one.
    QByteArrayView bytes;
    const char16_t *kind;
};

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
    // No signature begins another, so their order is free. A head shorter than a signature does
    // not match it.
    for (const Signature &signature : kSignatures)
        if (head.startsWith(signature.bytes))
            return QString::fromUtf16(signature.kind);
    return {};
}
