/*
 * Runs a handler body and turns any exception into an error box and a false return.
 */
#include "ui/guard.h"

namespace vkm {

bool guarded(Prompter& prompts, const std::function<void()>& body)
{
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        prompts.error(QString::fromUtf8(e.what()));
    } catch (...) {
        prompts.error(QStringLiteral("Unknown error"));
    }
    return false;
}

} // namespace vkm
