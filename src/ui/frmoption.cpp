/*
 * Shows the program's environment settings in a modal dialog, checks what the user enters and
 * writes it back to AppState. ShowOptionsDialog makes the window once, then at each opening places
 * it, fills the controls and waits in a nested event loop until the window hides. Filling ends
 * with a snapshot of the controls in g_filled; OK and cancel compare the controls with it to
 * decide whether there is anything to store or to ask about. Number boxes are checked after they
 * lose the focus through a queue, which OK and cancel drain first. OK then copies the controls to
 * AppState and saves them, and the hide event ends the loop.
 */
#include "frmoption.h"

#include "appstate.h"
#include "draw.h"
#include "fonts.h"
#include "frmmenu.h"
#include "programicon.h"
#include "settings.h"
#include "toolkit.h"
#include "tray.h"
#include "twips.h"
#include "windowhints.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStorageInfo>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

namespace txt {
const QString Caption = QStringLiteral("環境");
const QString EnterNumber = QStringLiteral("数値を入力して下さい。");
const QString NoTmpDir = QStringLiteral("作業ﾃﾞｨﾚｸﾄﾘを指定して下さい。");
const QString TmpDirNotFull = QStringLiteral("作業ﾃﾞｨﾚｸﾄﾘをﾄﾞﾗｲﾌﾞ名を含むﾌﾙﾊﾟｽで指定して下さい。");
const QString NoVolume = QStringLiteral("作業ﾃﾞｨﾚｸﾄﾘを指定したﾄﾞﾗｲﾌﾞが存在しません。");
const QString Stored = QStringLiteral("設定内容を登録しました。");
const QString StoreFailed = QStringLiteral("設定内容の登録に失敗しました。");
const QString DiscardChanges = QStringLiteral("変更をキャンセルしますか？");
// Names for screen readers: each box after the caption beside it.
const QString TimeBoxName = QStringLiteral("変更時間間隔(分)");
const QString LeadBoxName = QStringLiteral("秒前");
const QString BeforeClockName = QStringLiteral("HH:MM の前");
const QString AfterClockName = QStringLiteral("HH:MM の後");
const QString TmpDirBoxName = QStringLiteral("作業ﾃﾞｨﾚｸﾄﾘ");
const QString Placement = QStringLiteral("壁紙の表示");
const QString LockScreen = QStringLiteral("ロック画面にも同じ壁紙を表示する");
// In PlaceMode's order: centred, fit, fill, stretch, tiled.
const QStringList Placements = {QStringLiteral("中央"), QStringLiteral("全体"),
                                QStringLiteral("拡大"), QStringLiteral("伸縮"),
                                QStringLiteral("並べて表示")};
} // namespace txt

// The placement row and the lock-screen row lie below the design's window,
// which grows by them.
constexpr double PlaceRow = 360;
// Both heights are in twips. They enter the window's height (5160 + 360 + 330 = 5850) and that of
// the lower sunken frame (3810 + 690 = 4500), while the controls in the two rows have fixed
// positions of their own.
constexpr double LockRow = 330;

const QColor Face(192, 192, 192);
const QColor Blue(0, 0, 255);
const QString UiFont = QStringLiteral("ＭＳ Ｐゴシック");

// The window has no parent and is reused. The QPointer turns null should the window be deleted,
// and the next opening then makes a new one.
QPointer<frmOption> g_dialog;
// Null until SetReferenceTimeReset is called, so commit tests it first.
void (*g_resetReference)() = nullptr;

// What the controls show. "Unchanged" means the controls still show what
// they were filled with: a stored value no control can show (a style 5)
// is no change the user made.
struct OptionsShown {
    qint16 timeMode = 0, iconMode = 0;
    // A value, not the text, so 05 in place of 5 is no change. Text that cannot be read gives
    // nullopt, which differs from every number and so counts as a change.
    std::optional<double> changeTime1;
    qint16 changeTime2[4] = {};
    qint16 startMode = 0, msgMode = 0, ranMode = 0, refMode = 0, systemMode = 0, nameMode = 0;
    QString tmpDir;
    qint16 msgString = 0;
    std::optional<double> msgTime;
    QString msgString1, msgString2;
    qint16 tenmetuMode = 0;
    int placeMode = 0;
    qint16 lockMode = 0;
    // Compares every field. A new control needs a field here and a line in ShownOptions, fill and
    // copyAndStore; without the field, a change to that control alone would be neither stored by
    // OK nor asked about by cancel.
    bool operator==(const OptionsShown&) const = default;
};
OptionsShown g_filled;

QFont ControlFont(bool bold = true)
{
    return LayoutFont(UiFont, 9.75, bold);
}

// Grey face and black text; disabled text greys out, text boxes stay white.
QPalette FormPalette()
{
    QPalette pal;
    // A colour not set for a group would stay that of the application's palette, so all three
    // groups are written.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = group == QPalette::Disabled;
        pal.setColor(group, QPalette::Window, Face);
        pal.setColor(group, QPalette::Button, Face);
        pal.setColor(group, QPalette::Base, Qt::white);
        const QColor ink = off ? QColor(128, 128, 128) : QColor(Qt::black);
        pal.setColor(group, QPalette::WindowText, ink);
        pal.setColor(group, QPalette::ButtonText, ink);
        pal.setColor(group, QPalette::Text, ink);
    }
    return pal;
}

// Positions count from the parent's corner, not the window's. Handing the widget back lets it be
// created, placed and assigned in one expression.
template <typename W>
W* Place(W* w, double x, double y, double width, double height)
{
    SetTwipsGeometry(*w, x, y, width, height);
    return w;
}

// W needs a constructor taking a text and a parent. The combo box has none and goes through Place
// directly.
template <typename W>
W* Control(QWidget* parent, const QString& text, double x, double y, double w, double h)
{
    auto* c = Place(new W(text, parent), x, y, w, h);
    c->setFont(ControlFont());
    // The original's controls paint their own grey face over the window's lines.
    c->setAutoFillBackground(true);
    return c;
}

// A transparent label lets the one beneath show through, which the two-coloured headings rely on:
// the blue label lies over an opaque white one with the same text.
QLabel* Label(QWidget* parent, const QString& text, double x, double y, double w, double h,
              bool transparent)
{
    auto* l = Control<QLabel>(parent, text, x, y, w, h);
    l->setTextFormat(Qt::PlainText);
    l->setAutoFillBackground(!transparent);
    return l;
}

// A maxLength of 0 sets no limit here. With a limit of 20 and a stored text of 25 characters, the
// limit follows the text down as the user deletes, 24, 23 and so on, and stays at 20 from there.
QLineEdit* TextBox(QWidget* parent, double x, double y, double w, double h, int maxLength,
                   bool rightAligned)
{
    auto* t = Place(new QLineEdit(parent), x, y, w, h);
    t->setFont(ControlFont());
    if (maxLength > 0) {
        t->setMaxLength(maxLength);
        // The limit holds back typing only: a longer text put in by the
        // program (a stored one) stays whole, and may only get shorter.
        QObject::connect(t, &QLineEdit::textChanged, t, [t, maxLength](const QString& text) {
            t->setMaxLength(std::max(maxLength, int(text.size())));
        });
    }
    if (rightAligned)
        t->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return t;
}

// Puts a text in a box whole, whatever the box's limit for typing.
void SetBoxText(QLineEdit* box, const QString& text)
{
    // The limit has to be raised before the text goes in: setText cuts to the current limit, and
    // textChanged would come too late to save the rest.
    box->setMaxLength(std::max(box->maxLength(), int(text.size())));
    box->setText(text);
}

// Radio buttons exclude each other among the children of one parent. The tray and message-style
// buttons therefore each get a frame, while the two time buttons sit on the window itself; moving
// a button to another parent changes its group.
QWidget* Frame(QWidget* parent, double x, double y, double w, double h)
{
    auto* f = Place(new QWidget(parent), x, y, w, h);
    f->setAutoFillBackground(true);
    return f;
}

QLabel* Colored(QLabel* l, const QColor& c)
{
    QPalette pal = l->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::WindowText, c);
    l->setPalette(pal);
    l->setFont(LayoutFont(UiFont, 11.25, true));
    return l;
}

// The first of a design's controls lies on top, as in the original.
void StackFirstOnTop(const QList<QWidget*>& inDesignOrder)
{
    // raise() puts a widget above its siblings, so the list is walked backwards: for A, B, C the
    // calls go C, B, A and A ends on top. Siblings left out of the list end up below those in it.
    for (auto it = inDesignOrder.crbegin(); it != inDesignOrder.crend(); ++it)
        (*it)->raise();
}

qint16 Clamp16(double v)
{
    return qint16(std::clamp(v, -32768.0, 32767.0));
}

// The box's number as the commit takes it: an empty box is 0.
std::optional<double> BoxValue(const QLineEdit* box)
{
    const QString t = TrimBlanks(box->text());
    if (t.isEmpty())
        return 0.0;
    return OptionNumber(t);
}

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4. Text
// that was no number would give 0, but commit refuses it before it gets here.
qint16 Rounded(std::optional<double> number)
{
    return Clamp16(std::nearbyint(number.value_or(0.0)));
}

qint16 Checked(const QCheckBox* c)
{
    return c->isChecked() ? 1 : 0;
}

// Reads the controls only, never AppState, so the same function serves the snapshot, the
// comparison and the commit.
OptionsShown ShownOptions(const frmOption& d)
{
    OptionsShown o;
    o.timeMode = d.optTime[0]->isChecked() ? 0 : 1;
    o.iconMode = d.optTask[0]->isChecked() ? 0 : 1;
    o.changeTime1 = BoxValue(d.txtTime);
    for (int i = 0; i < 4; ++i)
        o.changeTime2[i] = Checked(d.chkTime[i]);
    o.startMode = Checked(d.chkStart);
    o.msgMode = Checked(d.chkMsgBox);
    o.ranMode = Checked(d.chkRanMode);
    o.refMode = Checked(d.chkRefMode);
    o.systemMode = Checked(d.chkSystemMode);
    o.nameMode = Checked(d.chkNameMode);
    o.tmpDir = d.txtTmpDir->text();
    // With no style button checked this gives 2, just as the two-button groups above give 1 when
    // their first button is off.
    o.msgString = d.optMsg[0]->isChecked() ? 0 : d.optMsg[1]->isChecked() ? 1 : 2;
    o.msgTime = BoxValue(d.txtMsgTime);
    o.msgString1 = d.txtMsg[0]->text();
    o.msgString2 = d.txtMsg[1]->text();
    o.tenmetuMode = Checked(d.chkTenmetu);
    o.placeMode = d.cmbPlace->currentIndex();
    o.lockMode = Checked(d.chkLockMode);
    return o;
}

// The volume holding a path that need not exist yet: the one holding its
// nearest existing ancestor. It must be there and list at least one entry.
bool VolumeListable(const QString& path)
{
    // Walks up until something exists: with only /home/u present, /home/u/new/tmp goes to
    // /home/u/new and then /home/u. The test for the root ends the walk at the top.
    QString p = QDir::cleanPath(path);
    while (!QFileInfo::exists(p) && p != QStringLiteral("/"))
        p = QFileInfo(p).path();
    const QStorageInfo volume(p);
    if (!volume.isValid() || !volume.isReady())
        return false;
    // Hidden and system entries count, so a volume whose root holds nothing else still passes. The
    // dot entries are left out because they would make an empty root look filled.
    QDirIterator it(volume.rootPath(),
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return it.hasNext();
}

// The style caption's blanks must lie under the two text boxes, so that it
// reads: box, HH:MM, box. The design's font had wider blanks than the one
// standing in for it, so the caption is spaced out a little to match (a run
// of blanks takes no word spacing, only letter spacing).
void FitStyleCaption(QRadioButton* option, const QLineEdit* first, const QLineEdit* second)
{
    QStyleOptionButton opt;
    opt.initFrom(option);
    opt.text = option->text();
    // The part of the button right of its indicator, in the button's own coordinates; adding
    // option->x() brings it into those of the frame, which the two boxes share.
    const QRect contents =
        option->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, option);
    QFont font = option->font();
    const QFontMetricsF fm(font);
    const double textLeft = option->x() + contents.x();
    // QRect::right() is the last pixel inside the box, so the gap starts one further on.
    const double gapLeft = first->geometry().right() + 1;
    const double gapRight = second->geometry().left();
    const double clock = fm.horizontalAdvance(QStringLiteral("HH:MM"));
    const double before = fm.horizontalAdvance(u'「') + 12 * fm.horizontalAdvance(u' ');
    // s after each of the 13 characters before HH:MM, and inside HH:MM's five,
    // centres HH:MM in the gap: textLeft + before + 13s = gap centre - (clock + 5s) / 2.
    const double spacing =
        ((gapLeft + gapRight) / 2 - clock / 2 - textLeft - before) / (13 + 2.5);
    if (spacing > 0) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
        option->setFont(font);
    }
}

void EnableMainWindow()
{
    if (frmMenu* m = MainWindow())
        m->setEnabled(true);
}

} // namespace

std::optional<double> OptionNumber(const QString& text)
{
    // Full-width digits, signs and points, as an input method types them.
    const QString t = text.normalized(QString::NormalizationForm_KC);
    // Normalizing has already turned full-width １５ into 15. What is still outside ASCII, such as
    // 一, is no number here and never reaches the parser.
    for (QChar c : t)
        if (c.unicode() > 0x7F)
            return std::nullopt;
    return ParseStoredNumber(t);
}

// The rounded value only serves the range test; a text within range comes back as typed, merely
// trimmed. With highest 60, 75 becomes 60, -3 becomes 1, and 12.4 stays 12.4 until the commit
// rounds it to 12.
NumberBoxCheck CheckNumberText(const QString& text, const QString& emptyText, int highest)
{
    const QString t = TrimBlanks(text);
    if (t.isEmpty())
        return {emptyText, true};
    const auto v = OptionNumber(t);
    if (!v)
        return {t, false};
    const double n = std::nearbyint(*v);
    if (n > highest)
        return {QString::number(highest), true};
    // Anything that rounds to 0 or less becomes 1, so a typed 0 is raised, whereas an empty box
    // has already returned with emptyText.
    if (n <= 0)
        return {QStringLiteral("1"), true};
    return {t, true};
}

void SetReferenceTimeReset(void (*reset)())
{
    g_resetReference = reset;
}

frmOption::frmOption(QWidget* parent)
    : PersistentForm(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    RegisterFontSubstitutions();
    setWindowTitle(txt::Caption);
    setWindowIcon(ProgramIcon());
    setPalette(FormPalette());
    setBackColor(Face);
    setFixedSize(PixelsFromTwips(6360), PixelsFromTwips(5160 + PlaceRow + LockRow));
    setWindowModality(Qt::ApplicationModal);

    // Positions are in twips within the parent: the box at 390 in Picture2, which itself lies at
    // 600, is at 990 in the window. Each new widget lies above its earlier siblings, the reverse
    // of the design's order, which is why the stacking is redone below.
    chkTenmetu = Control<QCheckBox>(this, QStringLiteral("点滅"), 4320, 2370, 855, 300);
    Picture2 = Frame(this, 600, 2370, 4215, 660);
    txtMsg[1] = TextBox(Picture2, 2040, 270, 855, 315, 20, false);
    txtMsg[0] = TextBox(Picture2, 390, 270, 855, 315, 20, false);
    optMsg[0] = Control<QRadioButton>(Picture2, QStringLiteral("「Now Loading」"), 0, 0, 1800, 300);
    optMsg[1] = Control<QRadioButton>(Picture2, QStringLiteral("「HH:MM:NN」"), 2040, 0, 1800, 300);
    optMsg[2] = Control<QRadioButton>(
        Picture2, QStringLiteral("「            HH:MM             」"), 0, 300, 3855, 300);
    txtMsgTime = TextBox(this, 4320, 2040, 240, 320, 1, true);
    chkNameMode = Control<QCheckBox>(this, QStringLiteral("アイコンに壁紙ファイル名を表示する"),
                                     320, 3570, 3600, 300);
    Picture1 = Frame(this, 1680, 4415, 3000, 300);
    optTask[1] = Control<QRadioButton>(Picture1, QStringLiteral("ﾀｽｸﾄﾚｲ"), 1500, 30, 1430, 300);
    optTask[0] = Control<QRadioButton>(Picture1, QStringLiteral("ﾀｽｸﾊﾞｰ"), 0, 30, 1430, 300);
    txtTmpDir = TextBox(this, 1680, 4760, 2910, 285, 0, false);
    txtTmpDir->setFont(ControlFont(false));
    chkSystemMode =
        Control<QCheckBox>(this, QStringLiteral("画面プロパティに保存する"), 320, 3270, 3600, 300);
    chkRefMode = Control<QCheckBox>(this, QStringLiteral("壁紙変更時に画面を再描画する"), 320,
                                    3870, 3600, 300);
    chkRanMode =
        Control<QCheckBox>(this, QStringLiteral("ランダムに変更する"), 320, 2970, 3600, 300);
    chkTime[3] = Control<QCheckBox>(this, QStringLiteral("45分"), 4380, 900, 810, 315);
    chkTime[2] = Control<QCheckBox>(this, QStringLiteral("30分"), 3570, 900, 810, 315);
    chkTime[1] = Control<QCheckBox>(this, QStringLiteral("15分"), 2760, 900, 810, 315);
    chkTime[0] = Control<QCheckBox>(this, QStringLiteral("0分"), 2040, 900, 720, 315);
    txtTime = TextBox(this, 2040, 585, 375, 320, 2, true);
    optTime[1] = Control<QRadioButton>(this, QStringLiteral("変更時間"), 320, 900, 1680, 300);
    optTime[0] = Control<QRadioButton>(this, QStringLiteral("変更時間間隔"), 320, 600, 1680, 300);
    chkMsgBox = Control<QCheckBox>(this, QStringLiteral("壁紙変更中にメッセージを出力する"), 320,
                                   2070, 3600, 300);
    cmdCansel = Control<QPushButton>(this, QStringLiteral("ｷｬﾝｾﾙ"), 5280, 465, 975, 345);
    cmdOK = Control<QPushButton>(this, QStringLiteral("登録"), 5280, 120, 975, 345);
    chkStart =
        Control<QCheckBox>(this, QStringLiteral("起動時に壁紙を変更する"), 320, 1770, 3600, 300);
    Label5 = Label(this, QStringLiteral("秒前"), 4620, 2160, 435, 195, false);
    Label5->adjustSize(); // sized to its text
    Label4 = Label(this, QStringLiteral("ｱｲｺﾝ表示位置"), 324, 4470, 1320, 192, true);
    Label3 = Label(this, QStringLiteral("作業ﾃﾞｨﾚｸﾄﾘ"), 320, 4780, 1185, 195, true);
    Label2 = Label(this, QStringLiteral("(画面が乱れる場合にセット)"), 720, 4170, 2505, 195, true);
    lblSetting[1] = Colored(Label(this, QStringLiteral("各種設定"), 120, 1380, 975, 225, true), Blue);
    lblSetting[0] =
        Colored(Label(this, QStringLiteral("各種設定"), 120, 1380, 975, 225, false), Qt::white);
    lblChengeTime[1] =
        Colored(Label(this, QStringLiteral("壁紙変更時間"), 120, 210, 1455, 225, true), Blue);
    lblChengeTime[0] =
        Colored(Label(this, QStringLiteral("壁紙変更時間"), 120, 210, 1455, 225, false), Qt::white);
    Label1 = Label(this, QStringLiteral("分"), 2445, 675, 225, 195, false);
    Label6 = Label(this, txt::Placement, 320, 5170, 1185, 195, true);
    cmbPlace = Place(new QComboBox(this), 1680, 5100, 2910, 330);
    cmbPlace->setFont(ControlFont());
    cmbPlace->addItems(txt::Placements);
    cmbPlace->setAccessibleName(txt::Placement);
    Label6->setBuddy(cmbPlace);
    chkLockMode = Control<QCheckBox>(this, txt::LockScreen, 320, 5480, 4700, 300);

    StackFirstOnTop({chkTenmetu, Picture2, txtMsgTime, chkNameMode, Picture1, txtTmpDir,
                     chkSystemMode, chkRefMode, chkRanMode, chkTime[3], chkTime[2], chkTime[1],
                     chkTime[0], txtTime, optTime[1], optTime[0], chkMsgBox, cmdCansel, cmdOK,
                     chkStart, Label5, Label4, Label3, Label2, lblSetting[1], lblSetting[0],
                     lblChengeTime[1], lblChengeTime[0], Label1});
    // The third style button is opaque and spans 0 to 3855 in the frame, so it would cover both
    // boxes if they did not lie above it.
    StackFirstOnTop({txtMsg[1], txtMsg[0], optMsg[0], optMsg[1], optMsg[2]});
    // Measures the finished geometry and font, so it has to come after the controls are placed.
    FitStyleCaption(optMsg[2], txtMsg[0], txtMsg[1]);
    StackFirstOnTop({optTask[1], optTask[0]});

    // Replaced at every opening.
    txtTime->setText(QStringLiteral("88"));
    txtMsgTime->setText(QStringLiteral("8"));

    cmdOK->setDefault(true);
    cmdOK->setAutoDefault(true);
    cmdCansel->setAutoDefault(true);

    // Top to bottom, left to right.
    const QList<QWidget*> tabOrder = {
        optTime[0], optTime[1], txtTime, chkTime[0], chkTime[1], chkTime[2], chkTime[3],
        chkStart, chkMsgBox, optMsg[0], optMsg[1], optMsg[2], txtMsg[0], txtMsg[1],
        txtMsgTime, chkTenmetu, chkRanMode, chkSystemMode, chkNameMode, chkRefMode,
        optTask[0], optTask[1], txtTmpDir, cmbPlace, chkLockMode, cmdOK, cmdCansel};
    for (int i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    txtTime->setAccessibleName(txt::TimeBoxName);
    txtMsgTime->setAccessibleName(txt::LeadBoxName);
    txtMsg[0]->setAccessibleName(txt::BeforeClockName);
    txtMsg[1]->setAccessibleName(txt::AfterClockName);
    txtTmpDir->setAccessibleName(txt::TmpDirBoxName);
    // The style's caption is blanks around HH:MM with the boxes over them:
    // read it as the announcement it makes.
    const auto nameStyleOption = [this] {
        // With AM in the first box and now in the second, the name becomes 「AM HH:MM now」.
        optMsg[2]->setAccessibleName(u'「' + txtMsg[0]->text() + QStringLiteral(" HH:MM ") +
                                     txtMsg[1]->text() + u'」');
    };
    for (QLineEdit* box : txtMsg)
        connect(box, &QLineEdit::textChanged, this, nameStyleOption);
    // textChanged fires on a change only, so the first name is set by hand.
    nameStyleOption();

    for (int i = 0; i < 2; ++i)
        connect(optTime[i], &QRadioButton::toggled, this,
                [this, i](bool on) { onTimeOption(i, on); });
    // Switching styles toggles two buttons, one off and one on; acting on the second alone updates
    // the enabling once.
    for (QRadioButton* o : optMsg)
        connect(o, &QRadioButton::toggled, this, [](bool on) {
            if (on)
                UpdateOptionEnabling();
        });
    connect(chkMsgBox, &QCheckBox::toggled, this, [] { UpdateOptionEnabling(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { commit(); });
    connect(cmdCansel, &QPushButton::clicked, this, [this] { cancel(); });

    for (QLineEdit* box : {txtTime, txtMsgTime, txtTmpDir, txtMsg[0], txtMsg[1]})
        box->installEventFilter(this);
}

void frmOption::onTimeOption(int index, bool checked)
{
    if (!checked)
        return;
    const bool interval = index == 0;
    txtTime->setEnabled(interval);
    for (QCheckBox* c : chkTime)
        c->setEnabled(!interval);
}

// Only watches: it returns false throughout, so the boxes still handle their own events.
bool frmOption::eventFilter(QObject* watched, QEvent* event)
{
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (!box)
        return false;
    if (event->type() == QEvent::FocusIn) {
        SelectAllText(box);
        // A click places the caret after the focus arrives; select once it has.
        if (static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason)
            QTimer::singleShot(0, box, [box] { SelectAllText(box); });
    } else if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Another window taking the focus (a message box, a menu) is no leaving.
        const bool checked = box == txtTime || box == txtMsgTime || box == txtTmpDir;
        // Hiding the dialog takes the focus away too, and by then there is nothing left to check.
        if (checked && isVisible() && reason != Qt::ActiveWindowFocusReason &&
            reason != Qt::PopupFocusReason) {
            // Run after the focus has settled, so the check may move it back.
            if (!pendingChecks_.contains(box))
                pendingChecks_ << box;
            // Each lost focus starts a timer, but the first to fire empties the whole queue and
            // later ones find nothing to do.
            QTimer::singleShot(0, this, [this] { runPendingCheck(); });
        }
    }
    return false;
}

// Each box leaves the queue before its check runs, so a message shown by the check cannot have the
// same box checked again from the queue. After a refusal the rest is dropped: the focus goes back
// to the refused box, and the user sees one message rather than several.
bool frmOption::runPendingCheck()
{
    while (!pendingChecks_.isEmpty() && isVisible())
        if (checkBox(pendingChecks_.takeFirst())) {
            pendingChecks_.clear();
            return true;
        }
    return false;
}

bool frmOption::checkBox(QLineEdit* box)
{
    // The directory is only trimmed here and never refused; whether it can be used is tested at
    // OK.
    if (box == txtTmpDir) {
        txtTmpDir->setText(TrimBlanks(txtTmpDir->text()));
        SelectAllText(txtTmpDir);
        return false;
    }
    // Minutes run from 1 to 60, and an emptied box becomes 1. The lead time goes up to 5 seconds,
    // and an emptied box becomes 0.
    const bool minutes = box == txtTime;
    const NumberBoxCheck r = CheckNumberText(box->text(), minutes ? QStringLiteral("1")
                                                                  : QStringLiteral("0"),
                                             minutes ? 60 : 5);
    if (box->text() != r.text)
        box->setText(r.text);
    if (r.isNumber)
        return false;
    refuseNumber(box);
    return true;
}

void frmOption::refuseNumber(QLineEdit* box)
{
    ShowOk(txt::EnterNumber, MsgIcon::Exclamation);
    // Choosing the fixed times may be what took the focus, and that has disabled the box. Checking
    // the interval button enables it again through onTimeOption; a disabled box could not take the
    // focus below.
    if (box == txtTime)
        optTime[0]->setChecked(true);
    // The click that took the focus away went to the message box.
    for (QPushButton* b : {cmdOK, cmdCansel})
        b->setDown(false);
    // The returning focus passes through eventFilter, which selects the refused text ready for
    // overtyping.
    box->setFocus(Qt::OtherFocusReason);
}

void frmOption::keyPressEvent(QKeyEvent* event)
{
    // Buttons take their own Enter; everywhere else Enter is the default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Goes through the button, so Enter takes the same path as a click and ends in commit.
        cmdOK->click();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        cmdCansel->click();
        return;
    }
    PersistentForm::keyPressEvent(event);
}

// The first failing test picks the message: an empty box, then a path such as tmp that does not
// start at the root, then a volume that is missing or lists nothing.
bool frmOption::checkTmpDir()
{
    const QString dir = txtTmpDir->text();
    QString refusal;
    if (dir.isEmpty())
        refusal = txt::NoTmpDir;
    else if (!dir.startsWith(u'/'))
        refusal = txt::TmpDirNotFull;
    else if (!VolumeListable(dir))
        refusal = txt::NoVolume;
    if (refusal.isEmpty())
        return true;
    ShowOk(refusal, MsgIcon::Exclamation);
    txtTmpDir->setFocus(Qt::OtherFocusReason);
    return false;
}

// Enter in a number box skips its check; what cannot be read as a number
// is refused here rather than stored as something the user never typed.
bool frmOption::numbersReadable()
{
    // Tests only whether the text can be read, not its range. An empty box passes as 0, and if
    // both boxes are unreadable only the first is reported.
    for (QLineEdit* box : {txtTime, txtMsgTime})
        if (!BoxValue(box)) {
            refuseNumber(box);
            return false;
        }
    return true;
}

void frmOption::commit()
{
    // A check may still be waiting for its timer. Running it now means the corrected text is what
    // gets stored, and a refusal keeps the dialog open.
    if (runPendingCheck())
        return;
    if (!checkTmpDir() || !numbersReadable())
        return;
    // Only the last level; a missing parent leaves it uncreated.
    QDir().mkdir(txtTmpDir->text());
    // With nothing changed, neither the save nor its message happens; creating the directory and
    // resetting the reference time happen at every accepted OK.
    if (!OptionsUnchanged())
        copyAndStore();
    if (g_resetReference)
        g_resetReference();
    leave();
}

void frmOption::copyAndStore()
{
    // Every field is written, not just the changed ones. A stored value that no control could
    // show, such as a placement outside the list, is thus replaced by what its control shows once
    // anything else has changed.
    const OptionsShown o = ShownOptions(*this);
    AppState& a = App();
    a.TimeMode = o.timeMode;
    a.IconMode = o.iconMode;
    UpdateTrayIcon(a.IconMode == 0 ? TrayDelete : TrayAdd);
    a.ChangeTime1 = Rounded(o.changeTime1);
    for (int i = 0; i < 4; ++i)
        a.ChangeTime2[i] = o.changeTime2[i];
    a.SystemMode = o.systemMode;
    a.StartMode = o.startMode;
    a.MsgMode = o.msgMode;
    a.RanMode = o.ranMode;
    a.RefMode = o.refMode;
    a.NameMode = o.nameMode;
    a.TmpDir = o.tmpDir;
    a.MsgString = o.msgString;
    a.MsgTime = Rounded(o.msgTime);
    a.MsgString1 = o.msgString1;
    a.MsgString2 = o.msgString2;
    // The lead applies only while messages are on and the style contains a clock: MsgMode 1,
    // MsgString 1 and MsgTime 3 give 3, while MsgString 0 gives 0. MsgTime itself keeps the 3
    // either way.
    a.LeadSeconds = a.MsgMode == 1 && a.MsgString != 0 ? a.MsgTime : 0;
    a.TenmetuMode = o.tenmetuMode;
    a.PlaceMode = qint16(o.placeMode);
    a.LockMode = o.lockMode;
    // AppState already holds the new values here, so after a failed save they still apply to the
    // running program, and the dialog closes all the same.
    if (SaveEnvSettings())
        ShowOk(txt::Stored, MsgIcon::Information);
    else
        ShowOk(txt::StoreFailed, MsgIcon::Exclamation);
}

void frmOption::cancel()
{
    // Cancelling also waits for a refused number to be put right, as the pending check runs before
    // the question.
    if (runPendingCheck())
        return;
    if (!OptionsUnchanged() && !AskYesNo(txt::DiscardChanges))
        return;
    leave();
}

void frmOption::leave()
{
    // Comes before hide(), so the place is read from a window still on screen and the main window
    // is already enabled when the dialog gives up the activation.
    goingAway();
    hide();
}

void frmOption::goingAway()
{
    EnableMainWindow();
    AppState& a = App();
    a.OptionLeft = Clamp16(TwipsLeft(*this));
    a.OptionTop = Clamp16(TwipsTop(*this));
    pendingChecks_.clear();
}

// Serves the title bar's close button. Unlike cancel it runs no pending check; goingAway drops
// those. Accepting the event hides the window, which ends the loop through hideEvent.
void frmOption::closeEvent(QCloseEvent* event)
{
    if (!OptionsUnchanged() && !AskYesNo(txt::DiscardChanges)) {
        event->ignore();
        return;
    }
    goingAway();
    event->accept();
}

void frmOption::placeOnScreen()
{
    const AppState& a = App();
    // Both values at -999 mean that no place is remembered; either one alone is used as a
    // position.
    if (a.OptionLeft == -999 && a.OptionTop == -999) {
        CenterForm(*this, 0);
        return;
    }
    SetTwipsLeft(*this, a.OptionLeft);
    SetTwipsTop(*this, a.OptionTop);
    KeepOnScreen(*this);
}

// The window manager's frame is known only once the window is mapped; the
// first opening is placed again then.
void frmOption::placeAgainOnceFramed(int triesLeft)
{
    if (!isVisible())
        return;
    // Until the frame is known, the outer size equals the inner one. A difference shows that the
    // frame has arrived, and the place can be worked out with it.
    if (frameGeometry().size() != size()) {
        placeOnScreen();
        return;
    }
    // 50 tries 10 ms apart make about half a second, after which a window that never gets a frame
    // stays where it is.
    if (triesLeft > 0)
        QTimer::singleShot(10, this, [this, triesLeft] { placeAgainOnceFramed(triesLeft - 1); });
}

void frmOption::showEvent(QShowEvent* event)
{
    PersistentForm::showEvent(event);
    if (!framed_) {
        framed_ = true;
        placeAgainOnceFramed(50);
    }
}

void frmOption::hideEvent(QHideEvent* event)
{
    PersistentForm::hideEvent(event);
    // Every way out ends here, whether OK, cancel or close; loop_ is null when the window hides
    // outside runModal.
    if (loop_)
        loop_->quit();
}

void frmOption::decorate()
{
    EtchedTopEdge(*this, 2);
    SunkenFrame(*this, 60, 120, 5150, 1110, 1);
    SunkenFrame(*this, 60, 1280, 5150, 3810 + PlaceRow + LockRow, 1); // round the added rows too
    EtchedLine(*this, 120, 5120, 480, 480, 1);
    EtchedLine(*this, 120, 5120, 1650, 1650, 1);
    ShadowLabel(*lblChengeTime[0], *lblChengeTime[1], 1);
    ShadowLabel(*lblSetting[0], *lblSetting[1], 1);
}

void frmOption::fill()
{
    const AppState& a = App();
    // An index outside the group leaves its buttons as they are, so at the first opening a stored
    // style 5 checks none.
    auto select = [](QRadioButton* const* group, int n, int index) {
        if (index >= 0 && index < n)
            group[index]->setChecked(true);
    };
    select(optTime, 2, a.TimeMode);
    select(optTask, 2, a.IconMode);
    SetBoxText(txtTime, QString::number(a.ChangeTime1));
    for (int i = 0; i < 4; ++i)
        chkTime[i]->setChecked(a.ChangeTime2[i] == 1);
    chkStart->setChecked(a.StartMode == 1);
    chkMsgBox->setChecked(a.MsgMode == 1);
    chkRanMode->setChecked(a.RanMode == 1);
    chkRefMode->setChecked(a.RefMode == 1);
    chkSystemMode->setChecked(a.SystemMode == 1);
    chkNameMode->setChecked(a.NameMode == 1);
    SetBoxText(txtTmpDir, a.TmpDir);
    select(optMsg, 3, a.MsgString);
    SetBoxText(txtMsgTime, QString::number(a.MsgTime));
    SetBoxText(txtMsg[0], a.MsgString1);
    SetBoxText(txtMsg[1], a.MsgString2);
    chkTenmetu->setChecked(a.TenmetuMode == 1);
    cmbPlace->setCurrentIndex(a.PlaceMode >= 0 && a.PlaceMode < cmbPlace->count() ? a.PlaceMode : 0);
    chkLockMode->setChecked(a.LockMode == 1);
    // Has to stay last: a control filled after the snapshot would look like a change made by the
    // user.
    g_filled = ShownOptions(*this);
}

void frmOption::runModal()
{
    show();
    raise();
    activateWindow();
    KeepOutOfTaskbar(this);
    // The loop lives on the stack and loop_ lends it to hideEvent, so the pointer is cleared
    // before the loop goes out of scope. The call returns only once the dialog has been left.
    QEventLoop loop;
    loop_ = &loop;
    loop.exec(QEventLoop::DialogExec);
    loop_ = nullptr;
}

frmOption* OptionsDialog()
{
    return g_dialog;
}

void ShowOptionsDialog()
{
    // A second call while the dialog is open only brings it forward; running it again would nest a
    // second loop and overwrite loop_.
    if (g_dialog && g_dialog->isVisible()) {
        g_dialog->activateWindow();
        return;
    }
    // Undone by goingAway, which both leave and closeEvent call.
    if (frmMenu* m = MainWindow())
        m->setEnabled(false);
    SetBusyPointer(true);
    if (!g_dialog)
        g_dialog = new frmOption;
    frmOption& d = *g_dialog;
    d.placeOnScreen();
    d.decorate();
    d.fill();
    // Needed besides the signals, which fire only when a button really changes state; it reads the
    // controls and so follows fill.
    UpdateOptionEnabling();
    SetBusyPointer(false);
    d.runModal();
}

void UpdateOptionEnabling()
{
    // Works on the shared dialog, which is not yet set while its constructor runs.
    frmOption* d = g_dialog;
    if (!d)
        return;
    const bool on = d->chkMsgBox->isChecked();
    for (QRadioButton* o : d->optMsg)
        o->setEnabled(on);
    // With messages on, style 0 leaves just the style buttons usable, style 1 adds the lead time
    // and the blinking, and style 2 adds the two text boxes as well. With messages off, all of
    // these are disabled.
    const bool clock = on && !d->optMsg[0]->isChecked();
    const bool texts = on && d->optMsg[2]->isChecked();
    d->txtMsgTime->setEnabled(clock);
    d->chkTenmetu->setEnabled(clock);
    d->txtMsg[0]->setEnabled(texts);
    d->txtMsg[1]->setEnabled(texts);
}

void SelectAllText(QLineEdit* box)
{
    box->setSelection(0, int(box->text().size()));
}

// Compares with the snapshot of the last fill, not with AppState, and storing does not renew that
// snapshot. Without a dialog nothing can have changed, so the answer is true.
bool OptionsUnchanged()
{
    const frmOption* d = g_dialog;
    return !d || ShownOptions(*d) == g_filled;
}
