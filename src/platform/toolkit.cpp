#include "toolkit.h"

#include "display.h"
#include "sessionbus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPointer>
#include <QTranslator>

#include <cstdio>

namespace {

// The toolkit sees the program name only: every other argument is the
// user's text (a file may well be called "-display").
char g_defaultName[] = "lumavex";
char* g_argv[] = {g_defaultName, nullptr};
bool g_busy = false;
// No display to show anything on: messages go to the standard error instead.
bool g_headless = false;

QMessageBox::Icon qtIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Exclamation: return QMessageBox::Warning;
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// The boxes carry "\r" between statement and question; Qt wants "\n".
QString boxText(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t;
}

// A question without a cancel button is answered by its buttons only:
// Esc and the window's close box leave it open.
class AnswerOnly : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            return true;
        return QObject::eventFilter(watched, event);
    }
};

// A box must never lie under one of our stay-on-top windows (the
// announcement), where its buttons could not be clicked.
void keepAboveOurTopmost(QMessageBox& box)
{
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w != &box && w->isVisible() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
            return;
        }
}

int runBox(QMessageBox& box)
{
    keepAboveOurTopmost(box);
    // The pointer is the default while the user reads a message.
    const bool wasBusy = g_busy;
    SetBusyPointer(false);
    const int r = box.exec();
    if (wasBusy)
        SetBusyPointer(true);
    return r;
}

} // namespace

void SetProgramName(char* argv0)
{
    if (argv0)
        g_argv[0] = argv0;
}

namespace {

// The interface is Japanese whatever the locale: the toolkit's own texts
// (a text box's context menu, say) too. Without the file they stay English.
void LoadToolkitTranslation()
{
    static QPointer<QTranslator> translator;
    if (translator)
        return;
    translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QStringLiteral("qtbase_ja"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
}

} // namespace

void EnsureGui()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        CheckSessionBus();
        // Shared-memory images come with a descriptor from the X server; with
        // no descriptor free the kernel drops it and xcb waits for it for
        // good, in the middle of a repaint.
        qputenv("QT_XCB_NO_MITSHM", "1");
        // Without a display it can reach the toolkit would abort the process;
        // it runs off screen then, and messages are written out.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !DisplayReachable()) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            g_headless = true;
        }
        static int argc = 1;
        new QApplication(argc, g_argv);
        // The program lives on with no window shown (behind its tray icon); it
        // ends only through its own shutdown, never because a box or dialog closed.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    LoadToolkitTranslation();
}

void SetDisplayGone()
{
    g_headless = true;
}

bool DisplayMissing()
{
    return g_headless;
}

namespace {

void writeOut(const QString& title, const QString& text)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(boxText(text)));
}

} // namespace

void ShowOk(const QString& text, MsgIcon icon, const QString& title)
{
    EnsureGui();
    if (g_headless) {
        writeOut(title, text);
        return;
    }
    QMessageBox box(qtIcon(icon), title, boxText(text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText); // file names and the user's texts, never markup
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    runBox(box);
}

bool AskYesNo(const QString& text, const QString& title)
{
    EnsureGui();
    if (g_headless) {
        writeOut(title, text); // nobody to answer: No
        return false;
    }
    QMessageBox box(QMessageBox::Question, title, boxText(text),
                    QMessageBox::Yes | QMessageBox::No);
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("はい(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("いいえ(&N)"));
    box.setDefaultButton(QMessageBox::Yes);
    AnswerOnly answerOnly;
    box.installEventFilter(&answerOnly);
    return runBox(box) == QMessageBox::Yes;
}

void SetBusyPointer(bool busy)
{
    if (busy == g_busy)
        return;
    g_busy = busy;
    if (g_headless || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    if (busy)
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
}

bool BusyPointerShown()
{
    return g_busy;
}
