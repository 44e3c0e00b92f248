#pragma once
// What every dialog is given at start-up: the one protocol object, the boxes
// and the on-line write (which reports through the write dialog's fields).

#include "ui/prompter.h"

#include <functional>

namespace vkm {

class IniFile;
class Protocol;

struct AppContext {
    Protocol& protocol;
    Prompter& prompts;
    // WriteOnLine(from, to): 0 all blocks written, 1 a block failed.
    std::function<int(int from, int to)> writeOnLine;
    // vkm.ini for what the dialogs remember beyond the link (the trends'
    // folded state, the site options); null: defaults, nothing remembered.
    IniFile* ini = nullptr;
};

} // namespace vkm
