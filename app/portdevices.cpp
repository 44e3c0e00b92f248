/*
 * Builds a group box with a table of the serial devices found for a SerialLink and a field for
 * typing a device path. Both ways of choosing end in the deviceChosen signal. A click sends the
 * name stored with the row; a typed path first goes through stableDeviceName. The box only asks
 * for a refresh through refreshRequested; its owner then calls refresh with the link.
 */
#include "app/portdevices.h"

#include "link/serialdevices.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vkm {

PortDeviceList::PortDeviceList(QWidget* parent) : QGroupBox(QStringLiteral("Устройства:"), parent)
{
    setObjectName(QStringLiteral("PortDevices"));
    DeviceList = new QTreeWidget(this);
    DeviceList->setObjectName(QStringLiteral("DeviceList"));
    DeviceList->setRootIsDecorated(false);
    DeviceList->setHeaderLabels({QStringLiteral("Устройство"), QStringLiteral("Описание"),
                                 QStringLiteral("Изготовитель"), QStringLiteral("Серийный номер"),
                                 QStringLiteral("Порт")});
    // Columns size to their contents, so long names are not cut off; the minimum sizes keep the
    // table usable while it is empty.
    DeviceList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    DeviceList->setMinimumHeight(90);
    DeviceList->setMinimumWidth(460);

    DevicePath = new QLineEdit(this);
    DevicePath->setObjectName(QStringLiteral("DevicePath"));
    DevicePath->setPlaceholderText(QStringLiteral("путь к устройству, например /dev/ttyUSB0"));
    AssignButton = new QPushButton(QStringLiteral("Назначить"), this);
    AssignButton->setObjectName(QStringLiteral("AssignButton"));
    AssignButton->setAutoDefault(false);
    RefreshButton = new QPushButton(QStringLiteral("Обновить"), this);
    RefreshButton->setObjectName(QStringLiteral("RefreshButton"));
    RefreshButton->setAutoDefault(false);

    auto* row = new QHBoxLayout;
    row->addWidget(DevicePath, 1);
    row->addWidget(AssignButton);
    row->addWidget(RefreshButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DeviceList);
    layout->addLayout(row);

    connect(DeviceList, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        // The name sent is the row's user data, not its path column: the by-id name when the
        // device has one.
        const QString name = item->data(0, Qt::UserRole).toString();
        DevicePath->setText(name);
        emit deviceChosen(name);
    });
    connect(AssignButton, &QPushButton::clicked, this, &PortDeviceList::assignTyped);
    // Enter in the field assigns the path just as the button does.
    connect(DevicePath, &QLineEdit::returnPressed, this, &PortDeviceList::assignTyped);
    connect(RefreshButton, &QPushButton::clicked, this, &PortDeviceList::refreshRequested);
}

void PortDeviceList::assignTyped()
{
    const QString path = DevicePath->text().trimmed();
    // A blank or whitespace-only field sends nothing.
    if (!path.isEmpty())
        emit deviceChosen(stableDeviceName(path));
}

void PortDeviceList::refresh(const SerialLink& ports)
{
    // Clearing first drops the devices that have gone since the last refresh.
    DeviceList->clear();
    for (const SerialDevice& d : serialDevices(ports)) {
        auto* item = new QTreeWidgetItem(DeviceList, {d.path, d.description, d.manufacturer, d.serialNumber,
                                                      comNumbersText(d.comNumbers)});
        // The by-id name is preferred, and the tooltip shows it too; the plain path is used when
        // the device has none.
        const QString name = d.byId.isEmpty() ? d.path : d.byId;
        item->setData(0, Qt::UserRole, name);
        item->setToolTip(0, name);
    }
}

} // namespace vkm
