/*
 * Edits INI text line by line: the constructor splits the bytes into lines that each keep their
 * own line end, and spans() finds every occurrence of a section by a header match that ignores
 * ASCII case. setValue() and replaceSection() rewrite only the lines inside those spans, adding
 * lines through insert() and appendBlock() and deleting them through removeSpan(). Added lines
 * take the file's newline, which is CRLF if any line has one. text() joins bodies and ends again,
 * so untouched lines come back byte for byte.
 */
#include "IniText.h"

#include <optional>

namespace {
// Only ASCII letters are folded, so "Main" equals "MAIN" while bytes of other code pages must
// match exactly.
bool sameName(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char x = a.at(i);
        char y = b.at(i);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool isSpace(char c) { return c == ' ' || c == '\t'; }

// A line as the reader sees it: without leading blanks, and without the byte-order mark
// that may open the file.
QByteArray content(const QByteArray &body, qsizetype index)
{
    static const QByteArray bom("\xEF\xBB\xBF");
    qsizetype i = index == 0 && body.startsWith(bom) ? bom.size() : 0;
    while (i < body.size() && isSpace(body.at(i)))
        ++i;
    return body.mid(i);
}

std::optional<QByteArray> headerName(const QByteArray &content)
{
    if (!content.startsWith('['))
        return std::nullopt;
    const qsizetype close = content.indexOf(']');
    // The name runs to the first ']', or to the end of the line when there is none, and is
    // trimmed, so "[ Main ] ;x" gives "Main".
    return content.mid(1, close < 0 ? -1 : close - 1).trimmed();
}

// Where the '=' of an entry stands in its content; -1 for a comment or any other line.
qsizetype entrySign(const QByteArray &content)
{
    if (content.startsWith(';') || content.startsWith('#') || content.startsWith('['))
        return -1;
    return content.indexOf('=');
}
} // namespace

// A text ending in a newline yields no empty last line, and an empty text yields no lines at all;
// only a last line without a newline gets an empty end.
IniText::IniText(const QByteArray &text) : m_newline(text.contains("\r\n") ? "\r\n" : "\n")
{
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype nl = text.indexOf('\n', start);
        if (nl < 0) {
            m_lines << Line{text.mid(start), {}};
            break;
        }
        QByteArray body = text.mid(start, nl - start);
        if (body.endsWith('\r')) {
            body.chop(1);
            m_lines << Line{body, QByteArrayLiteral("\r\n")};
        } else {
            m_lines << Line{body, QByteArrayLiteral("\n")};
        }
        start = nl + 1;
    }
}

// A matching header opens a span and any other header closes it. lastEntry moves only on entry
// lines, so comments and blanks after the last entry stay outside the span, and lines before the
// first header never belong to one.
QList<IniText::Span> IniText::spans(const QByteArray &section) const
{
    QList<Span> found;
    bool inside = false;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QByteArray c = content(m_lines.at(i).body, i);
        if (const std::optional<QByteArray> name = headerName(c)) {
            inside = sameName(*name, section);
            if (inside)
                found << Span{i, i};
        } else if (inside && entrySign(c) >= 0) {
            found.last().lastEntry = i;
        }
    }
    return found;
}

QList<IniText::Line> IniText::block(const QByteArray &section, const Entries &entries) const
{
    QList<Line> lines{{'[' + section + ']', m_newline}};
    for (const auto &[key, value] : entries)
        lines << Line{key + '=' + value, m_newline};
    return lines;
}

bool IniText::isBlank(qsizetype index) const { return content(m_lines.at(index).body, index).trimmed().isEmpty(); }

void IniText::insert(qsizetype at, const QList<Line> &lines)
{
    // A last line without an end would run into the first inserted line, so it gets the file's
    // newline first.
    if (at > 0 && m_lines.at(at - 1).end.isEmpty())
        m_lines[at - 1].end = m_newline;
    for (qsizetype i = 0; i < lines.size(); ++i)
        m_lines.insert(at + i, lines.at(i));
}

void IniText::appendBlock(const QList<Line> &lines)
{
    QList<Line> out;
    if (!m_lines.isEmpty() && !isBlank(m_lines.size() - 1))
        out << Line{{}, m_newline}; // sections stand apart by a blank line
    insert(m_lines.size(), out + lines);
}

void IniText::removeSpan(const Span &span)
{
    // The span covers header through last entry inclusive, so a section without entries removes
    // just its header line.
    m_lines.remove(span.header, span.lastEntry - span.header + 1);
    // No two blank lines where the section stood.
    const qsizetype at = span.header;
    // Example: blank, [A], k=1, blank; after [A] and k=1 go, two blanks meet and the one before is
    // removed.
    if (at > 0 && isBlank(at - 1) && (at == m_lines.size() || isBlank(at)))
        m_lines.remove(at - 1);
}

void IniText::setValue(const QByteArray &section, const QByteArray &key, const QByteArray &value)
{
    const QList<Span> found = spans(section);
    bool set = false;
    for (const Span &s : found) {
        for (qsizetype i = s.header + 1; i <= s.lastEntry; ++i) {
            Line &line = m_lines[i];
            const QByteArray c = content(line.body, i);
            const qsizetype sign = entrySign(c);
            if (sign < 0 || !sameName(c.left(sign).trimmed(), key))
                continue;
            // The key and the blanks around "=" stay as written.
            qsizetype at = line.body.size() - c.size() + sign + 1;
            // at counts the bytes content() stripped, the sign's place and one. In "  Port = 80"
            // the sign stands at 5 of "Port = 80", so at is 2 + 5 + 1 = 8, and skipping blanks
            // stops at 9, leaving "  Port = ".
            while (at < line.body.size() && isSpace(line.body.at(at)))
                ++at;
            line.body = line.body.left(at) + value;
            set = true;
        }
    }
    if (set)
        return;
    // Nothing was set: a missing section is appended as a new block, otherwise the key goes after
    // the last entry of the last occurrence.
    if (found.isEmpty())
        appendBlock(block(section, {{key, value}}));
    else
        insert(found.last().lastEntry + 1, {Line{key + '=' + value, m_newline}});
}

void IniText::replaceSection(const QByteArray &section, const Entries &entries)
{
    const QList<Span> found = spans(section);
    if (found.isEmpty()) {
        if (!entries.isEmpty())
            appendBlock(block(section, entries));
        return;
    }
    // Later occurrences are removed from the back, so the indices of the earlier spans in found
    // stay valid.
    for (qsizetype n = found.size() - 1; n > 0; --n)
        removeSpan(found.at(n));
    // The first occurrence keeps its header. Everything after it through the last entry, comments
    // between entries included, is removed, and the new entries take its place without block()'s
    // header line.
    const Span &first = found.first();
    if (entries.isEmpty()) {
        removeSpan(first);
        return;
    }
    // The header line stays as written; its entries are replaced.
    m_lines.remove(first.header + 1, first.lastEntry - first.header);
    insert(first.header + 1, block(section, entries).mid(1));
}

QByteArray IniText::text() const
{
    QByteArray out;
    for (const Line &line : m_lines)
        out += line.body + line.end;
    return out;
}
