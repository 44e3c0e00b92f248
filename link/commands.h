#pragma once
// The command bytes of the controller's protocol: the first byte of a
// request frame, echoed as the first byte of its reply.

#include <cstdint>

namespace vkm::command {

inline constexpr uint8_t WriteByte = 1;
inline constexpr uint8_t ReadBlock = 4;
inline constexpr uint8_t WriteBlock = 5;
inline constexpr uint8_t ReadWord = 6;
inline constexpr uint8_t Panel = 8;

} // namespace vkm::command
