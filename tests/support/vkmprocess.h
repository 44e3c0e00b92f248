#pragma once
// The environment of a vkm a test starts as a process: its vkm.ini, state
// and data below `home` (config/, state/, data/) and the offscreen platform.
//
//     QProcessEnvironment env = vkmEnvironment(home);
//     env.insert("VKM_AUTOSTART", ...);

#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace vkm {

inline QProcessEnvironment vkmEnvironment(const QTemporaryDir& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_STATE_HOME", home.filePath("state"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

} // namespace vkm
