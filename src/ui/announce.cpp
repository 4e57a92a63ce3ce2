#include "announce.h"

#include "windowhints.h"

#include "appstate.h"
#include "clock.h"
#include "draw.h"
#include "fonts.h"
#include "hooks.h"
#include "toolkit.h"
#include "twips.h"
#include "windowhints.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>

namespace {

const QString NowLoading = QStringLiteral("Now Loading");
const QColor Face(192, 192, 192);
const QColor Ink(0, 0, 192);

// QPointer turns null by itself when the form is destroyed, so the next use builds a new window
// instead of following a dangling pointer.
QPointer<LoadingForm>& Instance()
{
    static QPointer<LoadingForm> form;
    return form;
}

QLabel* MakeLabel(QWidget* parent, const QString& text, Qt::Alignment align, const QFont& font)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText); // the user's own texts, never markup
    l->setAlignment(align | Qt::AlignTop);
    l->setFont(font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, Ink);
    l->setPalette(pal);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

QString TwoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Style 1: a running clock; the blink-off picture drops the colons, and from
// the turn of the minute the seconds stand at 00 and nothing blinks.
QString ClockText(const TickFields& t, int phase)
{
    const QString h = QString::number(t.hour), m = TwoDigits(t.minute);
    if (t.second <= 9)
        return h + u':' + m + QStringLiteral(":00");
    // Blinking needs both a phase other than 1 and a non-zero TenmetuMode: 9:59:42 then reads "9
    // 59 42".
    if (phase != 1 && App().TenmetuMode != 0)
        return h + u' ' + m + u' ' + TwoDigits(t.second);
    return h + u':' + m + u':' + TwoDigits(t.second);
}

// Style 2: the full minute that is coming (or, early in a minute, this one).
QString MinuteText(const TickFields& t)
{
    // At 23:59:12 the text is "23:59"; at 23:59:45 the minute wraps to 0 and the hour passes 23,
    // giving "0:00".
    if (t.second < 30)
        return QString::number(t.hour) + u':' + TwoDigits(t.minute);
    int hour = t.hour, minute = t.minute + 1;
    if (minute == 60) {
        minute = 0;
        if (++hour > 23)
            hour = 0;
    }
    return QString::number(hour) + u':' + TwoDigits(minute);
}

void ShowAlarms(LoadingForm& f, bool on)
{
    if (on) {
        f.lblAlarm[0]->setText(App().MsgString1);
        f.lblAlarm[1]->setText(App().MsgString2);
    }
    f.lblAlarm[0]->setVisible(on);
    f.lblAlarm[1]->setVisible(on);
}

void ShowClock(LoadingForm& f, int phase)
{
    const AppState& a = App();
    const TickFields t = ParseTickTime(a.TickTime);
    // A MsgString other than 1 or 2 matches neither branch and leaves the labels as they were.
    if (a.MsgString == 1) {
        f.lblText->setText(ClockText(t, phase));
        ShowAlarms(f, false);
    } else if (a.MsgString == 2) {
        f.lblText->setText(MinuteText(t));
        // The user's texts stay hidden for the first ten seconds of a minute, and on the blink-off
        // picture while blinking is on.
        ShowAlarms(f, t.second > 9 && (phase == 1 || a.TenmetuMode == 0));
    }
}

void ShowNowLoading(LoadingForm& f)
{
    f.lblText->setText(NowLoading);
    ShowAlarms(f, false);
}

} // namespace

LoadingForm::LoadingForm()
    : PersistentForm(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                  Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput)
{
    setWindowTitle(QStringLiteral("Now Loading..."));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setBackColor(Face);
    SetTwipsSize(*this, 2640, 690);
    setFixedSize(size());

    const QFont big = LayoutFont(QStringLiteral("MS Sans Serif"), 18, true);
    const QFont small = LayoutFont(QStringLiteral("ＭＳ Ｐゴシック"), 8.25, true);
    lblText = MakeLabel(this, QStringLiteral("12:00"), Qt::AlignHCenter, big);
    SetTwipsGeometry(*lblText, 120, 135, 2325, 435);
    lblAlarm[0] = MakeLabel(this, QStringLiteral("まもなく"), Qt::AlignLeft, small);
    SetTwipsGeometry(*lblAlarm[0], 225, 45, 2310, 165);
    lblAlarm[1] = MakeLabel(this, QStringLiteral("です"), Qt::AlignRight, small);
    SetTwipsGeometry(*lblAlarm[1], 225, 495, 2310, 165);
    lblAlarm[0]->hide();
    lblAlarm[1]->hide();
    formLoad();
}

void LoadingForm::formLoad()
{
    RaisedBorder(*this, 3);
    // Replaces the left positions given in the constructor; only the tops and sizes set there
    // last.
    for (QLabel* l : {lblText, lblAlarm[0], lblAlarm[1]})
        SetTwipsLeft(*l, (scaleWidth() - TwipsWidth(*l)) / 2.0);
    CenterForm(*this, 0);
}

LoadingForm& frmLoading()
{
    QPointer<LoadingForm>& form = Instance();
    if (!form) {
        // Order matters: a QWidget needs the application object, and the constructor already picks
        // fonts that depend on the substitutions.
        EnsureGui();
        RegisterFontSubstitutions();
        form = new LoadingForm;
    }
    return *form;
}

void LoadAnnouncementWindow()
{
    frmLoading();
}

void UnloadAnnouncementWindow()
{
    delete Instance().data();
}

bool AnnouncementLoaded()
{
    return !Instance().isNull();
}

void ShowAnnouncement(int Phase)
{
    const AppState& a = App();
    if (a.MsgMode == 0)
        return;
    LoadingForm& f = frmLoading();
    if (a.MsgString != 0 && a.AnnounceCount != 0)
        ShowClock(f, Phase);
    else
        ShowNowLoading(f);
    // Without a display nobody would see it, and the off-screen stand-in
    // would only complain that it cannot raise a window.
    if (DisplayMissing())
        return;
    const bool wasHidden = !f.isVisible();
    f.show();
    if (wasHidden)
        KeepOutOfTaskbar(&f);
    // Topmost by its window flags; raising puts it back above a window that
    // went up in the meantime, without activating it. Never above one of our
    // own boxes, whose buttons it would cover: a box open now goes up again
    // over a newly shown announcement instead, into the same top layer.
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        if (wasHidden) {
            KeepAbove(box);
            box->raise();
        }
    } else {
        f.raise();
    }
    f.repaint();
}

void HideAnnouncement()
{
    // Without this check frmLoading() would build a window just to hide it.
    if (AnnouncementLoaded())
        frmLoading().hide();
}

void InstallAnnouncementHooks()
{
    EngineHooks& h = Hooks();
    h.showAnnouncement = [](int phase) { ShowAnnouncement(phase); };
    h.hideAnnouncement = [] { HideAnnouncement(); };
}
