#include "frmabout.h"

#include "draw.h"
#include "fonts.h"
#include "frmmenu.h"
#include "persistentform.h"
#include "programicon.h"
#include "toolkit.h"
#include "twips.h"

#include <QFontDatabase>
#include <algorithm>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace {

const QString Caption = QStringLiteral("バージョン情報");
const QString Title = QStringLiteral("Lumavex!");
const QString Platform = QStringLiteral("for Win32");
const QString Version = QStringLiteral("Ver1.22");
const QString Credit = QStringLiteral("Linux 版 ・ Qt 6");

// Entries of the 16-colour palette.
const QColor Black(0, 0, 0);
const QColor LightYellow(255, 255, 0);
const QColor LightBlue(0, 0, 255);

const QString DefaultFamily = QStringLiteral("ＭＳ ゴシック");

QPointer<AboutForm>& Instance()
{
    static QPointer<AboutForm> form;
    return form;
}

// A family can be selected when it, or a font it is mapped onto, is installed.
bool CanSelect(const QString& family)
{
    if (QFontDatabase::hasFamily(family))
        return true;
    const QStringList subs = QFont::substitutes(family);
    return std::any_of(subs.begin(), subs.end(),
                       [](const QString& f) { return QFontDatabase::hasFamily(f); });
}

// The font as the printing steps leave it: a family, a size and a style.
struct Pen {
    QString family = DefaultFamily;
    double points = 12;
    bool bold = false;
    bool italic = false;

    QFont font() const
    {
        QFont f = LayoutFont(family, points, bold);
        f.setItalic(italic);
        return f;
    }
    // A family that cannot be selected leaves the one in use.
    void select(const QString& name, bool byName)
    {
        if (byName && CanSelect(name))
            family = name;
    }
};

void Print(PersistentForm& face, const Pen& pen, const QColor& colour, double x, double y,
           const QString& text)
{
    face.setForeColor(colour);
    face.print(x, y, text, pen.font());
}

// The four texts. With byName false no family is selected by name and every
// text comes out in the window's default font.
void PrintTexts(PersistentForm& face, bool byName)
{
    Pen pen;
    pen.select(QStringLiteral("MS Sans Serif"), byName);
    pen.points = 18;
    pen.bold = true;
    Print(face, pen, Black, 1200, 300, Title);
    Print(face, pen, LightYellow, 1155, 255, Title);
    pen.italic = true;
    pen.select(QStringLiteral("ＭＳ Ｐゴシック"), byName);
    pen.points = 11;
    Print(face, pen, LightBlue, 2130, 660, Platform);
    pen.select(QStringLiteral("Courier"), byName);
    pen.points = 11;
    pen.italic = false;
    Print(face, pen, Black, 2220, 940, Version);
}

} // namespace

AboutForm::AboutForm() : FaceDialog(3540, 2385)
{
    setWindowTitle(Caption);
    setAccessibleDescription(Title + u' ' + Platform + u' ' + Version);
    setFont(LayoutFont(DefaultFamily, 12));
    face->setAccessibleName(Title + u' ' + Platform + u' ' + Version);

    imgIcon = new QLabel(face);
    imgIcon->setAccessibleName(QStringLiteral("Lumavex"));
    SetTwipsGeometry(*imgIcon, 300, 240, 480, 480);
    imgIcon->setPixmap(ProgramIcon().pixmap(imgIcon->size()));

    cmdOK = addButton(QStringLiteral("OK"), 1380, 1950, 855, 345);
    connect(cmdOK, &QPushButton::clicked, this, [] { CloseAboutBox(); });

    Label2 = new QLabel(Credit, face);
    Label2->setTextFormat(Qt::PlainText);
    Label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The face of "for Win32" and the OK button: a serif face has no kanji,
    // so its "版" would come from another font.
    Label2->setFont(LayoutFont(QStringLiteral("ＭＳ Ｐゴシック"), 12, true));
    SetTwipsGeometry(*Label2, 0, 1590, 3555, 285);
}

void AboutForm::keyPressEvent(QKeyEvent* event)
{
    // Enter closes the window; no other key does anything (there is no cancel button).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        CloseAboutBox();
    event->accept();
}

AboutForm* frmAbout()
{
    return Instance().data();
}

void ShowAboutBox()
{
    EnsureGui();
    RegisterFontSubstitutions();
    AboutForm form;
    Instance() = &form;
    // The same picture as the main window's title icon.
    if (const frmMenu* w = MainWindow(); w && !w->imgTitleIcon->pixmap().isNull())
        form.imgIcon->setPixmap(w->imgTitleIcon->pixmap());
    // A family that cannot be selected for the title sends all four texts
    // to the default font.
    PrintTexts(*form.face, CanSelect(QStringLiteral("MS Sans Serif")));
    EtchedTopEdge(*form.face, 2);
    EtchedLine(*form.face, 120, 3420, 1530, 1530, 1);
    EtchedLine(*form.face, 2100, 3200, 880, 880, 1);
    CenterForm(form, 0);
    form.cmdOK->setFocus();
    form.repaint();
    form.exec();
}

void CloseAboutBox()
{
    AboutForm* form = frmAbout();
    if (!form)
        return;
    form->hide();
    form->repaint();
    form->accept();
    Instance().clear();
}
