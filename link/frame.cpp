/*
 * Builds request frames and judges replies by a single rule: a frame's bytes sum to 0xFF modulo
 * 256. request() appends checksum() over the command and parameter bytes, and judgeReply() checks
 * a reply with the same byteSum().
 */
#include "link/frame.h"

namespace vkm::frame {

namespace {
unsigned byteSum(const uint8_t* bytes, std::size_t n)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += bytes[i];
    // Unsigned wrap-around keeps the low byte right, so the mask gives the sum modulo 256 for any
    // length.
    return sum & 0xFF;
}
} // namespace

uint8_t checksum(const uint8_t* bytes, std::size_t n)
{
    // Example: bytes 0x04 and 0x10 sum to 0x14, giving 0xEB; with it the frame sums to 0xFF.
    return static_cast<uint8_t>(0xFF - byteSum(bytes, n));
}

std::vector<uint8_t> request(uint8_t command, const uint8_t* params, std::size_t n)
{
    std::vector<uint8_t> f;
    f.reserve(n + 2);
    f.push_back(command);
    f.insert(f.end(), params, params + n);
    f.push_back(checksum(f.data(), f.size()));
    return f;
}

std::array<uint8_t, 3> addressBytes(uint32_t address)
{
    // Address 0x012345 gives the bytes 0x45, 0x23, 0x01.
    return {static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address >> 16)};
}

void putLittleEndian(uint8_t* at, int64_t value, int bytes)
{
    // Converting to unsigned first keeps the shifts defined for negative values: -2 over two bytes
    // gives 0xFE, 0xFF.
    const auto u = static_cast<uint64_t>(value);
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<uint8_t>(u >> (8 * i));
}

FaultReport judgeReply(const uint8_t* bytes, std::size_t received, std::size_t expected)
{
    FaultReport f;
    f.received = static_cast<uint16_t>(received);
    f.expected = static_cast<uint16_t>(expected);
    // The order decides the kind: nothing received is no reply, fewer bytes than expected is
    // short, and otherwise only the expected bytes are summed, so extra bytes are ignored.
    if (received == 0 && expected > 0)
        f.kind = LineFault::NoReply;
    else if (received < expected)
        f.kind = LineFault::Short;
    else if (byteSum(bytes, expected) != 0xFF)
        f.kind = LineFault::WrongSum;
    return f;
}

} // namespace vkm::frame
