/*
 * Keeps the shared record in one function-local static and supplies the blank-trimming that its
 * text slots and the path splitting rely on.
 */
#include "appstate.h"

QString SlotArray::at(int i) const
{
    if (i < 0 || i >= entries_.size())
        return {};
    return TrimBlanks(entries_[i]);
}

void SlotArray::set(int i, const QString& text)
{
    if (i < 0)
        return;
    if (i >= entries_.size())
        entries_.resize(i + 1);
    entries_[i] = text.left(SlotWidth);
}

AppState& App()
{
    static AppState state;
    return state;
}

void ResetAppState()
{
    App() = AppState{};
}

QString TrimBlanks(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == u' ')
        ++b;
    while (e > b && s[e - 1] == u' ')
        --e;
    return s.mid(b, e - b);
}

QString FileNameOf(const QString& path)
{
    QString t = TrimBlanks(path);
    // Backslashes are used up before slashes, so a mixed path such as "C:\a/b.bmp" becomes
    // "a/b.bmp" and then "b.bmp".
    for (QChar sep : {QChar(u'\\'), QChar(u'/')}) {
        qsizetype p;
        while ((p = t.indexOf(sep)) >= 0)
            t = TrimBlanks(t.mid(p + 1));
    }
    return t;
}
