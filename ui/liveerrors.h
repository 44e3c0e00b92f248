#pragma once
// A live field that shows "error" because its request failed tells why in
// its tooltip: the failure of that request's last attempt ("no reply",
// "short: 2 of 4", "wrong sum", "port closed"). The tooltip goes when the
// field shows anything else.

class QWidget;

namespace vkm {

class Protocol;

// Watches every read-only text field of `dialog` (its live fields).
void explainLiveErrors(QWidget* dialog, Protocol& protocol);

} // namespace vkm
