#pragma once
// Searches that find a typed text anywhere in a column bind it through this pattern, with
// "LIKE :param ESCAPE '\'": the user's own % _ and \ then match only themselves.

#include <QString>

inline QString containsPattern(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}
