#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>

// The text of an INI file changed in place: only the lines of what is changed are
// rewritten; every other byte (other sections and keys, comments, blank lines, the code
// page, CRLF or LF line ends) stays as it was. Names compare without regard to ASCII case,
// as the INI reader compares them. Names and values are bytes in the file's code page.
class IniText
{
public:
    using Entries = QList<QPair<QByteArray, QByteArray>>;

    explicit IniText(const QByteArray &text);

    // Every line of the key in the section takes the value; a key not there goes after the
    // section's last entry, a section not there to the end of the file.
    void setValue(const QByteArray &section, const QByteArray &key, const QByteArray &value);
    // The section holds exactly these entries, where it stood first; a repeated section goes.
    // No entries: the section goes.
    void replaceSection(const QByteArray &section, const Entries &entries);

    QByteArray text() const;

private:
    struct Line
    {
        QByteArray body;
        QByteArray end; // "\r\n", "\n", or empty for a last line without an end
    };
    // One occurrence of a section: its header line and its last entry (the header when it
    // has none); what follows the last entry (blank lines, comments) is left in place.
    struct Span
    {
        qsizetype header;
        qsizetype lastEntry;
    };

    QList<Span> spans(const QByteArray &section) const;
    QList<Line> block(const QByteArray &section, const Entries &entries) const;
    void insert(qsizetype at, const QList<Line> &lines);
    void appendBlock(const QList<Line> &lines);
    void removeSpan(const Span &span);
    bool isBlank(qsizetype index) const;

    QList<Line> m_lines;
    QByteArray m_newline;
};
