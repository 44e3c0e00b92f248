// The flash dump against vkm-sim: the sector list of vkmtool, the attempt
// text, the manifest, and the dump dialog's files, retries, "Стоп" and
// "Продолжить", a close during a dump, a block and a controller that never
// answer, a simulator killed mid-dump, the folder and its question.

#include "service/readcontrollerxmemory.h"

#include "link/dumpmanifest.h"
#include "link/flashdump.h"
#include "link/inifile.h"
#include "link/linklog.h"
#include "link/protocol.h"
#include "core/state.h"
#include "core/textfields.h"
#include "link/porterror.h"
#include "servicerig.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

using namespace vkm;

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray sha256(const QByteArray& b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha256); }

// The manifest's lines without the comments.
QStringList manifestLines(const QString& dir)
{
    QStringList out;
    for (const QString& l : QString::fromUtf8(fileBytes(QDir(dir).filePath("dump.txt"))).split('\n'))
        if (!l.isEmpty() && !l.startsWith('#'))
            out << l;
    return out;
}

} // namespace

class TstFlashDump : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceRig> rig;
    std::unique_ptr<QTemporaryDir> out;
    std::unique_ptr<TFormReadControllerXMemory> dlg;

    QString file(int sector) const { return out->filePath(sectorFileName(sector)); }
    QStringList files() const { return QDir(out->path()).entryList(QDir::Files, QDir::Name); }
    QString edit1() { return child<QLineEdit>(*dlg, "Edit1")->text(); }
    QString label1() { return child<QLabel>(*dlg, "Label1")->text(); }
    QString labelLeft() { return child<QLabel>(*dlg, "LabelLeft")->text(); }
    QProgressBar* bar() { return child<QProgressBar>(*dlg, "pbar"); }
    bool resumable() { return child<QPushButton>(*dlg, "btResume")->isEnabled(); }
    void tickOnly(std::initializer_list<int> sectors)
    {
        for (int n = 1; n <= kFlashSectors; ++n)
            child<QCheckBox>(*dlg, QStringLiteral("Sector%1").arg(n))->setChecked(false);
        for (int n : sectors)
            child<QCheckBox>(*dlg, QStringLiteral("Sector%1").arg(n))->setChecked(true);
    }
    // Runs `act` once, right after the first attempt at the given block
    // (the dialog's attempt text names its address), so that a "Стоп" then
    // ends the dump after that block.
    void whileReading(int sector, int block, std::function<void()> act)
    {
        const QString text = flashAttemptText(flashBlockAddress(sector, block), 0).section(' ', 0, 3);
        auto* t = new QTimer(dlg.get());
        t->setInterval(0);
        connect(t, &QTimer::timeout, this, [this, t, text, act] {
            if (label1().startsWith(text)) {
                t->stop();
                act();
            }
        });
        t->start();
    }
    // The manifest line of a sector read whole from the simulator's memory.
    QString completeLine(int sector)
    {
        return QStringLiteral("%1\tcomplete\t65536\t%2\t-")
            .arg(sectorFileName(sector), QString::fromLatin1(sha256(memory(sector)).toHex()));
    }
    QByteArray memory(int sector) { return rig->sim.readMemory(2, flashBlockAddress(sector, 0), 65536); }
    void makeDialog()
    {
        dlg = std::make_unique<TFormReadControllerXMemory>(*rig->ctx, nullptr, &rig->link->ini);
        dlg->show();
        dlg->setDirectory(out->path());
    }

private slots:
    void init()
    {
        rig = std::make_unique<ServiceRig>();
        QVERIFY2(rig->start(), qPrintable(rig->why));
        out = std::make_unique<QTemporaryDir>();
        makeDialog();
    }
    void cleanup()
    {
        VKM_VERIFY_NO_UNEXPECTED_BOX(rig->prompts);
        dlg.reset();
        rig.reset();
    }

    void sectorList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("sectors"); // empty: refused
        QTest::newRow("ranges and single") << "1-3,7" << QList<int>{1, 2, 3, 7};
        QTest::newRow("last") << "14" << QList<int>{14};
        QTest::newRow("blanks, repeats") << " 2 , 2-3 " << QList<int>{2, 3};
        QTest::newRow("all") << "1-14" << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
        QTest::newRow("empty") << "" << QList<int>{};
        QTest::newRow("sector 0") << "0" << QList<int>{};
        QTest::newRow("sector 15") << "3,15" << QList<int>{};
        QTest::newRow("backwards") << "3-1" << QList<int>{};
        QTest::newRow("open range") << "2-" << QList<int>{};
        QTest::newRow("empty item") << "1,,2" << QList<int>{};
        QTest::newRow("hex") << "0x3" << QList<int>{};
    }
    void sectorList()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, sectors);
        QString why;
        const auto set = parseSectorList(text, &why);
        QCOMPARE(set.has_value(), !sectors.isEmpty());
        if (!set) {
            QVERIFY(!why.isEmpty());
            return;
        }
        QList<int> got;
        for (int n = 1; n <= kFlashSectors; ++n)
            if ((*set)[n - 1])
                got << n;
        QCOMPARE(got, sectors);
    }

    void attemptText()
    {
        QCOMPARE(flashAttemptText(flashBlockAddress(1, 1), 0), QStringLiteral("Add : 0x10080h   Error count : 0"));
        QCOMPARE(flashAttemptText(flashBlockAddress(14, 511), 12), QStringLiteral("Add : 0xEFF80h   Error count : 12"));
    }

    // The manifest reads back what it wrote; a line that contradicts itself
    // is no manifest.
    void manifestText_data()
    {
        const QString empty = QString::fromLatin1(sha256({}).toHex());
        const QString ones = QString(64, '1');
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("taken");
        QTest::newRow("complete") << "sector2.bin\tcomplete\t65536\t" + ones + "\t-" << true;
        QTest::newRow("partial, failed inside") << "sector2.bin\tpartial\t65536\t" + ones + "\t7,100" << true;
        QTest::newRow("partial, nothing read") << "sector2.bin\tpartial\t0\t" + empty + "\t0,1" << true;
        QTest::newRow("not read") << "sector14.bin\tnot read\t0\t" + empty + "\t-" << true;
        QTest::newRow("complete with a failed block") << "sector2.bin\tcomplete\t65536\t" + ones + "\t7" << false;
        QTest::newRow("partial block") << "sector2.bin\tpartial\t100\t" + ones + "\t-" << false;
        QTest::newRow("beyond the sector") << "sector2.bin\tpartial\t65664\t" + ones + "\t-" << false;
        QTest::newRow("sector 15") << "sector15.bin\tnot read\t0\t" + empty + "\t-" << false;
        QTest::newRow("short hash") << "sector2.bin\tcomplete\t65536\t1234\t-" << false;
        QTest::newRow("block 512") << "sector2.bin\tpartial\t0\t" + empty + "\t512" << false;
        QTest::newRow("blocks out of order") << "sector2.bin\tpartial\t0\t" + empty + "\t5,3" << false;
        QTest::newRow("four fields") << "sector2.bin\tnot read\t0\t" + empty << false;
    }
    void manifestText()
    {
        QFETCH(QString, line);
        QFETCH(bool, taken);
        QString why;
        const auto m = DumpManifest::parse(("# comment\n" + line + "\n").toUtf8(), &why);
        QCOMPARE(m.has_value(), taken);
        if (m)
            QCOMPARE(QString::fromUtf8(m->text()).split('\n').filter(QRegularExpression("^sector")), QStringList{line});
        else
            QVERIFY(why.startsWith("line 2: "));
        QVERIFY(!DumpManifest::parse("# nothing\n").has_value());
    }

    // Showing the dialog ticks every sector and proposes a new folder named
    // after the crane's serial and the date beside the last dump's; while
    // that dump is unfinished it proposes its folder, to go on with it.
    void showingProposesAFolder()
    {
        const QByteArray serial = "A 17/3";
        SettingsRecord saved = Settings;
        setTextBytes(Settings, kTextFields[1], reinterpret_cast<const uint8_t*>(serial.data()), int(serial.size()));
        const QString stem = "flash-A_17_3-" + QDate::currentDate().toString("yyyyMMdd");
        tickOnly({2});
        dlg->hide();
        dlg->show();
        for (int n = 1; n <= kFlashSectors; ++n)
            QVERIFY(child<QCheckBox>(*dlg, QStringLiteral("Sector%1").arg(n))->isChecked());
        QVERIFY(!child<QPushButton>(*dlg, "btStop")->isEnabled());
        QVERIFY(child<QPushButton>(*dlg, "btRead")->isEnabled());
        QVERIFY(!resumable());
        QVERIFY(edit1().isEmpty());
        QCOMPARE(dlg->directory(), QDir::home().filePath(stem)); // nothing remembered yet
        grab(*dlg, "readcontrollerxmemory");

        // "Обзор..." starts at the field's folder and puts the choice in it.
        const QString first = out->filePath("first");
        rig->prompts.file(first);
        click(*dlg, "btBrowse");
        QCOMPARE(rig->prompts.folderInitials, QStringList{QDir::home().filePath(stem)});
        QCOMPARE(dlg->directory(), first);
        tickOnly({14});
        whileReading(14, 0, [this] { click(*dlg, "btStop"); });
        click(*dlg, "btRead"); // the folder is made
        QCOMPARE(QDir(first).entryList(QDir::Files), (QStringList{"dump.txt", "sector14.bin"}));
        QCOMPARE(rig->link->ini.value(ini::kFlashDump, ini::kFolder), std::optional<QString>(first));
        dlg->hide();
        dlg->show();
        QCOMPARE(dlg->directory(), first); // unfinished
        QVERIFY(resumable());

        click(*dlg, "btResume");
        QCOMPARE(manifestLines(first), QStringList{completeLine(14)});
        QVERIFY(!resumable());
        QVERIFY(QDir(out->path()).mkdir(stem));
        dlg->hide();
        dlg->show();
        QCOMPARE(dlg->directory(), out->filePath(stem + "-2")); // beside it, the name taken
        QCOMPARE(rig->prompts.shown, (QStringList{"Folder", "Error: Стоп чтения!", "Information: Данные получены!"}));
        Settings = saved;
    }

    void onlySector3()
    {
        tickOnly({3});
        bool stopEnabled = false, readEnabled = true;
        QString left;
        whileReading(3, 100, [&] {
            stopEnabled = child<QPushButton>(*dlg, "btStop")->isEnabled();
            readEnabled = child<QPushButton>(*dlg, "btRead")->isEnabled();
            left = labelLeft();
            grab(*dlg, "readcontrollerxmemory-running");
        });
        click(*dlg, "btRead");
        QVERIFY(stopEnabled);
        QVERIFY(!readEnabled);
        QVERIFY2(QRegularExpression("^Осталось: \\d+ с$").match(left).hasMatch(), qPrintable(left));
        QCOMPARE(files(), (QStringList{"dump.txt", "sector3.bin"}));
        const QByteArray got = fileBytes(file(3));
        QCOMPARE(got.size(), 65536);
        QVERIFY(got == memory(3));
        QCOMPARE(manifestLines(out->path()), QStringList{completeLine(3)});
        QCOMPARE(rig->prompts.shown, QStringList{"Information: Данные получены!"});
        QCOMPARE(edit1(), QStringLiteral("Read data Ok!"));
        QCOMPARE(label1(), QStringLiteral("Add : 0x3FF80h   Error count : 0"));
        QCOMPARE(bar()->maximum(), 512); // one bar, full at the end
        QCOMPARE(bar()->value(), 512);
        QVERIFY(labelLeft().isEmpty());
        grab(*dlg, "readcontrollerxmemory-done");
        QVERIFY(!child<QPushButton>(*dlg, "btStop")->isEnabled());
        QVERIFY(child<QPushButton>(*dlg, "btRead")->isEnabled());
        QVERIFY(!resumable());
        const QStringList reqs = rig->requests();
        QCOMPARE(reqs.size(), 512);
        QCOMPARE(reqs.first(), QStringLiteral("read 0x30000"));
        QCOMPARE(reqs.last(), QStringLiteral("read 0x3FF80"));
    }

    // "Стоп" in block 10 of sector 3: the manifest says what the files hold;
    // "Продолжить" reads on from block 11 to the same SHA-256 per sector as
    // a dump that was never stopped.
    void stopInSector3AndResume()
    {
        tickOnly({2, 3, 4});
        whileReading(3, 10, [this] { click(*dlg, "btStop"); });
        click(*dlg, "btRead");
        QCOMPARE(files(), (QStringList{"dump.txt", "sector2.bin", "sector3.bin"}));
        QVERIFY(fileBytes(file(2)) == memory(2));
        const QByteArray third = fileBytes(file(3));
        QCOMPARE(third.size(), 1408);
        QVERIFY(third == memory(3).left(1408));
        const QString empty = QString::fromLatin1(sha256({}).toHex());
        QCOMPARE(manifestLines(out->path()),
                 (QStringList{completeLine(2), "sector3.bin\tpartial\t1408\t" + QString::fromLatin1(sha256(third).toHex()) + "\t-",
                              "sector4.bin\tnot read\t0\t" + empty + "\t-"}));
        QCOMPARE(edit1(), QStringLiteral("User stop read data!"));
        QCOMPARE(bar()->maximum(), 3 * 512);
        QCOMPARE(bar()->value(), 512 + 11);
        QCOMPARE(rig->prompts.shown, QStringList{"Error: Стоп чтения!"});
        QVERIFY(resumable());

        rig->prompts.clear();
        QVERIFY(rig->sim.resetCounters());
        tickOnly({1}); // the manifest's sectors are read, not the boxes
        click(*dlg, "btResume");
        QCOMPARE(manifestLines(out->path()), (QStringList{completeLine(2), completeLine(3), completeLine(4)}));
        const QStringList reqs = rig->requests();
        QCOMPARE(reqs.size(), 501 + 512);
        QCOMPARE(reqs.first(), QStringLiteral("read 0x30580"));
        QCOMPARE(rig->prompts.shown, QStringList{"Information: Данные получены!"});
        QCOMPARE(bar()->value(), 3 * 512);
        QVERIFY(child<QCheckBox>(*dlg, "Sector3")->isChecked() && !child<QCheckBox>(*dlg, "Sector1")->isChecked());
        QVERIFY(!resumable());
    }

    // A resume checks each file against the manifest first: a complete file
    // that was changed is read again whole; bytes a partial file holds past
    // the manifest (a dump killed between its writes) are cut and read on.
    void resumeChecksTheFilesFirst()
    {
        const QString d = out->filePath("d");
        SectorSet two{};
        two[12] = two[13] = true;
        int blocks = 0;
        FlashDumpProgress stop;
        stop.stopRequested = [&] { return ++blocks == 512 + 11; }; // after block 10 of sector 14
        QCOMPARE(dumpFlash(rig->protocol(), two, d, stop).result, FlashDumpOutcome::Stopped);
        {
            QFile f(QDir(d).filePath("sector13.bin"));
            QVERIFY(f.open(QIODevice::ReadWrite) && f.seek(300) && f.write("x", 1) == 1);
            QFile g(QDir(d).filePath("sector14.bin"));
            QVERIFY(g.open(QIODevice::Append) && g.write(QByteArray(200, 'y')) == 200);
        }
        QVERIFY(rig->sim.resetCounters());
        QCOMPARE(resumeFlashDump(rig->protocol(), d).result, FlashDumpOutcome::Ok);
        QCOMPARE(rig->sim.requestCount(), 512 + 501);
        QCOMPARE(rig->requests().value(512), QStringLiteral("read 0xE0580"));
        QCOMPARE(manifestLines(d), (QStringList{completeLine(13), completeLine(14)}));
    }

    // A block that never answers is marked, its place holds 0xFF and the
    // dump goes on; "Продолжить" then reads only that block.
    void blockThatNeverAnswers()
    {
        QVERIFY(rig->sim.fault(QStringLiteral("noreply,cmd=4,addr=0x23200,addrto=0x23200")));
        tickOnly({2, 3});
        click(*dlg, "btRead");
        QCOMPARE(rig->prompts.shown, QStringList{"Error: Ошибка чтения!"});
        QCOMPARE(edit1(), QStringLiteral("Error read data!"));
        QCOMPARE(labelLeft(), QStringLiteral("Не прочитано блоков: 1 (отмечены в dump.txt)"));
        QByteArray expected = memory(2);
        expected.replace(100 * 128, 128, QByteArray(128, char(0xFF)));
        const QByteArray second = fileBytes(file(2));
        QVERIFY(second == expected);
        QCOMPARE(manifestLines(out->path()),
                 (QStringList{"sector2.bin\tpartial\t65536\t" + QString::fromLatin1(sha256(second).toHex()) + "\t100",
                              completeLine(3)}));
        QVERIFY(resumable());

        QVERIFY(rig->sim.clearFaults());
        QVERIFY(rig->sim.resetCounters());
        rig->prompts.clear();
        click(*dlg, "btResume");
        QCOMPARE(rig->requests(), QStringList{"read 0x23200"});
        QCOMPARE(manifestLines(out->path()), (QStringList{completeLine(2), completeLine(3)}));
        QVERIFY(fileBytes(file(2)) == memory(2));
        QCOMPARE(rig->prompts.shown, QStringList{"Information: Данные получены!"});
    }

    void blockAtItsThirdAttempt()
    {
        // Block 5 of sector 3 fails its first two attempts (three exchanges each).
        QVERIFY(rig->sim.fault(QStringLiteral("badsum,cmd=4,addr=0x30280,addrto=0x30280,count=6")));
        tickOnly({3});
        click(*dlg, "btRead");
        QCOMPARE(label1(), QStringLiteral("Add : 0x3FF80h   Error count : 2"));
        QVERIFY(fileBytes(file(3)) == memory(3));
        QCOMPARE(rig->sim.requestCount(), 512 + 6);
        QCOMPARE(rig->prompts.shown, QStringList{"Information: Данные получены!"});
    }

    void closeDuringDumpWaitsForIt()
    {
        tickOnly({5, 6});
        bool visibleAfterClose = false;
        whileReading(5, 100, [&] {
            dlg->reject();
            visibleAfterClose = dlg->isVisible();
        });
        click(*dlg, "btRead");
        QVERIFY(visibleAfterClose);
        QVERIFY(!dlg->isVisible());
        QCOMPARE(files(), (QStringList{"dump.txt", "sector5.bin"}));
        QCOMPARE(fileBytes(file(5)).size(), 101 * 128);
        QCOMPARE(rig->prompts.shown, QStringList{"Error: Стоп чтения!"});
    }

    // Two blocks in a row that fail all their attempts end the dump: the
    // first chosen sector's file stays empty, the manifest names both.
    void controllerThatNeverAnswers()
    {
        QVERIFY(rig->sim.silentAfter(0));
        tickOnly({4, 5});
        click(*dlg, "btRead");
        QCOMPARE(rig->sim.requestCount(), 2 * 15); // five attempts of three exchanges, twice
        QCOMPARE(files(), (QStringList{"dump.txt", "sector4.bin"}));
        QCOMPARE(QFileInfo(file(4)).size(), 0);
        const QString empty = QString::fromLatin1(sha256({}).toHex());
        QCOMPARE(manifestLines(out->path()), (QStringList{"sector4.bin\tpartial\t0\t" + empty + "\t0,1",
                                                          "sector5.bin\tnot read\t0\t" + empty + "\t-"}));
        QCOMPARE(edit1(), QStringLiteral("Error read data!"));
        QCOMPARE(label1(), QStringLiteral("Add : 0x40080h   Error count : 8"));
        QCOMPARE(rig->prompts.shown, QStringList{"Error: Ошибка чтения!"});
    }

    // A new dump into a folder that holds another dump's files asks first:
    // No leaves them and sends nothing; Yes removes them all, so no file of
    // the old dump stays beside the new one.
    void newDumpIntoAnotherDumpsFolderAsks()
    {
        tickOnly({14});
        whileReading(14, 0, [this] { click(*dlg, "btStop"); });
        click(*dlg, "btRead");
        QFile stray(file(5));
        QVERIFY(stray.open(QIODevice::WriteOnly));
        stray.close();
        const QByteArray manifest = fileBytes(out->filePath("dump.txt"));
        rig->prompts.clear();
        QVERIFY(rig->sim.resetCounters());

        tickOnly({13});
        rig->prompts.answer(Prompter::Answer::No);
        click(*dlg, "btRead");
        const QString question = QStringLiteral("Question Confirmation: В папке %1 уже есть файлы другого дампа "
                                                "(dump.txt, sector5.bin, sector14.bin). Заменить их?")
                                     .arg(QDir::toNativeSeparators(out->path()));
        QCOMPARE(rig->prompts.shown, QStringList{question});
        QCOMPARE(files(), (QStringList{"dump.txt", "sector14.bin", "sector5.bin"}));
        QCOMPARE(fileBytes(out->filePath("dump.txt")), manifest);
        QCOMPARE(rig->sim.requestCount(), 0);

        rig->prompts.clear();
        rig->prompts.answer(Prompter::Answer::Yes);
        whileReading(13, 0, [this] { click(*dlg, "btStop"); });
        click(*dlg, "btRead");
        QCOMPARE(rig->prompts.shown, (QStringList{question, "Error: Стоп чтения!"}));
        QCOMPARE(files(), (QStringList{"dump.txt", "sector13.bin"}));
        QCOMPARE(manifestLines(out->path()).size(), 1);
    }

    // vkm-sim dies in the middle of a reply in sector 3 and is started again
    // on the same --link path: the manifest written as the port closed says
    // what the file holds, and "Продолжить" ends with every sector's SHA-256
    // that of the memory.
    void simulatorKilledAndResumed()
    {
        dlg.reset();
        rig = std::make_unique<ServiceRig>();
        const QString line = out->filePath("line");
        QVERIFY2(rig->start({"--link", line}), qPrintable(rig->why));
        rig->link->port.close();
        rig->link->port.setDevice(line);
        QVERIFY(rig->link->port.open());
        makeDialog();
        const QString dir = out->filePath("dump");
        dlg->setDirectory(dir);
        tickOnly({2, 3});
        const int killAt = 512 + 200;
        QVERIFY(rig->sim.fault(QStringLiteral("slowok:100,req=%1,count=1").arg(killAt)));
        QTimer killer;
        killer.setInterval(5);
        connect(&killer, &QTimer::timeout, this, [&] {
            if (rig->sim.running() && rig->sim.requestCount() >= killAt) {
                rig->sim.kill();
                killer.stop();
            }
        });
        killer.start();
        click(*dlg, "btRead");
        QCOMPARE(rig->prompts.shown.size(), 1);
        QVERIFY2(rig->prompts.shown[0].contains(QStringLiteral("устройство отключено во время работы")),
                 qPrintable(rig->prompts.shown[0]));
        const QByteArray third = fileBytes(QDir(dir).filePath("sector3.bin"));
        QCOMPARE(third.size(), 199 * 128);
        const QStringList halfway = manifestLines(dir);
        QCOMPARE(halfway.value(1), "sector3.bin\tpartial\t25472\t" + QString::fromLatin1(sha256(third).toHex()) + "\t-");

        QVERIFY(rig->sim.start({"--link", line}));
        if (!rig->link->port.isOpen())
            QVERIFY(rig->link->port.open());
        rig->prompts.clear();
        QVERIFY(resumable());
        click(*dlg, "btResume");
        QCOMPARE(rig->prompts.shown, QStringList{"Information: Данные получены!"});
        QCOMPARE(rig->sim.requestCount(), 512 - 199);
        QCOMPARE(manifestLines(dir), (QStringList{completeLine(2), completeLine(3)}));
    }

    // A day with two full dumps keeps its first line within the link log's
    // five files: a good block reply is logged by its length and hash (which
    // the dump's bytes prove), a failed attempt with every byte that came.
    void linkLogKeepsTheDayThroughTwoFullDumps()
    {
        LinkLog& log = rig->link->linkLog;
        const QString base = rig->dir.filePath(QStringLiteral("state/vkm/link.log"));
        log.setPath(base);
        log.setPortName([] { return QStringLiteral("COM1 /dev/ttyUSB0"); });
        log.setEnabled(true);
        uint16_t word = 0;
        QVERIFY(!rig->protocol().ReadWord(0x1022, SpaceMemory, word));
        const QString first = fileBytes(base).trimmed();
        QVERIFY(rig->sim.fault(QStringLiteral("badsum,cmd=4,addr=0x10080,addrto=0x10080,count=1")));
        for (int run = 0; run < 2; ++run) {
            QTemporaryDir d;
            QCOMPARE(dumpFlash(rig->protocol(), allSectors(), d.path()).result, FlashDumpOutcome::Ok);
        }
        QStringList lines;
        for (int n = LinkLog::kFiles - 1; n >= 0; --n)
            lines += QString::fromUtf8(fileBytes(n ? base + QStringLiteral(".%1").arg(n) : base)).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), first);
        QCOMPARE(lines.size(), 1 + 2 * kFlashSectors * kFlashBlocks + 1);

        const QStringList bad = lines.filter(QStringLiteral("wrong sum"));
        QCOMPARE(bad.size(), 1);
        QCOMPARE(bad[0].section('\t', 3, 3), QStringLiteral("04 80 00 01 80 02 F8"));
        QCOMPARE(bad[0].section('\t', 4, 4).size(), 131 * 3 - 1 + 11);

        QByteArray reply = "\x04" + memory(1).left(128) + QByteArray(1, '\0');
        uint8_t sum = 0;
        for (char c : reply)
            sum = uint8_t(sum + uint8_t(c));
        reply += char(0xFF - sum);
        QCOMPARE(lines[1].section('\t', 4, 4),
                 "131 bytes sha256 " + QString::fromLatin1(sha256(reply).left(8).toHex()));
    }

    // A folder that cannot be made: the error box names it, nothing is sent.
    void folderThatCannotBeMade()
    {
        QFile blocker(out->filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        dlg->setDirectory(out->filePath("file/dump"));
        tickOnly({1});
        click(*dlg, "btRead");
        QCOMPARE(rig->prompts.shown.size(), 1);
        QVERIFY2(rig->prompts.shown[0].startsWith("Error: ") && rig->prompts.shown[0].contains("file/dump"),
                 qPrintable(rig->prompts.shown[0]));
        QCOMPARE(rig->sim.requestCount(), 0);
        QVERIFY(child<QPushButton>(*dlg, "btRead")->isEnabled());
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TstFlashDump t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_flashdump.moc"
