#pragma once
// The bytes of the line, without the line: a request frame and its
// checksum, the judgement of a reply, 24-bit addresses and little-endian
// words. Free functions over bytes, so they are tested by a table and fuzzed
// in memory; the protocol (link/protocol.h) only moves them.

#include "link/linefault.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vkm::frame {

// 0xFF minus the sum of the bytes modulo 256: the complement of the byte sum.
uint8_t checksum(const uint8_t* bytes, std::size_t n);

// A request frame: the command byte, the parameter bytes and the checksum
// over both (the address byte sent ahead of it is not part of it).
std::vector<uint8_t> request(uint8_t command, const uint8_t* params, std::size_t n);

// The 24-bit address, least significant byte first; higher bits are not sent.
std::array<uint8_t, 3> addressBytes(uint32_t address);

// The word of two bytes, least significant first.
inline uint16_t leWord(uint8_t low, uint8_t high) { return static_cast<uint16_t>(low | (high << 8)); }
// `bytes` bytes of `value`, least significant first, from `at` on
// (two's complement for negative values: the low bits as they are).
void putLittleEndian(uint8_t* at, int64_t value, int bytes);

// What `received` bytes make of a reply of `expected` bytes: complete with
// its sum right (LineFault::None), "no reply", "short: N of M", or "wrong
// sum". A reply is right when all its bytes sum to 0xFF modulo 256.
FaultReport judgeReply(const uint8_t* bytes, std::size_t received, std::size_t expected);

} // namespace vkm::frame
