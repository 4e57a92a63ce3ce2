#pragma once
// A dialog window of fixed size with a persistent light-grey surface: a
// fixed single border with only the close button, kept out of the taskbar.

#include <QColor>
#include <QDialog>

class PersistentForm;
class QPushButton;

inline const QColor FaceGrey(192, 192, 192);

class FaceDialog : public QDialog {
    Q_OBJECT
public:
    // The client area's size in twips.
    FaceDialog(int widthTwips, int heightTwips);

    // The client area, where lines and texts are drawn.
    PersistentForm* face;

    // A new fixed client size, in twips.
    void setClientSize(int widthTwips, int heightTwips);
    // A push button on the surface as the designs have them: light grey,
    // bold "ＭＳ Ｐゴシック" 9.75; place and size in twips.
    QPushButton* addButton(const QString& caption, int left, int top, int width, int height);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool skipped_ = false;
};
