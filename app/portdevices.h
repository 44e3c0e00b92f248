#pragma once
// The settings dialog's list of the serial devices present: path,
// description, manufacturer, serial number and the port numbers mapped to
// each, refreshed on demand ("Обновить"); a click on a device, or a path
// typed in the field below the list (a pseudo-terminal, a symlink), chooses
// it for the port number chosen in the dialog.

#include <QGroupBox>

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace vkm {

class SerialLink;

class PortDeviceList : public QGroupBox {
    Q_OBJECT
public:
    explicit PortDeviceList(QWidget* parent = nullptr);

    // Lists the devices again, with the port numbers `ports` maps to each.
    void refresh(const SerialLink& ports);

    QTreeWidget* DeviceList;
    QLineEdit* DevicePath;
    QPushButton* AssignButton;  // "Назначить": the typed path
    QPushButton* RefreshButton; // "Обновить"

signals:
    // A device was chosen: the name to store (its /dev/serial/by-id/ name
    // when it has one, the path as typed otherwise).
    void deviceChosen(const QString& name);
    void refreshRequested();

private:
    void assignTyped();
};

} // namespace vkm
