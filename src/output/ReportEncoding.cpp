#include "ReportEncoding.h"

#include "CodePage.h"

void ReportEncoder::append(std::string& out, QStringView text)
{
    // The code-page tables read UTF-8; the intermediate buffer keeps its capacity.
    m_utf8.resize(static_cast<size_t>(m_toUtf8.requiredSpace(text.size())));
    char* end = m_toUtf8.appendToBuffer(m_utf8.data(), text);
    m_utf8.resize(static_cast<size_t>(end - m_utf8.data()));
    CodePage::appendFromUtf8(out, m_utf8,
                             m_codePage == TextCodePage::Ansi ? CodePage::Ansi : CodePage::Oem);
}

qsizetype characterCount(QStringView text)
{
    qsizetype count = text.size();
    for (QChar c : text)
        if (c.isLowSurrogate())
            --count;
    return count;
}
