/*
 * Turns sizes given in twips into a fixed-size window whose child surface fills the client area,
 * hands out buttons parented to that surface, and filters the surface's events so that the taskbar
 * hint is set once, at the first paint.
 */
#include "facedialog.h"

#include "fonts.h"
#include "persistentform.h"
#include "twips.h"
#include "windowhints.h"

#include <QEvent>
#include <QPushButton>

FaceDialog::FaceDialog(int widthTwips, int heightTwips)
    : QDialog(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint)
{
    face = new PersistentForm(this);
    face->setBackColor(FaceGrey);
    face->installEventFilter(this);
    // The surface must exist by now, because setClientSize also sets its geometry.
    setClientSize(widthTwips, heightTwips);
}

void FaceDialog::setClientSize(int widthTwips, int heightTwips)
{
    setFixedSize(PixelsFromTwips(widthTwips), PixelsFromTwips(heightTwips));
    // No layout manages the surface, so it has to follow each change of the window's size here.
    face->setGeometry(rect());
}

QPushButton* FaceDialog::addButton(const QString& caption, int left, int top, int width,
                                   int height)
{
    auto* b = new QPushButton(caption, face);
    b->setFont(LayoutFont(QStringLiteral("ＭＳ Ｐゴシック"), 9.75, true));
    QPalette pal = b->palette();
    pal.setColor(QPalette::Button, FaceGrey);
    b->setPalette(pal);
    SetTwipsGeometry(*b, left, top, width, height);
    return b;
}

bool FaceDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The window manager takes the taskbar hint only for a mapped window;
    // the first paint comes after the window is mapped.
    if (watched == face && event->type() == QEvent::Paint && !skipped_) {
        skipped_ = true;
        KeepOutOfTaskbar(this);
    }
    return QDialog::eventFilter(watched, event);
}
