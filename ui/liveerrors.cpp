#include "ui/liveerrors.h"

#include "link/live.h"
#include "link/protocol.h"

#include <QLineEdit>
#include <QWidget>

namespace vkm {

namespace {
const char* kReasonShown = "vkmLiveReason";

// The reason the next "error" shows, kept per dialog.
class Explainer : public QObject {
public:
    Explainer(QWidget* dialog, Protocol& protocol) : QObject(dialog)
    {
        connect(&protocol, &Protocol::exchanged, this, [this](const ExchangeRecord& r) {
            if (!r.ok())
                lastFailure_ = r.fault;
        });
        connect(&protocol, &Protocol::requestEnded, this, [this](bool ok) { lastRequestFailed_ = !ok; });
        for (QLineEdit* field : dialog->findChildren<QLineEdit*>()) {
            if (!field->isReadOnly())
                continue;
            connect(field, &QLineEdit::textChanged, this, [this, field](const QString& text) { explain(field, text); });
        }
    }

private:
    void explain(QLineEdit* field, const QString& text)
    {
        // An "error" of a reading whose request succeeded (a calibration
        // that cannot be computed) has no reason on the line.
        if (text == liveErrorText() && lastRequestFailed_) {
            field->setToolTip(lastFailure_);
            field->setProperty(kReasonShown, true);
        } else if (field->property(kReasonShown).toBool()) {
            field->setToolTip(QString());
            field->setProperty(kReasonShown, false);
        }
    }

    QString lastFailure_;
    bool lastRequestFailed_ = false;
};
} // namespace

void explainLiveErrors(QWidget* dialog, Protocol& protocol)
{
    new Explainer(dialog, protocol);
}

} // namespace vkm
