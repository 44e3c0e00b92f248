// Safe writes against vkm-sim: the history of settings images (the read
// before a write, every read, every replacement of the settings), the
// history dialog, the compare dialogs and the verified write that a
// swapped pair of bytes on the line cannot pass.

#include "app/allparameters.h"
#include "app/comparedialog.h"
#include "app/historydialog.h"
#include "app/historykeeper.h"
#include "app/readcontroller.h"
#include "app/sdimain.h"
#include "app/setup.h"
#include "app/writecontroller.h"
#include "core/defaults.h"
#include "core/describe.h"
#include "core/files.h"
#include "core/history.h"
#include "core/image.h"
#include "core/state.h"
#include "core/textfields.h"
#include "editors/analogmodule.h"
#include "link/infolog.h"
#include "link/inifile.h"
#include "link/online.h"
#include "link/session.h"
#include "apprig.h"
#include "settingsbytes.h"
#include "simrig.h"
#include "suite.h"
#include "ui/onlinewrite.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTableWidget>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

using namespace vkm;

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
void setText(SettingsRecord& r, int field, const QByteArray& cp1251)
{
    setTextBytes(r, kTextFields[field], reinterpret_cast<const uint8_t*>(cp1251.constData()), int(cp1251.size()));
}

// The controller's settings before a write: factory values with its own.
SettingsRecord controllerSettings()
{
    SettingsRecord r{};
    ResetDefaults(r);
    r.ChannelUse[2] = 1;
    r.ScaleInMax[2] = 2500;
    r.FormulaConstant[6] = 1234;
    r.RelayUse[4] = 1;
    setText(r, 0, "KC-45717");
    setText(r, 1, "A 17/3");
    return r;
}

// The settings the configurator writes: others in the same fields.
SettingsRecord newSettings()
{
    SettingsRecord r = controllerSettings();
    r.ScaleInMax[2] = 3000;
    r.FormulaConstant[6] = 150; // a negative one would meet the settings check's question
    r.RelayUse[4] = 0;
    for (int p = 0; p < 20; ++p) {
        r.CurvePoints[1][p][0] = 100 * (p + 1) + 7;
        r.CurvePoints[1][p][1] = 37 * p + 3;
    }
    return r;
}

// The first block from `from` on whose bytes are not all alike in pairs, so
// that a swap changes it, and that differs from `other` (so that a write of
// the blocks that differ sends it); -1 when none up to `to`.
int mixedBlock(const QByteArray& image, int from, int to, const QByteArray& other = {})
{
    for (int b = from; b <= to; ++b)
        for (int i = 0; i < 7 && (other.isEmpty() || other.mid(8 * b, 8) != image.mid(8 * b, 8)); ++i)
            if (image[8 * b + i] != image[8 * b + i + 1])
                return b;
    return -1;
}

const QString kWritten = QStringLiteral("Information: Данные записаны в контроллер!");
const QString kWriteFailed = QStringLiteral("Error: Ошибка записи данных!");
const QString kReceived = QStringLiteral("Information: Данные получены!");
const QString kReadFailed = QStringLiteral("Error: Ошибка чтения!");

// Runs `check` on the modal dialog of class T that `start` opens, then
// closes it; false when no such dialog came.
template <class T>
bool withModal(const std::function<void()>& start, const std::function<void(T&)>& check)
{
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!d)
            return;
        seen = true;
        check(*d);
        if (d->isVisible())
            d->reject();
    });
    start();
    return seen;
}

} // namespace

class TestSafeWrite : public QObject, private AppRig {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;

    QString path(const QString& name) { return dir->filePath(name); }
    SettingsHistory store() { return SettingsHistory(); }
    QList<HistoryEntry> entries() { return store().entries(); }
    TFormWriteController* writer() { return form->dialogs().FormWriteController; }
    TFormReadController* reader() { return form->dialogs().FormReadController; }

    // vkm-sim holding `eeprom` (a packed settings record), vkm.ini mapping
    // COM1 to it, and the main window.
    bool start(const SettingsRecord& eeprom, const QStringList& options = {})
    {
        const QString image = path(QStringLiteral("eeprom.bin"));
        QFile f(image);
        if (!f.open(QIODevice::WriteOnly) || f.write(imageOf(eeprom)) != qint64(kImageSize))
            return false;
        f.close();
        sim = std::make_unique<SimFixture>();
        if (!sim->start(QStringList{QStringLiteral("--eeprom"), image} + options))
            return false;
        QFile ini(path(QStringLiteral("vkm.ini")));
        if (!ini.open(QIODevice::WriteOnly))
            return false;
        ini.write(QStringLiteral("[Ports]\nCOM1=%1\n").arg(sim->ptyPath()).toUtf8());
        ini.close();
        return showWindow(ini.fileName()) && link->port.isOpen();
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        qputenv("XDG_DATA_HOME", path(QStringLiteral("data")).toUtf8());
        prompts.clear();
        setOnlineMode(false);
    }
    void cleanup()
    {
        VKM_VERIFY_NO_UNEXPECTED_BOX(prompts);
        closeAll();
    }

    // The folder follows XDG_DATA_HOME; names carry time, kind and serial.
    void historyNamesAndLimit()
    {
        QCOMPARE(SettingsHistory::defaultFolder(), path(QStringLiteral("data/vkm/history")));
        SettingsHistory h(path(QStringLiteral("h")));
        SettingsRecord r = controllerSettings();
        const QDateTime t(QDate(2026, 12, 13), QTime(3, 15, 32));
        const QString first = h.keep(r, HistoryKind::BeforeWrite, QStringLiteral("COM1 /dev/pts/3"), t);
        QCOMPARE(QFileInfo(first).fileName(), QStringLiteral("20261213-031532-before-write-A_17_3.bin"));
        QCOMPARE(fileBytes(first), bytesOf(r));
        // the same second and kind again, and no serial
        setText(r, 1, "");
        QCOMPARE(QFileInfo(h.keep(r, HistoryKind::BeforeWrite, {}, t)).fileName(),
                 QStringLiteral("20261213-031532-before-write.bin"));
        setText(r, 1, "A 17/3");
        QCOMPARE(QFileInfo(h.keep(r, HistoryKind::BeforeWrite, {}, t)).fileName(),
                 QStringLiteral("20261213-031532-before-write-A_17_3-2.bin"));

        QList<HistoryEntry> list = h.entries();
        QCOMPARE(list.size(), 3);
        QCOMPARE(QFileInfo(list.last().path).fileName(), QFileInfo(first).fileName()); // newest first
        QCOMPARE(list.last().port, QStringLiteral("COM1 /dev/pts/3"));
        QCOMPARE(list.last().craneType, QStringLiteral("KC-45717"));
        QCOMPARE(list.last().serial, QStringLiteral("A 17/3"));
        QCOMPARE(list.last().time, t);

        // without the index the names still list them, texts from the files
        QVERIFY(QFile::remove(h.folder() + QStringLiteral("/index.txt")));
        list = h.entries();
        QCOMPARE(list.size(), 3);
        QCOMPARE(list.first().kind, HistoryKind::BeforeWrite);
        QCOMPARE(list.last().craneType, QStringLiteral("KC-45717"));

        // the newest 500 stay
        for (int i = 0; i < SettingsHistory::kLimit; ++i)
            h.keep(r, HistoryKind::Read, {}, t.addSecs(i + 1));
        list = h.entries();
        QCOMPARE(list.size(), SettingsHistory::kLimit);
        QCOMPARE(QDir(h.folder()).entryList({QStringLiteral("*.bin")}, QDir::Files).size(), SettingsHistory::kLimit);
        QCOMPARE(list.last().time, t.addSecs(1));
        QCOMPARE(list.first().time, t.addSecs(SettingsHistory::kLimit));

        // a replacement equal to the newest entry is not kept again
        QVERIFY(!h.keepReplaced(r, {}));
        setText(r, 1, "other");
        QVERIFY(h.keepReplaced(r, {}));
    }

    // "Загрузка настроек": the controller's settings are read and kept, then
    // written, then read back; each phase in the status field.
    void writeAllKeepsAndVerifies()
    {
        const SettingsRecord before = controllerSettings();
        QVERIFY(start(before));
        Settings = newSettings();
        QStringList statuses;
        connect(writer()->Edit1, &QLineEdit::textChanged, this, [&](const QString& t) {
            if (statuses.isEmpty() || statuses.last() != t)
                statuses << t;
        });
        QVERIFY(sim->resetCounters());
        writer()->Button1Click();
        QCOMPARE(prompts.shown, QStringList{kWritten});
        QCOMPARE(statuses, (QStringList{"Read data...", "Read data Ok!", "Write data...", "Verify data...",
                                        "Write data Ok!"}));
        // only the blocks that differ are written and read back
        QStringList written, readBack;
        for (int b = 0; b < 256; ++b)
            if (imageOf(before).mid(8 * b, 8) != imageOf(Settings).mid(8 * b, 8)) {
                written << QStringLiteral("w%1").arg(b);
                readBack << QStringLiteral("r%1").arg(b);
            }
        QVERIFY(written.size() > 10 && written.size() < 30);
        const QStringList writeChanged = blockRange('r', 0, 255) + QStringList{"off", "off", "off"} + written
                                         + QStringList{"on"} + readBack;
        QCOMPARE(requestKinds(sim->requestLog()), writeChanged);
        QCOMPARE(sim->eeprom(), imageOf(Settings));

        // before and after: the controller's settings, then those it holds now
        const QList<HistoryEntry> list = entries();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[1].kind, HistoryKind::BeforeWrite);
        QCOMPARE(list[0].kind, HistoryKind::Written);
        QVERIFY(QFileInfo(list[1].path).fileName().endsWith(QStringLiteral("-before-write-A_17_3.bin")));
        QVERIFY(QFileInfo(list[0].path).fileName().endsWith(QStringLiteral("-written-A_17_3.bin")));
        QCOMPARE(list[1].port, link->portName());
        // the entry is what the controller held before the write
        const auto kept = std::make_unique<SettingsRecord>(readSettingsRecord(list[1].path));
        QCOMPARE(imageOf(*kept), imageOf(before));
        const auto after = std::make_unique<SettingsRecord>(readSettingsRecord(list[0].path));
        QCOMPARE(imageOf(*after), imageOf(Settings));

        // switched off in "Общие настройки": no read before the write
        TFormSetup* setup = form->dialogs().FormSetup;
        QTimer::singleShot(0, setup, [&] {
            QVERIFY(setup->BackupBox->isVisible());
            QVERIFY(setup->BackupBox->isChecked());
            setup->BackupBox->click();
            setup->OKBtn->click();
        });
        form->SetupExecute();
        IniFile ini(link->ini.path());
        ini.load();
        QCOMPARE(ini.intValue(ini::kHistory, ini::kBackupBeforeWrite), std::optional<int>(0));
        QVERIFY(sim->resetCounters());
        writer()->Button1Click();
        QCOMPARE(prompts.last(), kWritten);
        QCOMPARE(requestKinds(sim->requestLog()).first(), QStringLiteral("off"));
        QCOMPARE(entries().size(), 3); // and what it wrote
    }

    // A pair of bytes swapped on the line: every WriteBlock is acknowledged,
    // the sum sees nothing, the read-back does.
    void swappedBytesFailTheWrite_data()
    {
        QTest::addColumn<QList<int>>("from");
        QTest::newRow("one block") << QList<int>{100};
        QTest::newRow("two blocks") << QList<int>{3, 30};
    }
    void swappedBytesFailTheWrite()
    {
        QFETCH(QList<int>, from);
        QVERIFY(start(controllerSettings()));
        Settings = newSettings();
        QList<int> blocks;
        for (int f : from)
            blocks << mixedBlock(imageOf(Settings), f, 255, imageOf(controllerSettings()));
        QVERIFY(!blocks.contains(-1));
        QStringList log;
        for (int b : blocks)
            QVERIFY(sim->fault(QStringLiteral("swap,cmd=5,addr=%1,addrto=%1").arg(8 * b)));
        writer()->Button1Click();
        QCOMPARE(prompts.shown, QStringList{kWriteFailed});
        QCOMPARE(writer()->Edit1->text(), QStringLiteral("Error write data!"));
        const QByteArray written = imageOf(Settings), held = sim->eeprom();
        QStringList expected;
        for (int b : blocks) {
            QVERIFY(held.mid(8 * b, 8) != written.mid(8 * b, 8)); // the swap landed
            expected << QString::number(b);
        }
        const QStringList lines = link->log.lines().filter(QStringLiteral("verify: blocks read back differ"));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].endsWith(expected.join(QStringLiteral(", "))), qPrintable(lines[0]));
        QVERIFY(sim->mathState().on);
    }

    // A read-back that cannot be read fails the write too.
    void failedReadBackFailsTheWrite()
    {
        QVERIFY(start(controllerSettings()));
        QVERIFY(form->history().backupBeforeWrite());
        Settings = newSettings();
        // the backup read passes; block 11 (ScaleInMax[2]) of the read-back
        // never answers
        QVERIFY(sim->fault(QStringLiteral("noreply,cmd=4,addr=88,addrto=88,skip=1")));
        writer()->Button1Click();
        QCOMPARE(prompts.shown, QStringList{kWriteFailed});
        QCOMPARE(writer()->Edit1->text(), QStringLiteral("Error write data!"));
        QCOMPARE(sim->eeprom(), imageOf(Settings)); // written, not proven
    }

    // An on-line Apply reads back exactly the blocks it wrote.
    void onlineApplyReadsBack()
    {
        QVERIFY(start(controllerSettings()));
        Settings = newSettings();
        setOnlineMode(true);
        QVERIFY(sim->resetCounters());
        applyOnLine(form->context(), 1408, 1508); // the relays: blocks 176..189
        QCOMPARE(prompts.shown, QStringList{kWritten});
        const QStringList apply = QStringList{"off", "off", "off"} + blockRange('w', 176, 189) + QStringList{"on"}
                                  + blockRange('r', 176, 189);
        QCOMPARE(requestKinds(sim->requestLog()), apply);
        QCOMPARE(writer()->Edit1->text(), QStringLiteral("Write data Ok!"));

        prompts.clear();
        for (int k = 0; k < 16; ++k) {
            Settings.RelayUse[k] = k % 2;
            Settings.RelayInputMask[k][k] = 1;
        }
        const int block = mixedBlock(imageOf(Settings), 176, 189);
        QVERIFY(block >= 0);
        QVERIFY(sim->fault(QStringLiteral("swap,cmd=5,addr=%1,addrto=%1").arg(8 * block)));
        applyOnLine(form->context(), 1408, 1508);
        QCOMPARE(prompts.shown, QStringList{kWriteFailed});
        QCOMPARE(writer()->Edit1->text(), QStringLiteral("Error write data!"));
        QVERIFY(link->log.lines().last().endsWith(QStringLiteral(": %1").arg(block)));
        setOnlineMode(false);
    }

    // Each command that replaces the settings keeps those it replaced.
    void replacementsKeepTheSettings_data()
    {
        QTest::addColumn<QString>("command");
        for (const char* c : {"New", "Open", "Тест2", "read", "on-line read"})
            QTest::newRow(c) << QString::fromUtf8(c);
    }
    void replacementsKeepTheSettings()
    {
        QFETCH(QString, command);
        QVERIFY(start(controllerSettings()));
        // what is in memory when the command comes
        SettingsRecord edited = newSettings();
        setText(edited, 1, "edited");
        Settings = edited;
        const QString file = path(QStringLiteral("other.bin"));
        WriteData(file, controllerSettings());
        QStringList kinds; // of the new entries, oldest first
        // the edits are not saved: New, Open and Тест2 ask first ("Нет")
        const QString question = QStringLiteral("Question Confirmation: Сохранить изменения в файле?");
        if (command == QStringLiteral("New")) {
            prompts.answer(Prompter::Answer::No);
            form->FileNew1Execute();
            QCOMPARE(prompts.shown, QStringList{question});
        } else if (command == QStringLiteral("Open")) {
            prompts.answer(Prompter::Answer::No);
            prompts.file(file);
            form->FileOpen1Execute();
            QCOMPARE(prompts.shown, (QStringList{question, "Open"}));
        } else if (command == QStringLiteral("Тест2")) {
            prompts.answer(Prompter::Answer::No);
            form->Test2Execute();
            QCOMPARE(prompts.shown, QStringList{question});
        } else if (command == QStringLiteral("read")) {
            reader()->Button1Click();
            QCOMPARE(prompts.shown, QStringList{kReceived});
        } else {
            form->dialogs().FormSetup->BitBtn1Click();
            QCOMPARE(prompts.last(), kReceived);
            QVERIFY(OnlineMode);
            setOnlineMode(false);
        }
        const bool read = command.endsWith(QLatin1String("read"));
        QList<HistoryEntry> list = entries();
        QCOMPARE(list.size(), read ? 2 : 1);
        const HistoryEntry& replaced = list.last();
        QCOMPARE(replaced.kind, HistoryKind::Replaced);
        QCOMPARE(fileBytes(replaced.path), bytesOf(edited));
        QVERIFY(QFileInfo(replaced.path).fileName().endsWith(QStringLiteral("-replaced-edited.bin")));
        if (read) {
            // the image read, as the settings now hold it
            QCOMPARE(list.first().kind, HistoryKind::Read);
            QCOMPARE(fileBytes(list.first().path), bytesOf(Settings));
            QCOMPARE(imageOf(Settings), imageOf(controllerSettings()));
            // read again: the settings it replaces are the newest entry
            prompts.clear();
            if (command == QStringLiteral("read"))
                reader()->Button1Click();
            else
                form->dialogs().FormSetup->BitBtn1Click();
            setOnlineMode(false);
            list = entries();
            QCOMPARE(list.size(), 3);
            QCOMPARE(list.first().kind, HistoryKind::Read);
            QCOMPARE(list[1].kind, HistoryKind::Read);
            prompts.clear();
        }
    }

    // "История настроек" lists the entries newest first; "Открыть" loads one
    // as Open does and names its file in the caption.
    void historyDialogOpensAnEntry()
    {
        QVERIFY(start(controllerSettings()));
        SettingsHistory h;
        SettingsRecord older = controllerSettings();
        const QString olderPath = h.keep(older, HistoryKind::Read, QStringLiteral("COM1 /dev/x"),
                                         QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
        SettingsRecord newer = newSettings();
        setText(newer, 0, "\xCA\xD1-3571"); // "КС-3571"
        h.keep(newer, HistoryKind::BeforeWrite, QStringLiteral("COM2 /dev/y"), QDateTime(QDate(2026, 1, 3), QTime(1, 2, 3)));
        Settings = newSettings();

        QAction* item = form->actionFor(QStringLiteral("История настроек"));
        QVERIFY(item && item->isVisible());
        QVERIFY(withModal<HistoryDialog>([&] { item->trigger(); }, [&](HistoryDialog& d) {
            QCOMPARE(d.List->topLevelItemCount(), 2);
            grab(d, "history");
            QTreeWidgetItem* first = d.List->topLevelItem(0);
            QCOMPARE(first->text(0), QStringLiteral("03.01.2026 01:02:03"));
            QCOMPARE(first->text(1), QStringLiteral("перед записью"));
            QCOMPARE(first->text(2), QStringLiteral("COM2 /dev/y"));
            QCOMPARE(first->text(3), QStringLiteral("КС-3571"));
            QCOMPARE(first->text(4), QStringLiteral("A 17/3"));
            QCOMPARE(d.List->topLevelItem(1)->text(1), QStringLiteral("чтение"));
            d.List->setCurrentItem(d.List->topLevelItem(1));
            // "Сравнить": the entry against the settings in memory
            QVERIFY(withModal<CompareDialog>([&] { d.CompareBtn->click(); }, [&](CompareDialog& c) {
                QVERIFY(c.windowTitle().startsWith(QStringLiteral("Сравнение с 20260102-030405-read-A_17_3.bin: различий ")));
            }));
            // the settings in memory are not saved: "Отмена" keeps them and
            // the list, "Нет" opens the entry
            prompts.clear();
            prompts.answer(Prompter::Answer::Closed);
            d.OpenBtn->click();
            QCOMPARE(prompts.shown, QStringList{"Question Confirmation: Сохранить изменения в файле?"});
            QVERIFY(d.isVisible());
            QCOMPARE(bytesOf(Settings), bytesOf(newSettings()));
            prompts.answer(Prompter::Answer::No);
            d.OpenBtn->click();
            QVERIFY(!d.isVisible());
        }));
        QCOMPARE(bytesOf(Settings), bytesOf(older));
        QCOMPARE(CurrentFileName, olderPath);
        QVERIFY(form->windowTitle().endsWith(QFileInfo(olderPath).fileName()));
        // the settings it replaced are kept
        QCOMPARE(entries().first().kind, HistoryKind::Replaced);
    }

    // "Сравнить с файлом...": the fields that differ, by group, in the
    // editors' units; none gives "Нет различий".
    void compareWithFile()
    {
        QVERIFY(start(controllerSettings()));
        Settings = controllerSettings();
        SettingsRecord other = controllerSettings();
        other.ScaleInMax[2] = 3050;      // analog input 3, an ADC code
        other.ScaleInMax[8] = 3050;      // analog output 1, a real value x100
        other.PointLevel[1] = 125;       // switch point 2, x10
        other.RelayUse[4] = 0;           // relay K-5
        other.RelayInputState[2][2] = 1 - other.RelayInputState[2][2]; // K-3, digital input 3
        setText(other, 0, "KC-5579");    // identification
        setText(other, 1, "B 2/9");
        const QString file = path(QStringLiteral("other.bin"));
        WriteData(file, other);

        QAction* item = form->actionFor(QStringLiteral("Сравнить с файлом..."));
        QVERIFY(item);
        prompts.file(file);
        QVERIFY(withModal<CompareDialog>([&] { item->trigger(); }, [&](CompareDialog& d) {
            QCOMPARE(d.windowTitle(), QStringLiteral("Сравнение с файлом other.bin: различий 7"));
            grab(d, "compare");
            QVERIFY(!d.NoneLabel->isVisible());
            QStringList rows;
            for (int g = 0; g < d.Tree->topLevelItemCount(); ++g) {
                QTreeWidgetItem* group = d.Tree->topLevelItem(g);
                for (int i = 0; i < group->childCount(); ++i)
                    rows << QStringList{group->text(0), group->child(i)->text(0), group->child(i)->text(1),
                                        group->child(i)->text(2)}
                                .join(QLatin1Char('|'));
            }
            const auto onOff = [](int32_t v) { return v == 1 ? QStringLiteral("вкл") : QStringLiteral("выкл"); };
            QCOMPARE(rows, (QStringList{
                               "Аналоговый вход 3|Канал-3 · Максимум · показание АЦП|2500|3050",
                               dec("Аналоговый выход 1|Аналоговый выход 1 · Максимум · реальное значение|")
                                   + QString(dec("%1|30.50"))
                                         .arg(dec(QString::number(Settings.ScaleInMax[8] / 100.0, 'f', 2))),
                               dec("Точка переключения 2|Точка-2 · Константа|") + QString(dec("%1|12.50"))
                                   .arg(dec(QString::number(Settings.PointLevel[1] / 10.0, 'f', 2))),
                               "Реле K-5|Реле K-5 · Использовать|да|нет",
                               "Реле K-3|Реле K-3 · цифровой вход 3 · состояние|"
                                   + onOff(Settings.RelayInputState[2][2]) + "|" + onOff(other.RelayInputState[2][2]),
                               "Идентификация|Идентификация · Тип и индекс|\"KC-45717\"|\"KC-5579\"",
                               "Идентификация|Идентификация · Заводской номер|\"A 17/3\"|\"B 2/9\"",
                           }));
            // the name vkmtool show prints, as the row's tooltip
            QCOMPARE(d.Tree->topLevelItem(0)->child(0)->toolTip(0), QStringLiteral("ScaleInMax[2]"));
            // a double-click opens the relays on K-3 (its list starts with "Нет")
            QTreeWidgetItem* k3 = d.Tree->topLevelItem(4)->child(0);
            QCOMPARE(k3->toolTip(0), QStringLiteral("RelayInputState[2][2]"));
            bool relaysSeen = false;
            QTimer::singleShot(0, [&] {
                QTimer::singleShot(0, [&] {
                    auto* relays = QApplication::activeModalWidget();
                    QVERIFY(relays && relays->objectName() == QStringLiteral("FormRelay"));
                    relaysSeen = true;
                    QCOMPARE(relays->findChild<QComboBox*>(QStringLiteral("ComboBox1"))->currentText(),
                             QStringLiteral("K-3"));
                    static_cast<QDialog*>(relays)->reject();
                });
            });
            emit d.Tree->itemDoubleClicked(k3, 0);
            QVERIFY(relaysSeen);
        }));
        QCOMPARE(prompts.shown, QStringList{"Open"});

        // the same settings: no differences
        prompts.clear();
        WriteData(file, Settings);
        prompts.file(file);
        QVERIFY(withModal<CompareDialog>([&] { item->trigger(); }, [&](CompareDialog& d) {
            QCOMPARE(d.windowTitle(), QStringLiteral("Сравнение с файлом other.bin: различий 0"));
            QVERIFY(d.NoneLabel->isVisible());
            QCOMPARE(d.NoneLabel->text(), QStringLiteral("Нет различий"));
        }));
        prompts.clear();

        // a file too short for settings: the general error box
        QFile short_(file);
        QVERIFY(short_.open(QIODevice::WriteOnly | QIODevice::Truncate));
        short_.write("x");
        short_.close();
        prompts.file(file);
        item->trigger();
        QCOMPARE(prompts.shown.size(), 2);
        QVERIFY2(prompts.last().startsWith(QStringLiteral("Error: ")) && prompts.last().contains(QStringLiteral("other.bin")),
                 qPrintable(prompts.last()));
        prompts.clear();
    }

    // "Проверка конфигурации": the controller's settings, read with the read
    // dialog's progress and kept, against those in memory; memory unchanged.
    void compareWithController()
    {
        QVERIFY(start(controllerSettings()));
        Settings = controllerSettings();
        Settings.FormulaConstant[6] = 1250; // formula 7
        const QByteArray memory = bytesOf(Settings);
        QAction* item = form->actionFor(QStringLiteral("Проверка конфигурации"));
        QVERIFY(item && item->isVisible());
        bool compared = false;
        QTimer::singleShot(0, [&] {
            // first the read dialog, then the compare
            QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(reader()));
        });
        // the compare dialog comes after the read dialog has closed
        connect(reader(), &QDialog::finished, this, [&] {
            QTimer::singleShot(0, [&] {
                auto* d = qobject_cast<CompareDialog*>(QApplication::activeModalWidget());
                QVERIFY(d);
                compared = true;
                QCOMPARE(d->windowTitle(), QStringLiteral("Сравнение с контроллером: различий 1"));
                QTreeWidgetItem* group = d->Tree->topLevelItem(0);
                QCOMPARE(group->text(0), QStringLiteral("Формула 7"));
                QCOMPARE(group->child(0)->text(0), QStringLiteral("Формула 7 · Константа"));
                QCOMPARE(group->child(0)->text(1), dec("12.50"));
                QCOMPARE(group->child(0)->text(2), dec("12.34"));
                d->reject();
            });
        });
        item->trigger();
        QVERIFY(compared);
        QCOMPARE(reader()->Edit1->text(), QStringLiteral("Read data Ok!"));
        QCOMPARE(bytesOf(Settings), memory);
        const QList<HistoryEntry> list = entries();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].kind, HistoryKind::Read);
        QCOMPARE(imageOf(readSettingsRecord(list[0].path)), imageOf(controllerSettings()));
        QVERIFY(prompts.shown.isEmpty());

        // a read that fails: "Ошибка чтения!", no compare
        disconnect(reader(), &QDialog::finished, this, nullptr);
        QVERIFY(sim->fault(QStringLiteral("noreply,cmd=4,addr=800")));
        item->trigger();
        QCOMPARE(prompts.shown, QStringList{kReadFailed});
        QCOMPARE(entries().size(), 1);
        prompts.clear();
    }

    // "*" in the caption while the settings differ from their file; closing
    // the window asks only then: "Отмена" keeps it open, "Да" saves first.
    void unsavedCaptionAndExitQuestion()
    {
        QVERIFY(start(controllerSettings()));
        form->refreshMarks();
        QVERIFY(!form->windowTitle().endsWith('*'));
        // without "*" the window closes without a question
        QVERIFY(form->close());
        QVERIFY(prompts.shown.isEmpty());

        QVERIFY(start(controllerSettings()));
        Settings.FormulaConstant[6] = 777;
        form->refreshMarks();
        QVERIFY(form->windowTitle().endsWith(QStringLiteral("noName.bin*")));
        const QString question = QStringLiteral("Question Confirmation: Сохранить изменения в файле?");
        prompts.answer(Prompter::Answer::Closed); // "Отмена"
        QVERIFY(!form->close());
        QVERIFY(form->isVisible());
        QCOMPARE(prompts.shown, QStringList{question});
        QCOMPARE(Settings.FormulaConstant[6], 777);
        // "Да" and a save that fails: the error box, the window stays
        prompts.clear();
        prompts.answer(Prompter::Answer::Yes);
        prompts.file(path(QStringLiteral("no/such/folder/kept.bin")));
        QVERIFY(!form->close());
        QVERIFY(form->isVisible());
        QCOMPARE(prompts.shown.size(), 3);
        QVERIFY(prompts.last().startsWith(QStringLiteral("Error: ")));
        QVERIFY(form->windowTitle().endsWith('*'));
        // "Да": Save, then the window closes; the file holds the edit
        prompts.clear();
        const QString file = path(QStringLiteral("kept.bin"));
        prompts.answer(Prompter::Answer::Yes);
        prompts.file(file);
        QVERIFY(form->close());
        QCOMPARE(prompts.shown, (QStringList{question, "Save", "Plain: Данные сохранены!"}));
        QCOMPARE(readSettingsRecord(file).FormulaConstant[6], 777);
        // saved: the mark is gone
        QVERIFY(!form->windowTitle().endsWith('*'));
    }

    // On-line, "Не записано в контроллер" while the settings differ from the
    // controller's last known image; an Apply or a write clears it.
    void unwrittenOnLine()
    {
        QVERIFY(start(controllerSettings()));
        form->dialogs().FormSetup->BitBtn1Click(); // on-line: reads the controller
        QVERIFY(OnlineMode);
        prompts.clear();
        const auto unwritten = [&] {
            form->refreshMarks();
            return !form->UnwrittenStatus->isHidden();
        };
        QVERIFY(!unwritten());
        Settings.RelayUse[4] = 0; // an OK that only stores
        QVERIFY(unwritten());
        QCOMPARE(form->UnwrittenStatus->text(), QStringLiteral("Не записано в контроллер"));
        QVERIFY(form->windowTitle().endsWith('*'));
        grab(*form, "main-unwritten");
        applyOnLine(form->context(), 1408, 1508); // the relays' Apply
        QCOMPARE(prompts.shown, QStringList{kWritten});
        QVERIFY(!unwritten());
        // a full write
        prompts.clear();
        Settings.FormulaConstant[6] = 1500;
        QVERIFY(unwritten());
        writer()->Button1Click();
        QCOMPARE(prompts.shown, QStringList{kWritten});
        QVERIFY(!unwritten());
        // off-line nothing is shown
        Settings.FormulaConstant[6] = 1600;
        setOnlineMode(false);
        QVERIFY(!unwritten());
        prompts.clear();
    }

    // "Все параметры": every field under its editor's name; the search, the
    // changed ones, and a double-click that opens the editor on the item.
    void allParameters()
    {
        QVERIFY(start(controllerSettings()));
        Settings = controllerSettings();
        QAction* item = form->actionFor(QStringLiteral("Все параметры"));
        QVERIFY(item);
        bool editorSeen = false;
        QVERIFY(withModal<AllParametersDialog>([&] { item->trigger(); }, [&](AllParametersDialog& d) {
            grab(d, "allparameters");
            d.Search->setText(QStringLiteral("фильтрация"));
            const QStringList rows = d.visibleRows();
            QCOMPARE(rows.size(), 8);
            QVERIFY2(rows[2].startsWith(QStringLiteral("Канал-3 · Фильтрация, мс|")), qPrintable(rows[2]));
            grab(d, "allparameters-search");
            // by value
            d.Search->setText(QStringLiteral("A 17/3"));
            QCOMPARE(d.visibleRows(), QStringList{"Идентификация · Заводской номер|\"A 17/3\"|\"\"|●"});
            // the changed ones: those that differ from the factory defaults
            d.Search->clear();
            d.ChangedOnly->setChecked(true);
            SettingsRecord defaults{};
            ResetDefaults(defaults);
            QCOMPARE(d.visibleRows().size(), compareSettings(Settings, defaults).size());
            QVERIFY(d.visibleRows().contains(dec("Канал-3 · Максимум · показание АЦП|2500|") +
                                             QString::number(defaults.ScaleInMax[2]) + "|●"));
            d.ChangedOnly->setChecked(false);
            // a double-click opens the analog inputs on channel 3
            d.Search->setText(QStringLiteral("Фильтрация"));
            int row = -1;
            for (int r = 0; r < d.Table->rowCount(); ++r)
                if (d.fieldAt(r) == QStringLiteral("InputFilterMs[2]"))
                    row = r;
            QVERIFY(row >= 0);
            QTimer::singleShot(0, [&] {
                QTimer::singleShot(0, [&] {
                    auto* editor = qobject_cast<TFormAnalogModule*>(QApplication::activeModalWidget());
                    QVERIFY(editor);
                    editorSeen = true;
                    QCOMPARE(editor->findChild<QComboBox*>(QStringLiteral("ComboBox1"))->currentIndex(), 2);
                    editor->reject();
                });
            });
            emit d.Table->cellDoubleClicked(row, 0);
            QVERIFY(editorSeen);
            QVERIFY(d.isVisible());
        }));
        // every field an editor sets opens one; spare ones open none
        QVERIFY(!form->openEditorAt(QStringLiteral("Reserved[0]")));
        QVERIFY(!form->openEditorAt(QStringLiteral("NoSuchField")));
        QCOMPARE(placeOf(QStringLiteral("RelayInputState[2][2]")).editor, EditorKind::Relays);
        QCOMPARE(placeOf(QStringLiteral("ScaleOutMax[9]")).editor, EditorKind::DacCalibration);
        QCOMPARE(placeOf(QStringLiteral("ScaleOutMax[9]")).item, 1);
        QCOMPARE(label(QStringLiteral("CurvePoints[0][3]")), QStringLiteral("Кривая 1 · точка 4"));
    }

    // A history that cannot be written: the error box, and the read and the
    // write go on.
    void unwritableHistory()
    {
        // a file where the folder "vkm" should be
        QVERIFY(QDir().mkpath(path(QStringLiteral("data"))));
        QFile blocker(path(QStringLiteral("data/vkm")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(start(controllerSettings()));

        Settings = newSettings();
        writer()->Button1Click();
        // the settings before, the record of the write and those written
        QCOMPARE(prompts.shown.size(), 4);
        for (int i = 0; i < 3; ++i)
            QVERIFY2(prompts.shown[i].startsWith(QStringLiteral("Error: "))
                         && prompts.shown[i].contains(QStringLiteral("vkm/history")),
                     qPrintable(prompts.shown[i]));
        QCOMPARE(prompts.shown[3], kWritten);
        QCOMPARE(sim->eeprom(), imageOf(Settings));

        prompts.clear();
        ResetDefaults(Settings);
        reader()->Button1Click();
        QCOMPARE(prompts.shown.size(), 3); // the replaced settings, the image read, then the read's box
        QCOMPARE(prompts.shown.filter(QStringLiteral("Error: ")).size(), 2);
        QCOMPARE(prompts.last(), kReceived);
        QCOMPARE(imageOf(Settings), imageOf(newSettings()));
        prompts.clear();
    }
};

int main(int argc, char** argv) { return runInTwoLocales<TestSafeWrite>(argc, argv); }
#include "tst_safewrite.moc"
