#pragma once
// vkm.ini: a plain INI file of [sections] and key=value lines. Values are
// kept as text exactly as written (no quoting or escaping is added); keys and
// sections this program does not know survive a rewrite.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vkm {

class IniFile {
public:
    // Where vkm.ini lives: vkm/vkm.ini in the per-user configuration folder
    // (QStandardPaths::GenericConfigLocation).
    static QString defaultPath();

    explicit IniFile(QString path = defaultPath());

    // Reads the file again; a missing or unreadable file reads as empty.
    void load();
    // Writes the file through a temporary file; throws FileError.
    void save() const;

    std::optional<QString> value(const QString& section, const QString& key) const;
    // An integer value; nullopt when missing or not a number.
    std::optional<int> intValue(const QString& section, const QString& key) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    void setInt(const QString& section, const QString& key, int value) { setValue(section, key, QString::number(value)); }

    // A window's section is loaded only when its FormVersion is at least 0
    // (a section without one, as older files have, is loaded).
    bool sectionLoadable(const QString& section) const;

    const QString& path() const { return path_; }

private:
    struct Entry { QString key; QString value; QString raw; };
    struct Section { QString name; std::vector<Entry> entries; QStringList prelude; };
    QString path_;
    std::vector<Section> sections_;
    QStringList head_; // lines before the first section
};

// Keys of vkm.ini, one place for all of them.
namespace ini {
inline const QString kDtrans = QStringLiteral("Dtrans");
inline const QString kRS = QStringLiteral("RS");
inline const QString kMain = QStringLiteral("main");
inline const QString kPorts = QStringLiteral("Ports");
inline const QString kLinkLog = QStringLiteral("LinkLog");
inline const QString kLinkLogEnabled = QStringLiteral("Enabled");
// Read and keep the controller's settings before a write over them (1, the
// default, or 0).
inline const QString kHistory = QStringLiteral("History");
inline const QString kBackupBeforeWrite = QStringLiteral("BackupBeforeWrite");
// The folder of the last flash dump; the folder of the last "Экспорт данных".
inline const QString kFlashDump = QStringLiteral("FlashDump");
inline const QString kExport = QStringLiteral("Export");
inline const QString kFolder = QStringLiteral("Folder");
// The site options: readings a calibration capture takes, the spread under
// which it is stable, the seconds without a user action after which the
// channel test ends itself (0: never).
inline const QString kSite = QStringLiteral("Site");
inline const QString kCaptureCount = QStringLiteral("CaptureCount");
inline const QString kStableSigma = QStringLiteral("StableSigma");
inline const QString kTestIdleSeconds = QStringLiteral("TestIdleSeconds");
// Whether each dialog shows its trend: one key per dialog, 1 or 0.
inline const QString kTrend = QStringLiteral("Trend");

// The key of port n (1..9) in section "Ports": "COM1".."COM9".
inline QString portKey(int n) { return QStringLiteral("COM%1").arg(n); }
inline constexpr int kPortCount = 9;

inline const QString kTimeWait = QStringLiteral("TimeWait_Value");
inline const QString kAdrOut = QStringLiteral("AdrOut_Text");
inline const QString kAdrIn = QStringLiteral("AdrIn_Text");
inline const QString kByteIn = QStringLiteral("ByteIn_Text");
inline const QString kByteOut = QStringLiteral("ByteOut_Text");
inline const QString kAdrConEdit = QStringLiteral("AdrConEdit_Value");
inline const QString kActivePage = QStringLiteral("PageControl1_ActivePage");
inline const QString kBaud = QStringLiteral("CommPort1_Baud");
inline const QString kComNumber = QStringLiteral("CommPort1_ComNumber");

inline const QString kSelectComPort = QStringLiteral("selectComPort_ItemIndex");
inline const QString kBaudItem = QStringLiteral("Baud_ItemIndex");

inline const QString kFormVersion = QStringLiteral("FormVersion");
inline const QString kFlags = QStringLiteral("Flags");
inline const QString kShowCmd = QStringLiteral("ShowCmd");
inline const QString kPixelsPerInch = QStringLiteral("PixelsPerInch");
inline const QString kMinMaxPos = QStringLiteral("MinMaxPos");
inline const QString kNormPos = QStringLiteral("NormPos");
} // namespace ini

} // namespace vkm
