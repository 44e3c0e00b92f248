#pragma once
// The version of this build as the package carries it: "4.2" for a release,
// "4.2+git123.abcdef0" for a build between releases (vkm --version). The
// about box shows the settings' version text (core/version.h).

#include <QString>

namespace vkm {

QString packageVersion();

} // namespace vkm
