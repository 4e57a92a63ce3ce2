#pragma once
// The options dialog: the environment settings of AppState, shown, checked
// and committed. It is made on first use and hidden between uses.

#include "persistentform.h"

#include <QList>
#include <QString>
#include <optional>

class QCheckBox;
class QComboBox;
class QEventLoop;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class frmOption : public PersistentForm {
    Q_OBJECT
public:
    explicit frmOption(QWidget* parent = nullptr);

    // In the order of the window's design; the first lies on top.
    QCheckBox* chkTenmetu;
    QWidget* Picture2;
    QLineEdit* txtMsg[2];
    QRadioButton* optMsg[3];
    QLineEdit* txtMsgTime;
    QCheckBox* chkNameMode;
    QWidget* Picture1;
    QRadioButton* optTask[2];
    QLineEdit* txtTmpDir;
    QCheckBox* chkSystemMode;
    QCheckBox* chkRefMode;
    QCheckBox* chkRanMode;
    QCheckBox* chkTime[4];
    QLineEdit* txtTime;
    QRadioButton* optTime[2];
    QCheckBox* chkMsgBox;
    QPushButton* cmdCansel;
    QPushButton* cmdOK;
    QCheckBox* chkStart;
    QLabel* Label5;
    QLabel* Label4;
    QLabel* Label3;
    QLabel* Label2;
    QLabel* lblSetting[2];
    QLabel* lblChengeTime[2];
    QLabel* Label1;
    // A row of its own below the working directory: how the picture fills the screen.
    QLabel* Label6;
    QComboBox* cmbPlace;
    QCheckBox* chkLockMode;

    // The steps of an opening, in the order they run.
    void placeOnScreen();
    void decorate();
    void fill();
    void runModal();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void onTimeOption(int index, bool checked);
    void commit();
    void cancel();
    bool checkTmpDir();
    bool numbersReadable();
    void copyAndStore();
    void leave();
    // Enables the main window and remembers the place.
    void goingAway();
    // The focus-lost checks waiting to run; true when one refused its text.
    bool runPendingCheck();
    bool checkBox(QLineEdit* box);
    void refuseNumber(QLineEdit* box);
    void placeAgainOnceFramed(int triesLeft);

    QList<QLineEdit*> pendingChecks_;
    QEventLoop* loop_ = nullptr;
    bool framed_ = false;
};

// The dialog once it has been made; null before the first opening.
frmOption* OptionsDialog();

void ShowOptionsDialog();
void UpdateOptionEnabling();
void SelectAllText(QLineEdit* box);
// True when every control shows the value of its field in AppState.
bool OptionsUnchanged();

// A number as the two number boxes take it: digits with an optional sign,
// decimal point and exponent; full-width digits count. Nothing otherwise.
std::optional<double> OptionNumber(const QString& text);

// What a number box's focus-lost check leaves in it. isNumber is false when
// the text is no number (the text is then only trimmed).
struct NumberBoxCheck {
    QString text;
    bool isNumber = true;
};
// emptyText: what an empty box becomes; highest: the largest value kept.
NumberBoxCheck CheckNumberText(const QString& text, const QString& emptyText, int highest);

// The scheduler's reference time goes back to now on every OK; the
// application gives the operation that does it.
void SetReferenceTimeReset(void (*reset)());
