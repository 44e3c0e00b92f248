#pragma once
// "Настройки программы": the port number and speed (each click reopens the
// port at once and rewrites section "Dtrans"), the serial devices present
// (choosing one maps the port number to it in section "Ports"), the
// OnLine/OffLine button and the switch of the link log (section "LinkLog")
// and of the read before a write (section "History").

#include "ui/context.h"

#include "ui/scopedflag.h"

#include <QDialog>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace vkm {

class HistoryKeeper;
class LinkSession;
class PortDeviceList;
class WriteOptionsBox;

class TFormSetup : public QDialog {
    Q_OBJECT
public:
    static constexpr int kBauds[7] = {4800, 9600, 14400, 19200, 38400, 57600, 115200};

    TFormSetup(AppContext& ctx, LinkSession& link, QWidget* parent = nullptr);

    // Status panel 1 of the main window ("Состояние : On Line" / "Off Line").
    std::function<void(const QString&)> onStateText;

    // Handlers
    void FormShow();
    void FormClose();
    void selectComPortClick(int index);
    void BaudClick(int index);
    // A device chosen in the list or typed: the chosen port number maps to
    // it (section "Ports") and the port opens on it.
    void deviceChosen(const QString& name);
    void BitBtn1Click();
    // "Найти контроллер": the port speeds tried in turn; the speed found
    // becomes the port's.
    void FindBtnClick();
    // The on-line button and the main window's state after the port failed
    // while on-line (on-line mode already ended).
    void showOnlineState();

    int selectComPortIndex() const;
    int baudIndex() const;
    // Sets a group's choice without acting as a click (-1: none).
    void setSelectComPortIndex(int index);
    void setBaudIndex(int index);
    // The device a port number maps to, shown beside its item.
    void refreshDevices();

    QGroupBox* selectComPort;
    QButtonGroup* comGroup;
    QRadioButton* comItems[9];
    QGroupBox* Baud;
    QButtonGroup* baudGroup;
    QRadioButton* baudItems[7];
    PortDeviceList* Devices; // the serial devices present
    QPushButton* BitBtn1;
    QPushButton* FindBtn; // "Найти контроллер"
    // "Отмена": shown while the on-line probes or the speed search run.
    QPushButton* StopBtn;
    QCheckBox* LinkLogBox; // the link log on disk, on or off
    QCheckBox* BackupBox;  // read and keep the controller's settings before a write
    // The history the on-line read keeps its image in, and the option above
    // (none: the box is hidden).
    HistoryKeeper* history = nullptr;
    WriteOptionsBox* writeOptions; // "Записывать все блоки"
    // After an on-line read that went on-line (ReceivedImage holds the image).
    std::function<void()> onlineRead;
    QLabel* LabelEdit1;
    QProgressBar* pbar;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    // The port and speed choices off (during the on-line read) or on.
    void lockPort(bool locked);
    void reopen(const std::function<void()>& choose);
    // The dialog while an operation owns the line: choices and buttons off,
    // "Отмена" shown when `cancellable`; undone by the object's end.
    struct Busy {
        Busy(TFormSetup* dialog, bool cancellable);
        ScopedFlag flag; // busy_
    };
    AppContext& ctx_;
    LinkSession& link_;
    bool busy_ = false;
    bool stopRequested_ = false; // "Отмена": the probes, the search or the read
};

} // namespace vkm
