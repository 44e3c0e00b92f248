#pragma once
// The flash dump dialog: the chosen sectors of the controller's program
// memory into "sector1.bin" .. "sector14.bin" and their manifest "dump.txt"
// in the folder of "Папка:"; "Продолжить" resumes a dump that stopped or
// failed. The dump itself, the manifest and the folder's proposal are
// link/flashdump and link/dumpmanifest.

#include "link/flashdump.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace vkm {

struct AppContext;
class IniFile;

class TFormReadControllerXMemory : public QDialog {
    Q_OBJECT
public:
    // `ini` (may be null) keeps the folder of the last dump, section
    // "FlashDump", key "Folder".
    explicit TFormReadControllerXMemory(AppContext& ctx, QWidget* parent = nullptr, IniFile* ini = nullptr);

    void btReadClick();   // "Прочитать": a new dump
    void btResumeClick(); // "Продолжить"
    void btStopClick();   // "Стоп"
    void btBrowseClick(); // "Обзор..."

    bool running() const { return running_; }
    // The folder of "Папка:" (showing the dialog proposes one).
    void setDirectory(const QString& dir);
    QString directory() const;

    // "Осталось: 3 мин 12 с"; empty while unknown.
    static QString timeLeftText(qint64 ms);

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    void run(bool resume);
    void rememberFolder(const QString& dir);
    void updateButtons();

    AppContext& ctx_;
    IniFile* ini_;
    bool stop_ = true;
    bool running_ = false;
    int pendingClose_ = -1; // a close asked for during a dump, done once it ends

    QLineEdit* Edit1;
    std::array<QCheckBox*, kFlashSectors> Sector{};
    QLineEdit* EditFolder;
    QPushButton* btBrowse;
    QProgressBar* pbar;
    QLabel* LabelLeft;
    QLabel* Label1;
    QPushButton* btStop;
    QPushButton* btRead;
    QPushButton* btResume;
    QPushButton* btClose;
};

} // namespace vkm
