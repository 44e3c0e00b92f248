/*
 * Turns a settings record and its ReportInput into a report, saved as a PDF or as a single HTML
 * file. Callers fill the input first: findPreviousImage adds the first differing image of the same
 * crane from the history folder, and findCalibrations adds its calibration notes. reportHtml then
 * lays out the header table, the image hash, the check findings, the differences, the settings
 * tables, the calibrations and the remark. The settings tables come from sections, which groups
 * fields by item through Rows. Curve charts are named curve-1.png to curve-8.png;
 * fillReportDocument registers them for printing, and reportHtmlFile swaps in inline PNG data.
 */
#include "report.h"

#include "core/describe.h"
#include "core/files.h"
#include "core/history.h"
#include "core/image.h"
#include "core/textfields.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QUrl>

#include <functional>

namespace vkm {
namespace {

QString esc(const QString& s) { return s.toHtmlEscaped(); }

// The fields of the description by their vkmtool show names.
using FieldMap = QHash<QString, FieldText>;

// QHash insert replaces an existing key, so of two fields with one name the later in
// describeFields' order is kept.
FieldMap fieldMap(const SettingsRecord& r)
{
    FieldMap m;
    for (FieldText& f : describeFields(r))
        m.insert(f.name, std::move(f));
    return m;
}

// The name a field has in the report's tables: its editor's name without the
// item it belongs to, which heads the table.
QString rowLabel(const FieldText& f, const QString& item)
{
    // For item "A", a label "A · B" becomes "B"; a label without that prefix is kept whole.
    QString label = f.label;
    const QString prefix = item + QStringLiteral(" · ");
    if (label.startsWith(prefix))
        label = label.mid(prefix.size());
    return label;
}

struct Row {
    QString label;
    QString value;
};

struct Item {
    QString title;
    QList<Row> rows;
    // -1 means no chart; otherwise this is the 0-based curve index, which is drawn as
    // curve-(index+1).png.
    int curve = -1; // a chart of this curve beside the table
};

struct Section {
    QString title;
    QList<Item> items;
    QStringList unused; // items not in use, listed in one line
};

class Rows {
public:
    // Holds a reference to the map, so the map must outlive the Rows; in sections it does.
    Rows(const FieldMap& m, QString item) : m_(m), item_(std::move(item)) {}

    Rows& field(const QString& name)
    {
        const auto it = m_.constFind(name);
        // A name missing from the map adds no row, so a table only shows fields the description
        // has.
        if (it != m_.constEnd())
            rows.append({rowLabel(*it, item_), it->shown});
        return *this;
    }
    Rows& slot(const char* array, int i) { return field(QStringLiteral("%1[%2]").arg(QLatin1String(array)).arg(i)); }
    // The digital inputs of a mask and state table row: "3: 1, 5: 0" for
    // the inputs the mask takes, with the state each must have.
    Rows& inputs(const char* mask, const char* state, int row, int n)
    {
        QStringList taken;
        for (int j = 0; j < n; ++j) {
            const auto at = [&](const char* a) {
                return m_.value(QStringLiteral("%1[%2][%3]").arg(QLatin1String(a)).arg(row).arg(j)).value;
            };
            // The mask is tested on its raw value and the state is printed as shown. Inputs are
            // numbered from 1, so entries j = 2 and j = 4 of a row give "3: …, 5: …".
            if (at(mask) == QLatin1String("1"))
                taken << QStringLiteral("%1: %2").arg(j + 1).arg(m_.value(QStringLiteral("%1[%2][%3]").arg(QLatin1String(state)).arg(row).arg(j)).shown);
        }
        // The row is added even when no input is taken, and then shows "—".
        rows.append({QStringLiteral("Цифровые входы (вход: состояние)"),
                     taken.isEmpty() ? QStringLiteral("—") : taken.join(QStringLiteral(", "))});
        return *this;
    }

    QList<Row> rows;

private:
    const FieldMap& m_;
    QString item_;
};

// Leading points with x != 0: the stored curve.
int curveLength(const SettingsRecord& r, int c)
{
    // Stops at 20 points or at the first point whose x is 0. A curve whose first x is 0 therefore
    // has length 0 and counts as unused, and points after a zero x are never shown.
    int n = 0;
    while (n < 20 && r.CurvePoints[c][n][0] != 0)
        ++n;
    return n;
}

QList<Section> sections(const SettingsRecord& r)
{
    const FieldMap m = fieldMap(r);
    QList<Section> out;
    // An item as its editor names it: the first part of a field's label.
    const auto itemOf = [](const char* field) {
        // Gives, for index i, the part of the label of field[i] before the first " · ".
        return [field](int i) {
            return label(QStringLiteral("%1[%2]").arg(QLatin1String(field)).arg(i)).section(QStringLiteral(" · "), 0, 0);
        };
    };
    const auto build = [&](QString title, int count, const std::function<QString(int)>& name,
                           const std::function<bool(int)>& used,
                           const std::function<void(Rows&, int)>& fill, bool charts = false) {
        // Each index goes either into the section's items or into its unused list. A section is
        // appended even when every item in it is unused.
        Section s{std::move(title), {}, {}};
        for (int i = 0; i < count; ++i) {
            const QString item = name(i);
            if (!used(i)) {
                s.unused << item;
                continue;
            }
            Rows rows(m, item);
            fill(rows, i);
            // curve holds the index only in sections built with charts, so only curve tables get
            // an image.
            s.items.append({item, rows.rows, charts ? i : -1});
        }
        out.append(s);
    };
    // The order of these calls is the order of the sections in the report.
    build(QStringLiteral("Аналоговые входы"), 8, itemOf("ChannelUse"), [&](int i) { return r.ChannelUse[i] == 1; },
          [](Rows& x, int i) {
              for (const char* a : {"ChannelUse", "InputSensorType", "InputFilterMs", "InputShortLevel",
                                    "InputBreakLevel", "InputRelay", "ScaleInMin", "ScaleOutMin", "ScaleInMax",
                                    "ScaleOutMax", "InputCorrection"})
                  x.slot(a, i);
          });
    build(QStringLiteral("Формулы"), 16, itemOf("FormulaUse"),
          [&](int f) { return r.FormulaUse[f] == 1; },
          [&](Rows& x, int f) {
              x.slot("FormulaUse", f).slot("FormulaOperation", f).slot("FormulaFirstOperand", f);
              // the operands taken, as the editor names them
              QStringList operands;
              // Each of the formula's 33 operand flags that is set to 1 adds the part of its label
              // after the item, with "операнд " removed.
              for (int k = 0; k < 33; ++k)
                  if (r.FormulaOperands[f][k] == 1)
                      operands << label(QStringLiteral("FormulaOperands[%1][%2]").arg(f).arg(k))
                                      .section(QStringLiteral(" · "), 1)
                                      .remove(QStringLiteral("операнд "));
              x.rows.append({QStringLiteral("Операнды"),
                             operands.isEmpty() ? QStringLiteral("—") : operands.join(QStringLiteral(", "))});
              x.slot("FormulaConstant", f);
          });
    // The single item carries the section's own title, so reportHtml draws its table without a
    // caption row. The identification section below works the same way.
    build(QStringLiteral("Дисплей"), 1, [](int) { return QStringLiteral("Дисплей"); }, [](int) { return true; },
          [](Rows& x, int) {
              x.field(QStringLiteral("DisplayLoadSource"))
                  .field(QStringLiteral("DisplayOutreachSource"))
                  .field(QStringLiteral("DisplayLimitSource"));
          });
    // A curve counts as used when it has at least one stored point. Its item is named from the
    // label of the curve's first point.
    build(QStringLiteral("Кривые"), 8,
          [](int c) { return label(QStringLiteral("CurvePoints[%1][0]").arg(c)).section(QStringLiteral(" · "), 0, 0); },
          [&](int c) { return curveLength(r, c) > 0; },
          [&](Rows& x, int c) {
              for (int p = 0; p < curveLength(r, c); ++p)
                  x.field(QStringLiteral("CurvePoints[%1][%2]").arg(c).arg(p));
          },
          true);
    build(QStringLiteral("Реле"), 16, itemOf("RelayUse"),
          [&](int k) { return r.RelayUse[k] == 1; },
          [](Rows& x, int k) { x.slot("RelayUse", k).slot("RelayExtra", k).inputs("RelayInputMask", "RelayInputState", k, 16); });
    build(QStringLiteral("Переключатели"), 8, itemOf("SwitchUse"),
          [&](int s) { return r.SwitchUse[s] == 1; },
          [](Rows& x, int s) {
              x.slot("SwitchUse", s).slot("SwitchParam1", s).slot("SwitchParam2", s);
              x.inputs("SwitchInputMask", "SwitchInputState", s, 16);
          });
    build(QStringLiteral("Точки переключения"), 16, itemOf("PointCondition"),
          [&](int p) { return r.PointCondition[p] == 1 || r.PointCondition[p] == 2; },
          [](Rows& x, int p) {
              for (const char* a : {"PointParam", "PointCondition", "PointRelay", "PointLevel", "PointLevelSource",
                                    "PointHysteresis", "PointOnDelayMs", "PointOffDelayMs"})
                  x.slot(a, p);
              x.inputs("PointInputMask", "PointInputState", p, 16);
          });
    build(QStringLiteral("Характеристики"), 8, itemOf("CharacteristicInput"),
          [&](int c) { return r.CharacteristicInput[c] != kNone; },
          [](Rows& x, int c) { x.slot("CharacteristicInput", c).slot("CharacteristicCorrection", c); });
    // Output o takes ChannelUse and the scale fields at 8 + o, after the eight inputs, but takes
    // its source and input mask at index o.
    build(QStringLiteral("Аналоговые выходы"), 2,
          [](int o) { return QStringLiteral("Аналоговый выход %1").arg(o + 1); },
          [&](int o) { return r.ChannelUse[8 + o] == 1; },
          [](Rows& x, int o) {
              x.slot("ChannelUse", 8 + o).slot("OutputSource", o);
              for (const char* a : {"ScaleInMin", "ScaleOutMin", "ScaleInMax", "ScaleOutMax"})
                  x.slot(a, 8 + o);
              x.inputs("OutputInputMask", "OutputInputState", o, 16);
          });
    build(QStringLiteral("Идентификация"), 1, [](int) { return QStringLiteral("Идентификация"); },
          [](int) { return true; },
          [](Rows& x, int) {
              for (const TextField& f : kTextFields)
                  x.field(QLatin1String(f.name));
          });
    return out;
}

// "Канал-5, Канал-6, Канал-7, Канал-8" as "Канал-5…8" where three or more
// items run on with the same stem.
QString unusedLine(const QStringList& items)
{
    // Example: for "A1, A2, A3, B1", split gives stem "A" and 1, the run reaches j = i + 2, and
    // the line reads "A1…3, B1". A pair such as "A1, A2" stays listed apart.
    QStringList out;
    int i = 0;
    const auto split = [](const QString& s, QString& stem) {
        int k = s.size();
        while (k > 0 && s[k - 1].isDigit())
            --k;
        stem = s.left(k);
        // Gives -1 when the name ends in no digit, and such a name never starts a run.
        return k < s.size() ? s.mid(k).toInt() : -1;
    };
    while (i < items.size()) {
        QString stem, next;
        const int first = split(items[i], stem);
        int j = i;
        // The next item must share the stem, and its number must be the run's first number plus
        // its distance from the run's start.
        while (j + 1 < items.size() && first >= 0 && split(items[j + 1], next) == first + (j + 1 - i) && next == stem)
            ++j;
        if (j - i >= 2) {
            out << QStringLiteral("%1…%2").arg(items[i]).arg(first + (j - i));
        } else {
            for (int k = i; k <= j; ++k)
                out << items[k];
        }
        i = j + 1;
    }
    return out.join(QStringLiteral(", "));
}

// A table whose heading rows (the caption, when given, and the column
// heads) repeat on every page it runs onto.
QString table(const QStringList& heads, const QList<QStringList>& rows, const QString& caption = {})
{
    // Heads, cells and the caption are all HTML-escaped, and the caption cell spans every column.
    QString h = QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">\n<thead>");
    if (!caption.isEmpty())
        h += QStringLiteral("<tr><th colspan=\"%1\" align=\"left\" class=\"caption\">%2</th></tr>")
                 .arg(heads.size())
                 .arg(esc(caption));
    h += QStringLiteral("<tr>");
    for (const QString& head : heads)
        h += QStringLiteral("<th align=\"left\">%1</th>").arg(esc(head));
    h += QStringLiteral("</tr></thead>\n");
    for (const QStringList& row : rows) {
        h += QStringLiteral("<tr>");
        for (const QString& cell : row)
            h += QStringLiteral("<td>%1</td>").arg(esc(cell));
        h += QStringLiteral("</tr>\n");
    }
    return h + QStringLiteral("</table>\n");
}

QString fieldText(const SettingsRecord& r, const char* name)
{
    // A linear search over kTextFields; an unknown name gives an empty string.
    for (const TextField& f : kTextFields)
        if (qstrcmp(f.name, name) == 0)
            return textString(r, f);
    return {};
}

QString headerLine(const ReportInput& in)
{
    QStringList parts{QStringLiteral("Отчёт о настройках ВКМ")};
    const QString type = fieldText(in.settings, "CraneType").trimmed();
    const QString serial = fieldText(in.settings, "CraneSerial").trimmed();
    // A type or serial that is blank after trimming is left out, so the line may hold only the
    // title and the time.
    if (!type.isEmpty())
        parts << type;
    if (!serial.isEmpty())
        parts << QStringLiteral("зав. № ") + serial;
    parts << in.made.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    return parts.join(QStringLiteral(" · "));
}

} // namespace

QString imageSha256(const SettingsRecord& r)
{
    // The record is packed into a zero-filled buffer before hashing. The hash therefore covers
    // only what the image carries, and two records that pack alike hash alike; the hex digits come
    // out in lower case.
    ImageBuffer image{};
    PackImage(r, image);
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArrayView(image.data(), qsizetype(kImageSize)), QCryptographicHash::Sha256)
            .toHex());
}

QString reportHtml(const ReportInput& in)
{
    const SettingsRecord& r = in.settings;
    QString h;
    h += QStringLiteral("<html><head><meta charset=\"utf-8\"><title>%1</title></head><body>\n").arg(esc(headerLine(in)));
    h += QStringLiteral("<h1>Отчёт о настройках ВКМ</h1>\n");

    QList<QStringList> head = {
        {QStringLiteral("Тип и индекс крана"), fieldText(r, "CraneType")},
        {QStringLiteral("Заводской номер крана"), fieldText(r, "CraneSerial")},
        {QStringLiteral("Год изготовления"), fieldText(r, "CraneYear")},
        {QStringLiteral("Владелец крана"), fieldText(r, "CraneOwner")},
        {QStringLiteral("Дата ввода в эксплуатацию"), fieldText(r, "CraneCommissioned")},
        {QStringLiteral("Регистратор параметров"), fieldText(r, "RecorderType")},
        {QStringLiteral("Дата установки на кран"), fieldText(r, "RecorderInstalled")},
        {QStringLiteral("Отчёт составлен"), in.made.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))},
        {QStringLiteral("Версия конфигуратора"), in.version},
        {QStringLiteral("Порт"), in.port.isEmpty() ? QStringLiteral("—") : in.port},
        {QStringLiteral("Откуда настройки"), in.origin},
    };
    h += table({QStringLiteral("Сведения"), QStringLiteral("Значение")}, head);

    h += QStringLiteral("<h2>Сводка</h2>\n");
    h += QStringLiteral("<p>SHA-256 образа настроек (2048 байт): <tt>%1</tt></p>\n").arg(imageSha256(r));
    const CheckCounts counts = countFindings(in.findings);
    h += QStringLiteral("<h3>Проверка настроек</h3>\n");
    if (in.findings.isEmpty()) {
        h += QStringLiteral("<p>Нет замечаний.</p>\n");
    } else {
        h += QStringLiteral("<p>%1.</p>\n").arg(esc(countsText(counts)));
        QList<QStringList> rows;
        for (const CheckFinding& f : in.findings)
            rows.append({levelText(f.level), f.item, f.message});
        h += table({QStringLiteral("Уровень"), QStringLiteral("Элемент"), QStringLiteral("Замечание")}, rows);
    }

    h += QStringLiteral("<h3>Изменения</h3>\n");
    if (!in.havePrevious) {
        h += QStringLiteral("<p>В истории нет прежнего образа этого крана.</p>\n");
    } else {
        // The previous image over these settings, so that only what the
        // image carries is compared.
        SettingsRecord before = r;
        ImageBuffer image{};
        PackImage(in.previous, image);
        UnpackImage(image, before);
        // The earlier settings are passed first, so each difference's first shown value fills
        // "Было" and its second fills "Стало".
        const QList<FieldDifference> diff = compareSettings(before, r);
        h += QStringLiteral("<p>По сравнению с %1: %2.</p>\n")
                 .arg(esc(in.previousText),
                      diff.isEmpty() ? QStringLiteral("различий нет")
                                     : QStringLiteral("различий %1").arg(diff.size()));
        if (!diff.isEmpty()) {
            QList<QStringList> rows;
            for (const FieldDifference& d : diff)
                rows.append({d.label, d.shownA, d.shownB});
            h += table({QStringLiteral("Параметр"), QStringLiteral("Было"), QStringLiteral("Стало")}, rows);
        }
    }

    h += QStringLiteral("<h2>Настройки</h2>\n");
    for (const Section& s : sections(r)) {
        h += QStringLiteral("<h3>%1</h3>\n").arg(esc(s.title));
        for (const Item& item : s.items) {
            // An item named like its section gets no caption row.
            const QString caption = item.title != s.title ? item.title : QString();
            QList<QStringList> rows;
            for (const Row& row : item.rows)
                rows.append({row.label, row.value});
            h += table({QStringLiteral("Параметр"), QStringLiteral("Значение")}, rows, caption);
            // The image name is one-based, matching the names that fillReportDocument and
            // reportHtmlFile use.
            if (item.curve >= 0)
                h += QStringLiteral("<p><img src=\"curve-%1.png\" width=\"240\" height=\"120\"></p>\n").arg(item.curve + 1);
            else
                h += QStringLiteral("<p></p>\n");
        }
        if (!s.unused.isEmpty())
            h += QStringLiteral("<p>Не используются: %1</p>\n").arg(esc(unusedLine(s.unused)));
    }

    h += QStringLiteral("<h2>Калибровка</h2>\n");
    if (in.calibrations.isEmpty()) {
        h += QStringLiteral("<p>Записей о калибровке этого крана нет.</p>\n");
    } else {
        QList<QStringList> rows;
        for (const ReportCalibration& c : in.calibrations)
            rows.append({c.time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), c.text});
        h += table({QStringLiteral("Время"), QStringLiteral("Запись")}, rows);
    }

    h += QStringLiteral("<h2>Примечание</h2>\n<p>%1</p>\n")
             .arg(in.remark.isEmpty() ? QStringLiteral("—") : esc(in.remark).replace(QLatin1Char('\n'), QStringLiteral("<br>")));
    h += QStringLiteral("<p><br>Инженер: ______________________________ &nbsp;&nbsp; Подпись: ______________</p>\n");
    h += QStringLiteral("</body></html>\n");
    return h;
}

QImage curveChart(const SettingsRecord& r, int c)
{
    constexpr int w = 240, hgt = 120, pad = 8;
    QImage img(w, hgt, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    const int n = curveLength(r, c);
    // The ranges start at 0..1 and only widen. Both axes through 0 therefore fall inside the
    // chart, and xmax - xmin and ymax - ymin are always at least 1.
    int32_t xmin = 0, xmax = 1, ymin = 0, ymax = 1;
    for (int i = 0; i < n; ++i) {
        xmin = std::min(xmin, r.CurvePoints[c][i][0]);
        xmax = std::max(xmax, r.CurvePoints[c][i][0]);
        ymin = std::min(ymin, r.CurvePoints[c][i][1]);
        ymax = std::max(ymax, r.CurvePoints[c][i][1]);
    }
    // Example: with x from 0 to 50, px maps 0 to 8 and 50 to 8 + 50 * 224 / 50 = 232. py flips y
    // so that larger values go up, and ymin lands at 112.
    const auto px = [&](int32_t x) { return pad + double(x - xmin) * (w - 2 * pad) / double(xmax - xmin); };
    const auto py = [&](int32_t y) { return hgt - pad - double(y - ymin) * (hgt - 2 * pad) / double(ymax - ymin); };
    p.setPen(QPen(Qt::gray, 1));
    p.drawLine(QPointF(px(xmin), py(0)), QPointF(px(xmax), py(0)));
    p.drawLine(QPointF(px(0), py(ymin)), QPointF(px(0), py(ymax)));
    p.setPen(QPen(QColor(0x1f, 0x5f, 0xbf), 2));
    // With n of 0 or 1 no segment is drawn, so an unused curve shows only the two axes.
    for (int i = 0; i + 1 < n; ++i)
        p.drawLine(QPointF(px(r.CurvePoints[c][i][0]), py(r.CurvePoints[c][i][1])),
                   QPointF(px(r.CurvePoints[c][i + 1][0]), py(r.CurvePoints[c][i + 1][1])));
    p.setBrush(QColor(0x1f, 0x5f, 0xbf));
    for (int i = 0; i < n; ++i)
        p.drawEllipse(QPointF(px(r.CurvePoints[c][i][0]), py(r.CurvePoints[c][i][1])), 2.5, 2.5);
    return img;
}

void fillReportDocument(QTextDocument& doc, const ReportInput& in)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(9);
    doc.setDefaultFont(font);
    doc.setDefaultStyleSheet(QStringLiteral("h1 { font-size: 16pt; } h2 { font-size: 13pt; } h3 { font-size: 11pt; }"
                                            " th { background-color: #e8e8e8; } th.caption { background-color: #c8d8ec; }"));
    // All eight charts are registered, used or not, under the names that reportHtml's img tags
    // refer to.
    for (int c = 0; c < 8; ++c)
        doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("curve-%1.png").arg(c + 1)),
                        curveChart(in.settings, c));
    doc.setHtml(reportHtml(in));
}

QByteArray reportHtmlFile(const ReportInput& in)
{
    QString html = reportHtml(in);
    for (int c = 0; c < 8; ++c) {
        const QString ref = QStringLiteral("src=\"curve-%1.png\"").arg(c + 1);
        // Only charts the HTML refers to are rendered. Unused curves cost nothing, and the file
        // needs no image files beside it.
        if (!html.contains(ref))
            continue;
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        curveChart(in.settings, c).save(&buf, "PNG");
        html.replace(ref, QStringLiteral("src=\"data:image/png;base64,%1\"").arg(QString::fromLatin1(png.toBase64())));
    }
    return html.toUtf8();
}

void paintReport(const ReportInput& in, QPagedPaintDevice& device)
{
    QTextDocument doc;
    // The layout measures text for the target device, so page breaks are computed at its
    // resolution.
    doc.documentLayout()->setPaintDevice(&device);
    fillReportDocument(doc, in);

    QPainter p(&device);
    const QRectF area(QPointF(0, 0), device.pageLayout().paintRectPixels(device.logicalDpiX()).size());
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPointSizeF(8);
    const QFontMetricsF fm(small, &device);
    // A band two lines high is kept above the body for the header and below it for the page
    // number. The document's page height is the printable height minus both bands.
    const double band = fm.height() * 2;
    const QSizeF body(area.width(), area.height() - 2 * band);
    doc.setPageSize(body);
    const QString head = headerLine(in);
    // Counted after setPageSize, so the count reflects the body height.
    const int pages = doc.pageCount();
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            device.newPage();
        p.setFont(small);
        p.setPen(Qt::black);
        p.drawText(QRectF(0, 0, area.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter, head);
        p.drawLine(QPointF(0, fm.height() * 1.4), QPointF(area.width(), fm.height() * 1.4));
        p.drawText(QRectF(0, area.height() - fm.height(), area.width(), fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("Страница %1 из %2").arg(i + 1).arg(pages));
        p.save();
        // Shifting up by i page heights, and clipping to that slice, draws page i of the document
        // just below the header band.
        p.translate(0, band - i * body.height());
        doc.drawContents(&p, QRectF(0, i * body.height(), body.width(), body.height()));
        p.restore();
    }
}

void writeReport(const ReportInput& in, const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    // Any suffix other than html or htm, in any letter case, produces a PDF.
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm")) {
        writeFileAtomically(path, reportHtmlFile(in));
        return;
    }
    QByteArray pdf;
    {
        QBuffer buf(&pdf);
        buf.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buf);
        writer.setResolution(300);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 12, 12, 12),
                                         QPageLayout::Millimeter));
        writer.setTitle(headerLine(in));
        writer.setCreator(QStringLiteral("Управление ВКМ %1").arg(in.version));
        paintReport(in, writer);
    }
    writeFileAtomically(path, pdf);
}

QString proposedReportName(const SettingsRecord& r, const QDate& day)
{
    // When the serial yields an empty part, the name starts with "report". Otherwise a part P
    // gives "P-" followed by the day as yyyyMMdd and ".pdf".
    QString serial = safeFileNamePart(fieldText(r, "CraneSerial"));
    if (serial.isEmpty())
        serial = QStringLiteral("report");
    return QStringLiteral("%1-%2.pdf").arg(serial, day.toString(QStringLiteral("yyyyMMdd")));
}

void findPreviousImage(ReportInput& in, const QString& historyFolder)
{
    // Cleared first, so an earlier result never survives a search that finds nothing. previous and
    // previousText are then left as they were.
    in.havePrevious = false;
    const QString serial = fieldText(in.settings, "CraneSerial");
    const QString mine = imageSha256(in.settings);
    const SettingsHistory history(historyFolder);
    // The first entry in the history's order wins if it is an image of this crane, is readable and
    // differs from the current image. Entries whose image equals the current one are passed over.
    for (const HistoryEntry& e : history.entries()) {
        const bool image = e.kind == HistoryKind::Read || e.kind == HistoryKind::BeforeWrite
                           || e.kind == HistoryKind::Written;
        if (!image || e.serial != serial)
            continue;
        SettingsRecord r;
        try {
            r = readSettingsRecord(e.path);
        } catch (const FileError&) {
            continue;
        }
        if (imageSha256(r) == mine)
            continue;
        in.havePrevious = true;
        in.previous = r;
        // Gives, for example, "time (kind, port)", or "time (kind)" when the entry has no port.
        in.previousText = QStringLiteral("%1 (%2%3)")
                              .arg(e.time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), historyKindName(e.kind),
                                   e.port.isEmpty() ? QString() : QStringLiteral(", ") + e.port);
        return;
    }
}

void findCalibrations(ReportInput& in, const QString& historyFolder)
{
    in.calibrations.clear();
    const QString serial = fieldText(in.settings, "CraneSerial");
    const QList<HistoryEntry> entries = SettingsHistory(historyFolder).entries();
    // Entries are walked from the last to the first, so calibrations come out in reverse of the
    // history's order.
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        if (it->kind != HistoryKind::Calibration || it->serial != serial || it->record.isEmpty())
            continue;
        QFile f(it->record);
        // A record that cannot be opened is skipped.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // the time is the table's own column
        lines.removeIf([](const QString& l) { return l.startsWith(QStringLiteral("Время: ")); });
        // The remaining non-empty lines are joined with "; " into one table cell.
        in.calibrations.append({it->time, lines.join(QStringLiteral("; "))});
    }
}

} // namespace vkm
