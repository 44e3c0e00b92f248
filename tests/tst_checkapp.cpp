// The settings check in the configurator, against vkm-sim: the status bar's
// counts after an open and a read, the check dialog and its double-click,
// and the question before "Загрузка настроек" writes settings with errors.

#include "app/checkdialog.h"
#include "app/readcontroller.h"
#include "app/sdimain.h"
#include "app/writecontroller.h"
#include "core/check.h"
#include "core/defaults.h"
#include "core/image.h"
#include "core/state.h"
#include "editors/switchpoint.h"
#include "link/infolog.h"
#include "link/online.h"
#include "link/protocol.h"
#include "link/session.h"
#include "apprig.h"
#include "settingsbytes.h"
#include "suite.h"
#include "ui/qtprompter.h"

#include <QAction>
#include <QAbstractButton>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

using namespace vkm;

namespace {

// Factory settings with one error (a negative hysteresis) and one warning
// (a point without a relay) on point 2.
SettingsRecord withErrors()
{
    // Zero-initialised before ResetDefaults, so any field the defaults leave alone starts at 0.
    // Index 1 is the second point, which the findings below call "Точка-2".
    SettingsRecord r{};
    ResetDefaults(r);
    r.PointCondition[1] = 1;
    r.PointParam[1] = 8; // "Формула 1", the constant 1,00
    // The formula is switched on with the constant 100, which the comment above reads as 1,00, so
    // point 2 has a condition and a parameter to go with its missing relay.
    r.FormulaUse[0] = 1;
    r.FormulaConstant[0] = 100;
    // The negative hysteresis is the only error; the checks below report it as "image-overflow …
    // «Гистерезис»". Setting it back to 0 leaves just the warning.
    r.PointHysteresis[1] = -5;
    return r;
}

// Compared word for word with what the recording prompter shows, kind prefix included; "1 ошибка"
// matches the single error that withErrors() puts in.
const QString kQuestion = QStringLiteral("Question Confirmation: В настройках 1 ошибка. Записать в контроллер всё равно?");
const QString kWritten = QStringLiteral("Information: Данные записаны в контроллер!");

} // namespace

class TestCheckApp : public QObject, private AppRig {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;

    QString path(const QString& name) { return dir->filePath(name); }
    TFormWriteController* writer() { return form->dialogs().FormWriteController; }
    // Re-reads the protocol log on each call, so a caller sees lines added since its last call.
    QStringList log() { return link->protocol.log().lines(); }
    // Keeps only the checker's lines. After an open there are three: one line, then the error,
    // then the warning, which is why the tests index them from 1.
    QStringList checkLines()
    {
        QStringList out;
        for (const QString& l : log())
            if (l.startsWith(QLatin1String("check: ")))
                out << l;
        return out;
    }

    // vkm-sim (its EEPROM erased, or `eeprom`), vkm.ini mapping COM1 to it,
    // and the main window.
    bool start(const QByteArray& eeprom = {})
    {
        QStringList options;
        // With no image given, no --eeprom is passed and the simulator starts erased. A short
        // write fails the start rather than giving a partial image.
        if (!eeprom.isEmpty()) {
            QFile f(path(QStringLiteral("eeprom.bin")));
            if (!f.open(QIODevice::WriteOnly) || f.write(eeprom) != eeprom.size())
                return false;
            options << QStringLiteral("--eeprom") << f.fileName();
        }
        // Replaces any simulator left from an earlier start.
        sim = std::make_unique<SimFixture>();
        if (!sim->start(options))
            return false;
        QFile ini(path(QStringLiteral("vkm.ini")));
        if (!ini.open(QIODevice::WriteOnly))
            return false;
        // no read before a write: the question is the first thing
        ini.write(QStringLiteral("[Ports]\nCOM1=%1\n[History]\nBackupBeforeWrite=0\n").arg(sim->ptyPath()).toUtf8());
        ini.close();
        // Fails when the window came up but could not open the mapped port.
        return showWindow(ini.fileName()) && link->port.isOpen();
    }

private slots:
    void init()
    {
        // A fresh folder for each test. XDG_DATA_HOME points into it, so the application's data
        // goes there and is dropped with the folder.
        dir = std::make_unique<QTemporaryDir>();
        qputenv("XDG_DATA_HOME", path(QStringLiteral("data")).toUtf8());
        prompts.clear();
        // Every test starts off-line. The tests that switch to on-line switch back before they
        // end.
        setOnlineMode(false);
    }
    void cleanup()
    {
        // Fails the test if a box was shown that the test did not expect, then closes the windows.
        VKM_VERIFY_NO_UNEXPECTED_BOX(prompts);
        closeAll();
    }

    // With an error the write asks first, "Нет" writes nothing and "Да"
    // writes; without one it writes at once; warnings are only logged.
    void questionBeforeWrite()
    {
        QVERIFY(start());
        Settings = withErrors();
        // Clears the simulator's request log, so an empty log below proves that the "Нет" answer
        // sent nothing at all.
        QVERIFY(sim->resetCounters());
        prompts.answer(Prompter::Answer::No);
        writer()->Button1Click();
        QCOMPARE(prompts.shown, QStringList{kQuestion});
        QCOMPARE(sim->requestLog(), QStringList());
        // The answer is logged with the error count, and the warning is logged as well, although
        // it never reaches the question.
        QVERIFY(log().contains(QStringLiteral("check: 1 error(s) in the settings; written anyway: Нет")));
        QVERIFY(checkLines().filter(QStringLiteral("warning point-incomplete Точка-2: ")).size() == 1);

        // the write's own lines follow (and empty the log past 100): every
        // line as it is added
        QStringList added;
        // The write adds its own lines and can empty the log past 100 lines, so the answer line is
        // caught as it arrives instead of being searched for afterwards.
        connect(&link->protocol.log(), &InfoLog::changed, this, [&] {
            if (!log().isEmpty())
                added << log().last();
        });
        prompts.clear();
        prompts.answer(Prompter::Answer::Yes);
        writer()->Button1Click();
        // "Да" leads on to the write and its confirmation box, and the EEPROM then holds the
        // settings with the error.
        QCOMPARE(prompts.shown, (QStringList{kQuestion, kWritten}));
        QVERIFY(added.contains(QStringLiteral("check: 1 error(s) in the settings; written anyway: Да")));
        QCOMPARE(sim->eeprom(), imageOf(Settings));

        // a warning alone: no question
        prompts.clear();
        // Only the warning remains now, so the write goes ahead at once and the status bar counts
        // one warning.
        Settings.PointHysteresis[1] = 0;
        writer()->Button1Click();
        QCOMPARE(prompts.shown, QStringList{kWritten});
        QCOMPARE(sim->eeprom(), imageOf(Settings));
        QCOMPARE(form->CheckStatus->text(), QStringLiteral("Проверка: 1 предупреждение"));

        // an on-line Apply writes its range without a question; the counts follow
        setOnlineMode(true);
        Settings.PointHysteresis[1] = -5;
        prompts.clear();
        // The on-line write returns 0 without asking, yet the counts are refreshed to include the
        // restored error.
        QCOMPARE(form->context().writeOnLine(1102, 1537), 0);
        QCOMPARE(prompts.shown, QStringList());
        QCOMPARE(form->CheckStatus->text(), QStringLiteral("Проверка: 1 ошибка, 1 предупреждение"));
        setOnlineMode(false);
    }

    // The real box: Нет is the default, "Показать" runs its command and the
    // question comes again.
    void questionBoxShowsAndAsksAgain()
    {
        // A real QtPrompter, so askShowing blocks in the box's own event loop. The queued
        // answerNext polls every 10 ms until a modal QMessageBox appears.
        QtPrompter boxes;
        int shows = 0, boxesSeen = 0;
        std::function<void()> answerNext;
        answerNext = [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                QTimer::singleShot(10, this, answerNext);
                return;
            }
            ++boxesSeen;
            // Checked on each box: the default is "Нет", so Enter never writes.
            QCOMPARE(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::No));
            QAbstractButton* show = nullptr;
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QStringLiteral("Показать"))
                    show = b;
            QVERIFY(show);
            // On the first box the next answer is queued before the click on "Показать". If it
            // fires before the repeated question is up, it simply polls again.
            if (boxesSeen == 1) {
                grab(*box, "check-question");
                QTimer::singleShot(0, this, answerNext);
                show->click();
            } else {
                // The second box is answered with its default, so askShowing returns No after one
                // run of the show command: shows 1, boxes 2.
                box->defaultButton()->click();
            }
        };
        QTimer::singleShot(0, this, answerNext);
        const Prompter::Answer a = boxes.askShowing(Prompter::Kind::Confirmation,
                                                    QStringLiteral("В настройках 2 ошибки. Записать в контроллер всё равно?"),
                                                    QStringLiteral("Показать"), [&] { ++shows; });
        QCOMPARE(a, Prompter::Answer::No);
        QCOMPARE(shows, 1);
        QCOMPARE(boxesSeen, 2);
    }

    // vkmtool write: errors stop it before anything is sent, unless
    // --force; warnings are listed and the write goes on.
    void vkmtoolWrite()
    {
        sim = std::make_unique<SimFixture>();
        QVERIFY(sim->start());
        // Runs vkmtool against the simulator's pty, waits up to 60 s and returns the exit code and
        // stderr.
        const auto run = [&](const QStringList& args) {
            QProcess p;
            p.start(QStringLiteral(VKM_BIN_DIR "/tools/vkmtool"), QStringList{QStringLiteral("--port"), sim->ptyPath()} + args);
            p.waitForFinished(60000);
            return std::pair{p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
        };
        const QString file = path(QStringLiteral("errors.bin"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        SettingsRecord r = withErrors();
        f.write(bytesOf(r));
        f.close();
        // The erased image is taken before any attempt, so the refused write can be shown to have
        // left the EEPROM as it was.
        const QByteArray erased = sim->eeprom();
        QVERIFY(sim->resetCounters());
        auto [status, err] = run({QStringLiteral("write"), file});
        // Exit code 2 with errors. Stderr names both findings and the --force way out, and the
        // request log stays empty because nothing was sent.
        QCOMPARE(status, 2);
        QVERIFY2(err.contains(QStringLiteral("check: error image-overflow Точка-2: «Гистерезис»: ")), qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("check: warning point-incomplete Точка-2: ")), qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("--force")), qPrintable(err));
        QCOMPARE(sim->requestLog(), QStringList());
        QCOMPARE(sim->eeprom(), erased);

        // --force writes despite the error, --verify is also accepted, and the exit code is 0.
        std::tie(status, err) = run({QStringLiteral("write"), QStringLiteral("--force"), file, QStringLiteral("--verify")});
        QCOMPARE(status, 0);
        QCOMPARE(sim->eeprom(), imageOf(r));

        // a warning alone
        r.PointHysteresis[1] = 0;
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytesOf(r));
        f.close();
        std::tie(status, err) = run({QStringLiteral("write"), file});
        QCOMPARE(status, 0);
        QVERIFY2(err.contains(QStringLiteral("check: warning point-incomplete Точка-2: ")), qPrintable(err));
        // With only the warning, the word "error" appears nowhere in stderr.
        QVERIFY(!err.contains(QStringLiteral("error")));
        QCOMPARE(sim->eeprom(), imageOf(r));
    }

    // An open and a read bring settings with errors: the counts turn red and
    // the information log names the first findings, with no box.
    void countsAfterOpenAndRead()
    {
        QVERIFY(start()); // an erased controller
        // On an erased controller at start-up there is nothing to report, and the status field is
        // hidden.
        QCOMPARE(form->CheckStatus->text(), QStringLiteral("Замечаний нет"));
        QVERIFY(!form->CheckStatus->isVisible());

        const QString file = path(QStringLiteral("errors.bin"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytesOf(withErrors()));
        f.close();
        QVERIFY(form->openPath(file));
        QCOMPARE(form->CheckStatus->text(), QStringLiteral("Проверка: 1 ошибка, 1 предупреждение"));
        QVERIFY(form->CheckStatus->isVisible());
        // The counts are shown in red once there is an error.
        QVERIFY(form->CheckStatus->styleSheet().contains(QStringLiteral("c00000")));
        grab(*form, "check-main-window");
        QStringList lines = checkLines();
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[1].startsWith(QStringLiteral("check: error image-overflow Точка-2: «Гистерезис»: ")));
        QVERIFY(lines[2].startsWith(QStringLiteral("check: warning point-incomplete Точка-2: ")));

        // A new file brings back the clean state, and the field is hidden again.
        form->FileNew1Execute();
        QCOMPARE(form->CheckStatus->text(), QStringLiteral("Замечаний нет"));
        QVERIFY(!form->CheckStatus->isVisible());

        // "Чтение настроек" from the erased controller
        link->protocol.log().clear();
        form->dialogs().FormReadController->Button1Click();
        QCOMPARE(prompts.shown, QStringList{QStringLiteral("Information: Данные получены!")});
        QCOMPARE(form->CheckStatus->text(), QStringLiteral("Проверка: 1 ошибка"));
        lines = checkLines();
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[1].startsWith(QStringLiteral("check: error erased-image Настройки: прочитаны из стёртого")));
    }

    // The dialog lists the findings, errors first; a double-click closes it
    // and opens the item's editor; the status bar's click opens it too.
    void dialogOpensTheEditor()
    {
        QVERIFY(start());
        Settings = withErrors();
        QAction* item = form->actionFor(QStringLiteral("Проверить настройки..."));
        QVERIFY(item);
        bool seen = false, editorOpened = false;
        // Fires inside the check dialog's modal loop once trigger() has opened it. Errors are
        // listed before warnings, so row 0 is point 2's error.
        QTimer::singleShot(0, this, [&] {
            auto* d = qobject_cast<CheckDialog*>(QApplication::activeModalWidget());
            QVERIFY(d);
            seen = true;
            QCOMPARE(d->Tree->topLevelItemCount(), 2);
            QCOMPARE(d->Tree->topLevelItem(0)->text(0), QStringLiteral("ошибка"));
            QCOMPARE(d->Tree->topLevelItem(0)->text(1), QStringLiteral("Точка-2"));
            QCOMPARE(d->Tree->topLevelItem(1)->text(0), QStringLiteral("предупреждение"));
            QVERIFY(!d->NoneLabel->isVisible());
            grab(*d, "check-dialog");
            const QSize full = d->size();
            // Shrunk to its minimum for a second picture, then restored so the double-click below
            // works at full size.
            d->resize(d->minimumSizeHint());
            grab(*d, "check-dialog-small");
            d->resize(full);
            // Queued before the double-click, so it runs once the editor for row 0 is modal. It
            // records what opened and closes it.
            QTimer::singleShot(0, this, [&] {
                auto* editor = qobject_cast<TFormSwitchPoint*>(QApplication::activeModalWidget());
                editorOpened = editor != nullptr;
                if (QApplication::activeModalWidget())
                    QApplication::activeModalWidget()->close();
            });
            emit d->Tree->itemDoubleClicked(d->Tree->topLevelItem(0), 0);
        });
        item->trigger();
        QTRY_VERIFY(seen);
        QTRY_VERIFY(editorOpened);
        // Both the editor and the dialog must be gone before the status-bar part begins.
        QTRY_VERIFY(!QApplication::activeModalWidget());

        // the status bar's field opens it too
        QTRY_VERIFY(form->CheckStatus->isVisible());
        seen = false;
        QTimer::singleShot(0, this, [&] {
            auto* d = qobject_cast<CheckDialog*>(QApplication::activeModalWidget());
            QVERIFY(d);
            seen = true;
            // Opened from the status bar, the details show the first finding, the hysteresis
            // error.
            QVERIFY(d->Details->text().startsWith(QStringLiteral("Точка-2: «Гистерезис»: ")));
            d->accept();
        });
        QTest::mouseClick(form->CheckStatus, Qt::LeftButton);
        QTRY_VERIFY(seen);

        // nothing to report
        Settings = SettingsRecord{};
        ResetDefaults(Settings);
        seen = false;
        QTimer::singleShot(0, this, [&] {
            auto* d = qobject_cast<CheckDialog*>(QApplication::activeModalWidget());
            QVERIFY(d);
            seen = true;
            QVERIFY(d->NoneLabel->isVisible());
            QCOMPARE(d->NoneLabel->text(), QStringLiteral("Нет замечаний"));
            grab(*d, "check-dialog-none");
            d->accept();
        });
        item->trigger();
        QTRY_VERIFY(seen);
        QTRY_COMPARE(form->CheckStatus->text(), QStringLiteral("Замечаний нет"));
    }
};

// The whole class is run under two locales.
int main(int argc, char** argv) { return runInTwoLocales<TestCheckApp>(argc, argv); }
#include "tst_checkapp.moc"
