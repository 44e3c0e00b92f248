/*
 * Simulates the controller side of the link. FrameParser cuts request frames out of received
 * bytes. Controller::handle() logs each frame, drops it on a speed mismatch or a NoReply fault,
 * runs it through execute() against memory spaces and generated live values, and then bends the
 * reply with the matching faults. Reads combine the EEPROM array, bytes written earlier and waves
 * driven by now(), which frozenTime can pin. Faults parsed by parseFault() keep their skip and
 * count state in the faults list across requests.
 */
#include "controller.h"

#include "link/commands.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace vkmsim {

namespace command = vkm::command;

namespace {

double monotonicSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Parameter bytes of each command; WriteBlock: 4 + its data bytes.
int fixedParams(uint8_t cmd)
{
    // A frame is these parameter bytes plus the command byte and a trailing checksum, so a
    // WriteByte frame is 7 bytes and a Panel frame 24; -1 marks a byte that starts no known
    // command, and judge() rejects it.
    switch (cmd) {
    case command::WriteByte: return 5;
    case command::ReadBlock: return 5;
    case command::WriteBlock: return 4 + 8;
    case command::ReadWord: return 4;
    case command::Panel: return 22;
    default: return -1;
    }
}

// Little-endian read reinterpreted as signed: the bytes 0xFF, 0xFF give -1.
int16_t signedAt(const uint8_t* e, int off)
{
    return static_cast<int16_t>(e[off] | (e[off + 1] << 8));
}

uint16_t wordAt(const uint8_t* e, int off)
{
    return static_cast<uint16_t>(e[off] | (e[off + 1] << 8));
}

// Saturates to the signed 16-bit range, then keeps the bit pattern: 40000 becomes 0x7FFF and -1
// becomes 0xFFFF.
uint16_t clampWord(long v)
{
    if (v > 32767) v = 32767;
    if (v < -32768) v = -32768;
    return static_cast<uint16_t>(v);
}

} // namespace

// With this checksum a frame's bytes, checksum included, sum to 0xFF modulo 256: for 0x10 and 0x20
// the sum is 0x30 and the checksum 0xCF.
uint8_t checksum(const uint8_t* p, size_t n)
{
    unsigned s = 0;
    for (size_t i = 0; i < n; ++i)
        s += p[i];
    return static_cast<uint8_t>(0xFF - (s & 0xFF));
}

std::string hex(const uint8_t* p, size_t n)
{
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        // No blank before the first byte, so {0x0A, 0xFF} gives "0A FF"; b holds a blank, two
        // digits and the terminator.
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
        s += b;
    }
    return s;
}

bool parseNumber(const std::string& s, long& v)
{
    if (s.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    // The base is 16 only when "0x" or "0X" is followed by at least one more character, so "0x"
    // alone is read as decimal and fails at its 'x'.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        v = std::strtol(s.c_str() + 2, &end, 16);
    else
        v = std::strtol(s.c_str(), &end, 10);
    // errno catches strtol overflow, and end must reach the terminator, so trailing text such as
    // "12a" fails.
    return errno == 0 && end && *end == '\0';
}

std::optional<Fault> parseFault(const std::string& text, std::string& error)
{
    Fault f;
    f.text = text;
    // The parts are comma-separated: first a kind with an optional ":arg", then key=value
    // settings. For example, "short:3,count=2" cuts the next two matching replies to 3 bytes.
    std::stringstream ss(text);
    std::string part;
    bool first = true;
    while (std::getline(ss, part, ',')) {
        if (first) {
            first = false;
            std::string kind = part, arg;
            if (auto c = part.find(':'); c != std::string::npos) {
                kind = part.substr(0, c);
                arg = part.substr(c + 1);
            }
            if (kind == "noreply") f.kind = FaultKind::NoReply;
            else if (kind == "short") f.kind = FaultKind::Short;
            else if (kind == "badsum") f.kind = FaultKind::BadSum;
            else if (kind == "extra") f.kind = FaultKind::Extra;
            else if (kind == "garbage") f.kind = FaultKind::Garbage;
            else if (kind == "noise") f.kind = FaultKind::Noise;
            else if (kind == "slow") { f.kind = FaultKind::Slow; f.arg = 700; }
            else if (kind == "slowok") { f.kind = FaultKind::Slow; f.arg = 450; }
            else if (kind == "swap") f.kind = FaultKind::Swap;
            else { error = "unknown fault kind '" + kind + "'"; return std::nullopt; }
            if (!arg.empty()) {
                long v;
                // An argument must be a whole number from 0 to 100000, so an argument that was
                // given is never negative.
                if (!parseNumber(arg, v) || v < 0 || v > 100000) {
                    error = "bad fault argument '" + arg + "'";
                    return std::nullopt;
                }
                f.arg = static_cast<int>(v);
            }
            continue;
        }
        auto eq = part.find('=');
        if (eq == std::string::npos) {
            error = "expected key=value, got '" + part + "'";
            return std::nullopt;
        }
        std::string key = part.substr(0, eq), val = part.substr(eq + 1);
        if (key == "rate") {
            char* end = nullptr;
            // rate is a probability from 0 to 1 and is parsed as a real number, not through
            // parseNumber.
            f.rate = std::strtod(val.c_str(), &end);
            if (!end || *end || f.rate < 0 || f.rate > 1) {
                error = "bad rate '" + val + "'";
                return std::nullopt;
            }
            continue;
        }
        // Every other key needs an integer, and the number is checked before the key name, so an
        // unknown key with a bad number reports the number.
        long v;
        if (!parseNumber(val, v)) {
            error = "bad number '" + val + "'";
            return std::nullopt;
        }
        if (key == "cmd") f.cmd = static_cast<int>(v);
        else if (key == "space") f.space = static_cast<int>(v);
        else if (key == "addr") f.addrFrom = v;
        else if (key == "addrto") f.addrTo = v;
        else if (key == "req") f.reqFrom = v;
        else if (key == "skip") f.skip = v;
        else if (key == "count") f.count = v;
        else if (key == "bytes") f.bytes = v;
        else { error = "unknown key '" + key + "'"; return std::nullopt; }
    }
    // An empty text yields no parts, so first is never cleared.
    if (first) {
        error = "empty fault";
        return std::nullopt;
    }
    return f;
}

// ---------------------------------------------------------------------------

FrameParser::Verdict FrameParser::judge(size_t off, bool quiet, size_t& length) const
{
    if (off >= buf_.size())
        return Verdict::Incomplete;
    const uint8_t cmd = buf_[off];
    const int n = fixedParams(cmd);
    if (n < 0)
        return Verdict::Invalid;
    const size_t avail = buf_.size() - off;
    const size_t fixedLen = static_cast<size_t>(n) + 2;
    if (avail >= fixedLen && checksum(&buf_[off], fixedLen - 1) == buf_[off + fixedLen - 1]) {
        length = fixedLen;
        return Verdict::Valid;
    }
    // A WriteBlock of another size, 1 to 255 data bytes (7 to 261 bytes in all), has no length
    // field. It is accepted only on a quiet line, and only when the checksum covers the whole
    // remaining buffer.
    if (cmd == command::WriteBlock && quiet && avail >= 7 && avail <= 4 + 255 + 2) {
        // A block of another length than 8: only the whole quiet buffer counts.
        if (checksum(&buf_[off], avail - 1) == buf_[off + avail - 1]) {
            length = avail;
            return Verdict::Valid;
        }
        return Verdict::Invalid;
    }
    // Too few bytes so far, or a WriteBlock that could still grow to its largest size: wait for
    // more bytes unless the line is quiet, in which case the reading fails.
    if (avail < fixedLen || (cmd == command::WriteBlock && avail < 4 + 255 + 2))
        return quiet ? Verdict::Invalid : Verdict::Incomplete;
    return Verdict::Invalid;
}

std::optional<Request> FrameParser::next(bool quiet, Bytes* dropped)
{
    while (!buf_.empty()) {
        // A leading byte equal to address_ or 2 may be an address, so the buffer is judged both
        // with it and without it.
        const bool addressed = buf_[0] == address_ || buf_[0] == 2;
        size_t lenA = 0, lenB = 0;
        const Verdict withAddr = addressed ? judge(1, quiet, lenA) : Verdict::Invalid;
        const Verdict bare = judge(0, quiet, lenB);
        size_t off = 0, len = 0;
        // The addressed reading wins unless the line is quiet and only the bare reading spans the
        // whole buffer exactly; in that case the bare frame is taken.
        if (withAddr == Verdict::Valid && !(quiet && bare == Verdict::Valid && lenB == buf_.size() && lenA + 1 != buf_.size())) {
            off = 1;
            len = lenA;
        } else if (withAddr == Verdict::Incomplete) {
            return std::nullopt; // the addressed reading may still complete
        } else if (bare == Verdict::Valid) {
            off = 0;
            len = lenB;
        } else if (bare == Verdict::Incomplete) {
            return std::nullopt;
        } else {
            // Neither reading can succeed from here, so one byte is dropped, reported through
            // dropped when that is given, and the scan starts again.
            if (dropped)
                dropped->push_back(buf_[0]);
            buf_.erase(buf_.begin());
            continue;
        }
        Request r;
        r.address = off ? buf_[0] : -1;
        r.frame.assign(buf_.begin() + off, buf_.begin() + off + len);
        buf_.erase(buf_.begin(), buf_.begin() + off + len);
        const Bytes& f = r.frame;
        r.cmd = f[0];
        // Bytes 1 to 3 are a 24-bit little-endian address; bytes 4 and 5 mean different things for
        // each command.
        r.addr = f[1] | (f[2] << 8) | (f[3] << 16);
        switch (r.cmd) {
        case command::WriteByte: r.space = f[5]; break;
        case command::ReadBlock: r.space = f[5]; r.count = f[4]; break;
        case command::WriteBlock: r.space = f[4]; r.count = static_cast<int>(len) - 6; break;
        case command::ReadWord: r.space = f[4]; break;
        // Only Panel reaches this case, since judge() accepts only the five commands fixedParams
        // knows.
        default: r.addr = 0; break;
        }
        return r;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------

Controller::Controller() : start_(monotonicSeconds())
{
    std::memset(eeprom, 0xFF, sizeof eeprom);
}

double Controller::now() const
{
    return frozenTime ? *frozenTime : monotonicSeconds() - start_;
}

uint8_t Controller::readByte(int space, uint32_t a) const
{
    a &= 0xFFFFFF;
    // Space 3 is the EEPROM array alone and never looks at written bytes; past kEepromSize it
    // reads 0xFF.
    if (space == 3)
        return a < kEepromSize ? eeprom[a] : 0xFF;
    if (space < 0 || space > 4)
        return 0;
    // In spaces 0 to 4 a byte written earlier hides the generated value.
    if (auto it = written_[space].find(a); it != written_[space].end())
        return it->second;
    switch (space) {
    case 1:
    case 2:
        return patternByte(a);
    case 4: // ACP: the ADC code of channel a/2, low byte first
        if (a < 16) {
            // For example, address 5 gives the high byte of channel 2.
            const uint16_t c = adcCode(static_cast<int>(a / 2));
            return static_cast<uint8_t>(a % 2 ? c >> 8 : c);
        }
        return 0;
    default:
        return 0;
    }
}

void Controller::writeByte(int space, uint32_t a, uint8_t v)
{
    a &= 0xFFFFFF;
    if (space == 3) {
        if (a < kEepromSize)
            eeprom[a] = v;
        return;
    }
    if (space >= 0 && space <= 4)
        written_[space][a] = v;
}

// Channel ch swings around 20000 + 4000 ch with an amplitude of 8000 and a
// period of 20 s, each channel a little later than the one before.
uint16_t Controller::adcCode(int channel) const
{
    // A code-5 override for this channel, or failing that for every channel (key -1), replaces the
    // wave, so space 4 and live codes 5, 6 and 10 all see it.
    if (auto it = liveOverride.find({5, channel}); it != liveOverride.end())
        return it->second;
    if (auto it = liveOverride.find({5, -1}); it != liveOverride.end())
        return it->second;
    const double t = now();
    // Channel 0 at t = 5 s gives 20000 + 8000·sin(π/2) = 28000; across channels the wave stays
    // between 12000 and 56000, inside 16 bits.
    const double v = 20000 + 4000 * channel + 8000 * std::sin(2 * M_PI * t / 20.0 + channel * M_PI / 4);
    return static_cast<uint16_t>(std::lround(v));
}

uint16_t Controller::wobbled(int code, uint32_t param, uint16_t w)
{
    auto it = liveWobble.find({code, static_cast<int>(param)});
    if (it == liveWobble.end())
        it = liveWobble.find({code, -1});
    if (it == liveWobble.end())
        return w;
    const Wobble& b = it->second;
    // drift is per second since b.since: w = 1000 with drift 2, 10 s later, gives 1020 before
    // noise and before the clamp to 0..65535.
    double v = w + b.drift * (now() - b.since);
    if (b.noise > 0)
        v += std::uniform_int_distribution<long>(-b.noise, b.noise)(rng_);
    return static_cast<uint16_t>(std::clamp(std::lround(v), 0L, 65535L));
}

uint16_t Controller::liveValue(int code, uint32_t param)
{
    const int p = static_cast<int>(param);
    auto over = [&]() -> std::optional<uint16_t> {
        if (auto it = liveOverride.find({code, p}); it != liveOverride.end())
            return it->second;
        if (auto it = liveOverride.find({code, -1}); it != liveOverride.end())
            return it->second;
        return std::nullopt;
    };
    // Output commands take effect whatever the reply is.
    switch (code) {
    // These stores happen before the override check, so an overridden reply still sets the
    // outputs; the parameter is cut to 16 bits.
    case 7: dac1 = static_cast<uint16_t>(param); break;
    case 8: dac2 = static_cast<uint16_t>(param); break;
    case 12: relays1to8 = static_cast<uint16_t>(param); break;
    case 13: relays9to16 = static_cast<uint16_t>(param); break;
    default: break;
    }
    if (auto o = over())
        return *o;
    const double t = now();
    switch (code) {
    case 5:
        return p < 8 ? adcCode(p) : 0;
    case 6:
        if (p < 8) {
            // The channel's stored scaling of its ADC code.
            const long in = adcCode(p);
            // The EEPROM holds scaling tables with two bytes per channel: unsigned input limits at
            // 66 and 86, signed output limits at 106 and 126.
            const long inMin = wordAt(eeprom, 66 + 2 * p), inMax = wordAt(eeprom, 86 + 2 * p);
            const long outMin = signedAt(eeprom, 106 + 2 * p), outMax = signedAt(eeprom, 126 + 2 * p);
            // Equal limits would divide by zero. With erased EEPROM both are 0xFFFF, and the reply
            // is outMin, -1, sent as 0xFFFF.
            if (inMax == inMin)
                return clampWord(outMin);
            // For example, input limits 0..1000 mapped to 0..100 with an input of 500 give 50.
            return clampWord(outMin + (in - inMin) * (outMax - outMin) / (inMax - inMin));
        }
        if (p < 24) // formulas: a ramp 0..999 over 100 s, offset by formula
            return clampWord((p - 8) * 1000 + static_cast<long>(t * 10) % 1000);
        if (p < 32) // switches: on and off every (switch + 2) seconds
            return static_cast<long>(t / (p - 22)) % 2;
        if (p < 40)
            return clampWord((p - 31) * 500 + static_cast<long>(std::lround(100 * std::sin(t))));
        return 0;
    case 7:
    case 8:
        return static_cast<uint16_t>(param);
    case 9:
        return static_cast<uint16_t>(10 + static_cast<long>(t) % 5);
    case 10:
        return p < 8 ? static_cast<uint16_t>(adcCode(p) / 16) : 0;
    case 11: // one input on at a time, moving every second
        // At t = 17 s bit 1 is set, since 17 mod 16 is 1.
        return static_cast<uint16_t>(1u << (static_cast<long>(t) % 16));
    default:
        return 0;
    }
}

bool Controller::matches(Fault& f, const Request& r)
{
    // A negative cmd, space, addrFrom or addrTo matches anything.
    if (f.cmd >= 0 && f.cmd != r.cmd) return false;
    if (f.space >= 0 && f.space != r.space) return false;
    if (f.addrFrom >= 0 && r.addr < static_cast<uint32_t>(f.addrFrom)) return false;
    if (f.addrTo >= 0 && r.addr > static_cast<uint32_t>(f.addrTo)) return false;
    // requests already counts this request, because handle() increments it before matching.
    if (requests < f.reqFrom) return false;
    // A count of 0 means the fault is used up; a negative count never runs out.
    if (f.count == 0) return false;
    // skip counts down only on requests that pass every filter above, and it is spent before the
    // rate draw: at rate 1, skip 2 with count 1 faults the third such request and no later one.
    if (f.skip > 0) {
        --f.skip;
        return false;
    }
    if (f.rate < 1.0 && std::uniform_real_distribution<double>(0, 1)(rng_) >= f.rate)
        return false;
    if (f.count > 0)
        --f.count;
    return true;
}

Bytes Controller::execute(const Request& r)
{
    const Bytes& f = r.frame;
    Bytes reply;
    switch (r.cmd) {
    case command::WriteByte:
        // Space 10 stores nothing; handle() sets the speed from the address after this reply is
        // built.
        if (r.space == 10) {
            // Answered at the old speed; the new one holds from the next request.
            reply = {command::WriteByte};
        } else {
            writeByte(r.space, r.addr, f[4]);
            reply = {command::WriteByte};
        }
        break;
    case command::ReadBlock:
        reply.push_back(command::ReadBlock);
        for (int i = 0; i < r.count; ++i)
            reply.push_back(readByte(r.space, r.addr + i));
        // A ReadBlock reply carries one zero byte after the data, before the checksum.
        reply.push_back(0);
        break;
    case command::WriteBlock:
        for (int i = 0; i < r.count; ++i)
            writeByte(r.space, r.addr + i, f[5 + i]);
        reply = {command::WriteBlock};
        break;
    case command::ReadWord: {
        uint16_t w = 0;
        // Spaces 0 to 4 give a little-endian memory word. Spaces 255 and 254 turn mathOn off and
        // on and reply with zero. Any other space is a live code, with the address as its
        // parameter.
        if (r.space <= 4) {
            w = static_cast<uint16_t>(readByte(r.space, r.addr) | (readByte(r.space, r.addr + 1) << 8));
        } else if (r.space == 255) {
            mathOn = false;
            ++mathOffCount;
        } else if (r.space == 254) {
            mathOn = true;
            ++mathOnCount;
        } else {
            w = wobbled(r.space, r.addr, liveValue(r.space, r.addr));
        }
        reply = {command::ReadWord, static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)};
        break;
    }
    case command::Panel:
        lastPanel.assign(f.begin() + 1, f.begin() + 23);
        // The reply is two zero bytes followed by tare, low byte first.
        reply = {command::Panel, 0, 0, static_cast<uint8_t>(tare), static_cast<uint8_t>(tare >> 8)};
        break;
    }
    reply.push_back(checksum(reply.data(), reply.size()));
    return reply;
}

std::optional<Reply> Controller::handle(const Request& r, long ptySpeed, std::string& note)
{
    ++requests;
    // The log shows the bytes as received, including the address byte.
    Bytes wire(r.frame);
    if (r.address >= 0)
        wire.insert(wire.begin(), static_cast<uint8_t>(r.address));
    requestLog.push_back(hex(wire));

    // If the line runs at a different speed from the controller, the request is lost unanswered; a
    // ptySpeed of 0 or less skips this check.
    if (ptySpeed > 0 && ptySpeed != speed) {
        note = "line at " + std::to_string(ptySpeed) + ", controller at " + std::to_string(speed);
        return std::nullopt;
    }

    std::vector<Fault*> active;
    // matches() spends skip and count for every matching fault, even when a NoReply fault then
    // drops the request.
    for (Fault& f : faults)
        if (matches(f, r))
            active.push_back(&f);
    for (Fault* f : active)
        if (f->kind == FaultKind::NoReply) {
            note = "fault " + f->text;
            return std::nullopt; // the request is lost: nothing happens
        }

    // A swap changes what a WriteBlock stores, not its reply: data bytes N
    // and N+1 (0 and 1), or the next neighbours from there that differ, so
    // that the stored block always differs from the one sent.
    Request stored = r;
    for (Fault* f : active) {
        if (f->kind != FaultKind::Swap || r.cmd != command::WriteBlock)
            continue;
        // For example, data 05 05 07 with arg 0 swaps positions 1 and 2 to give 05 07 05; a block
        // whose bytes are all equal stays unchanged.
        for (int i = std::max(f->arg, 0); i + 1 < r.count; ++i) {
            uint8_t* d = stored.frame.data() + 5 + i;
            if (d[0] != d[1]) {
                std::swap(d[0], d[1]);
                break;
            }
        }
    }

    Reply out;
    out.bytes = execute(stored);
    // The speed changes only after execute(), so the reply still goes out at the old speed; an
    // address of 0 or keepSpeed leaves the speed as it is.
    if (r.cmd == command::WriteByte && r.space == 10 && r.addr > 0 && !keepSpeed)
        speed = r.addr;
    // The faults change the reply in their order in faults, and each one is named in the note.
    for (Fault* f : active) {
        note += (note.empty() ? "fault " : ", ") + f->text;
        Bytes& b = out.bytes;
        switch (f->kind) {
        case FaultKind::NoReply:
        case FaultKind::Swap:
            break;
        case FaultKind::Short: {
            // Keeps arg bytes, or half the reply by default, and at most all but the last byte: a
            // 4-byte ReadWord reply becomes 2 bytes by default.
            size_t n = f->arg >= 0 ? static_cast<size_t>(f->arg) : b.size() / 2;
            if (n >= b.size()) n = b.size() - 1;
            b.resize(n);
            break;
        }
        case FaultKind::BadSum:
            if (!b.empty()) b.back() = static_cast<uint8_t>(b.back() + 1);
            break;
        case FaultKind::Extra: {
            const int n = f->arg >= 0 ? f->arg : 3;
            for (int i = 0; i < n; ++i)
                b.push_back(static_cast<uint8_t>(i % 2 ? 0x55 : 0xAA));
            break;
        }
        case FaultKind::Garbage: {
            const size_t n = f->arg >= 0 ? static_cast<size_t>(f->arg) : b.size();
            b.resize(n);
            for (auto& x : b)
                x = static_cast<uint8_t>(rng_());
            // A random block whose last byte happens to equal its checksum gets that byte bumped,
            // so it never passes as a reply.
            if (!b.empty() && checksum(b.data(), b.size() - 1) == b.back())
                b.back() = static_cast<uint8_t>(b.back() + 1);
            break;
        }
        case FaultKind::Noise: {
            // Random bytes ahead of the correct reply. The first reply-length
            // bytes on the wire never sum to 0xFF, so a reader that takes
            // that many sees a wrong sum rather than a reply by chance.
            const size_t length = b.size();
            const size_t n = f->arg >= 0 ? static_cast<size_t>(f->arg) : 2;
            Bytes lead(n);
            for (auto& x : lead)
                x = static_cast<uint8_t>(rng_());
            b.insert(b.begin(), lead.begin(), lead.end());
            if (n > 0 && length > 0) {
                unsigned s = 0;
                for (size_t i = 0; i < length; ++i)
                    s += b[i];
                if ((s & 0xFF) == 0xFF)
                    b[std::min(n, length) - 1] = static_cast<uint8_t>(b[std::min(n, length) - 1] + 1);
            }
            break;
        }
        case FaultKind::Slow:
            // Slow changes only the timing: arg sets the per-byte delay, and slowBytes takes the
            // bytes key.
            out.perByteDelayMs = f->arg;
            out.slowBytes = static_cast<int>(f->bytes);
            break;
        }
    }
    return out;
}

} // namespace vkmsim
