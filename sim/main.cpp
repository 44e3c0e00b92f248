// vkm-sim: a controller on a pseudo-terminal. See README ("vkm-sim") for the
// options, the control channel and the content of the memories.

#include "controller.h"
#include "linespeed.h"

#include "core/image.h"
#include "core/settings.h"
#include "core/version.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

using namespace vkmsim;

namespace {

// Self-pipe for shutdown: the signal handler writes one byte to the write end, and the main loop
// polls the read end as fds[1] and leaves on any event there. The EEPROM save and the unlinking of
// the link and socket then run in normal code, outside the handler.
int g_sigPipe[2] = {-1, -1};

// Only write() is called, which may be used in a handler. Its result is ignored because the pipe
// is non-blocking: if it is full, a byte is already waiting and the loop will stop anyway.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] auto r = write(g_sigPipe[1], &c, 1);
}

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

// Command-line settings. silentAfter -1 means no limit. Of these fields, only pace and silentAfter
// are changed later, through the control channel. Most of the rest are copied into the Controller
// once, at the start of run().
struct Options {
    std::string link;
    std::string eepromIn;
    std::string eepromOut;
    std::string control;
    long speed = 9600;
    bool pace = false;
    bool log = false;
    bool ignoreSpeed = false;
    bool keepSpeed = false;
    long silentAfter = -1;
    uint32_t seed = 1;
    int address = 1;
    std::vector<std::string> faults;
};

void usage(FILE* out)
{
    std::fprintf(out,
        "usage: vkm-sim [options]\n"
        "  --link PATH          make a symlink to the pty at PATH\n"
        "  --eeprom FILE        load a 2048-byte image or a 15072-byte settings file\n"
        "  --save-eeprom FILE   write the EEPROM to FILE on exit\n"
        "  --control PATH       control channel on a Unix socket\n"
        "  --speed N            the controller's starting line speed (9600)\n"
        "  --pace               emulate the line speed: 11 bits per byte\n"
        "  --ignore-speed       answer whatever speed the line runs at\n"
        "  --keep-speed         acknowledge a speed change but keep the speed\n"
        "  --address A          the controller's address byte (1)\n"
        "  --fault FAULT        inject a fault (repeatable)\n"
        "  --silent-after N     answer N requests, then none\n"
        "  --seed S             seed of the random faults (1)\n"
        "  --log                every request and reply in hex on stderr\n"
        "  --version            print the version and exit\n"
        "  --help               print this help and exit\n"
        "\n"
        "Faults, KIND[:ARG][,key=value...]:\n"
        "  noreply              the request is lost\n"
        "  short[:N]            only the first N bytes of the reply (half)\n"
        "  badsum               the reply's sum is wrong\n"
        "  extra[:N]            N bytes after the reply (3)\n"
        "  garbage[:N]          N random bytes in place of the reply\n"
        "  noise[:N]            N random bytes ahead of the reply (2)\n"
        "  slow[:MS]            MS before each reply byte (700)\n"
        "  slowok[:MS]          the same within the timeout (450)\n"
        "  swap[:N]             a WriteBlock is acknowledged, but its data bytes N and\n"
        "                       N+1 (0), or the next neighbours that differ, are stored\n"
        "                       swapped: the sum cannot see it, a read-back can\n"
        "Keys: cmd, space, addr, addrto, req, skip, count, bytes, rate.\n");
}

// Reads the whole file as bytes. It returns false only when the file cannot be opened; a short
// read is not detected.
bool readFile(const std::string& path, Bytes& out)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    out.assign(std::istreambuf_iterator<char>(f), {});
    return true;
}

bool loadEeprom(Controller& c, const std::string& path, std::string& error)
{
    Bytes b;
    if (!readFile(path, b)) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    if (b.size() == kEepromSize) {
        std::memcpy(c.eeprom, b.data(), kEepromSize);
        return true;
    }
    if (b.size() == vkm::kSettingsSize) {
        auto rec = std::make_unique<vkm::SettingsRecord>();
        std::memcpy(rec->bytes(), b.data(), vkm::kSettingsSize);
        auto image = std::make_unique<vkm::ImageBuffer>();
        image->fill(0);
        vkm::PackImage(*rec, *image);
        std::memcpy(c.eeprom, image->data(), kEepromSize);
        return true;
    }
    error = path + ": " + std::to_string(b.size()) + " bytes, expected 2048 (image) or 15072 (settings)";
    return false;
}

// Writes to PATH.tmp first and then renames it over PATH, so an existing file at PATH is replaced
// only after a complete write. Checking f after close() catches both write and close failures; on
// failure the temporary file is removed.
bool saveEeprom(const Controller& c, const std::string& path)
{
    const std::string tmp = path + ".tmp";
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(c.eeprom), kEepromSize);
    f.close();
    if (!f || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "vkm-sim: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

// Whitespace anywhere is skipped, so "0a 1B" gives {0x0A, 0x1B}. An odd digit count or a character
// strtol does not consume fails. out is cleared first and may hold a partial result on failure.
bool parseHex(const std::string& s, Bytes& out)
{
    out.clear();
    std::string digits;
    for (char ch : s)
        if (!std::isspace(static_cast<unsigned char>(ch)))
            digits += ch;
    if (digits.size() % 2)
        return false;
    for (size_t i = 0; i < digits.size(); i += 2) {
        char* end = nullptr;
        const std::string two = digits.substr(i, 2);
        const long v = std::strtol(two.c_str(), &end, 16);
        if (*end)
            return false;
        out.push_back(static_cast<uint8_t>(v));
    }
    return true;
}

// Two uppercase digits per byte with no separators; the reply form of the control channel.
std::string plainHex(const uint8_t* p, size_t n)
{
    static const char* d = "0123456789ABCDEF";
    std::string s;
    s.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

// The rest of a control line, read word by word.
struct ControlArgs {
    // Handlers are stored as plain function pointers, so they cannot capture anything. This struct
    // passes them the remaining words of the line and the quit flag they may set.
    std::istringstream& in;
    bool& quit;

    // Takes the next word. It fails at the end of the line or when the word is not a decimal or 0x
    // number.
    bool number(long& v)
    {
        std::string s;
        return static_cast<bool>(in >> s) && parseNumber(s, v);
    }
};

// Owns the pty, the control socket and its clients, and two time-stamped byte queues between the
// line and the Controller. Bytes read from the line wait in incoming_ until their arrival time.
// Replies wait in outgoing_ until their send time.
class Simulator {
public:
    Simulator(Options o) : opt_(std::move(o)), parser_(opt_.address) {}

    int run();

private:
    // at is the moment this reply byte may be written to the line.
    struct OutByte {
        Clock::time_point at;
        uint8_t b;
    };
    // at is the moment this byte counts as received; later than the read when pacing.
    struct InByte {
        Clock::time_point at;
        uint8_t b;
    };
    // in holds received text not yet ended by a newline; fd -1 marks a closed client awaiting
    // removal.
    struct Client {
        int fd;
        std::string in;
    };

    bool openPty();
    bool openControl();
    void readMaster();
    void process(bool quiet);
    void flushOutput();
    Clock::duration byteTime() const;
    std::string command(const std::string& line, bool& quit);
    void serveClient(Client& c, bool& quit);

    Options opt_;
    Controller ctl_;
    FrameParser parser_;
    int master_ = -1;
    int slave_ = -1;
    int listen_ = -1;
    std::string ptyPath_;
    std::vector<Client> clients_;
    std::deque<InByte> incoming_; // read from the line, not yet "arrived"
    // Stays in time order because process() appends each reply from lastOut_ onwards.
    std::deque<OutByte> outgoing_;
    // Arrival time of the last byte handed to the parser; the quiet timeout is measured from it.
    Clock::time_point lastIn_{};
    // Paced arrival of the last byte read, so bytes from a later read() queue behind earlier ones.
    Clock::time_point lastArrival_{};
    // Send time of the last scheduled reply byte; the next reply starts no earlier.
    Clock::time_point lastOut_{};
};

bool Simulator::openPty()
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        std::perror("vkm-sim: pty");
        return false;
    }
    // ptsname's result is copied at once, since its buffer may be reused.
    ptyPath_ = ptsname(master_);
    // Raw at once: an unconfigured pty rewrites CR, LF, ^C and ^Q. The slave
    // stays open so the configurator may close and reopen the port.
    slave_ = open(ptyPath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slave_ < 0) {
        std::perror("vkm-sim: slave");
        return false;
    }
    // Raw mode with CS8 from cfmakeraw, plus CSTOPB: 1 start, 8 data and 2 stop bits, the 11 bits
    // per byte that byteTime() counts. CLOCAL ignores modem lines. The line starts at 9600.
    termios t {};
    tcgetattr(slave_, &t);
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD | CSTOPB;
    tcsetattr(slave_, TCSANOW, &t);
    setLineSpeed(slave_, 9600);
    // Any existing file at the link path is removed first, otherwise symlink fails with EEXIST.
    if (!opt_.link.empty()) {
        unlink(opt_.link.c_str());
        if (symlink(ptyPath_.c_str(), opt_.link.c_str()) != 0) {
            std::fprintf(stderr, "vkm-sim: symlink %s: %s\n", opt_.link.c_str(), std::strerror(errno));
            return false;
        }
    }
    return true;
}

bool Simulator::openControl()
{
    // No --control means no listener; listen_ stays -1 and the loop polls no socket.
    if (opt_.control.empty())
        return true;
    listen_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un a {};
    a.sun_family = AF_UNIX;
    // The path and its terminating zero must fit in sun_path before strcpy.
    if (opt_.control.size() >= sizeof a.sun_path) {
        std::fprintf(stderr, "vkm-sim: control path too long\n");
        return false;
    }
    std::strcpy(a.sun_path, opt_.control.c_str());
    // Removes a socket file left from an earlier run, which would make bind fail.
    unlink(opt_.control.c_str());
    // The socket() result is checked here, after the path checks, together with bind and listen.
    if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listen_, 8) != 0) {
        std::fprintf(stderr, "vkm-sim: control %s: %s\n", opt_.control.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

// Time one byte takes at the controller's speed (not the pty's), 11 bits per byte. At 9600 that is
// 11/9600 s, about 1.15 ms; at 115200 about 95 µs. It is zero when pacing is off or the speed is
// not positive.
Clock::duration Simulator::byteTime() const
{
    if (!opt_.pace || ctl_.speed <= 0)
        return Clock::duration::zero();
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(11.0 / ctl_.speed));
}

// Drains the non-blocking master until read returns 0 or -1 (EAGAIN).
void Simulator::readMaster()
{
    uint8_t buf[512];
    for (;;) {
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0)
            break;
        const auto now = Clock::now();
        // A new request ends whatever reply is still on its way, and the
        // next reply does not wait for the end of the one dropped.
        outgoing_.clear();
        // Without this, a dropped reply scheduled into the future would delay the next one.
        lastOut_ = std::min(lastOut_, now);
        for (ssize_t i = 0; i < n; ++i) {
            Clock::time_point at = now;
            if (opt_.pace) {
                // Example at 9600 with three bytes read at once and an idle line: they arrive at
                // now+1.15, +2.29 and +3.44 ms.
                at = std::max(now, lastArrival_) + byteTime();
                lastArrival_ = at;
            }
            incoming_.push_back({at, buf[i]});
        }
    }
}

void Simulator::process(bool quiet)
{
    std::string dropped;
    for (;;) {
        Bytes drop;
        auto r = parser_.next(quiet, &drop);
        if (!drop.empty() && opt_.log)
            std::fprintf(stderr, "vkm-sim: dropped %s\n", hex(drop).c_str());
        if (!r)
            break;
        std::string note;
        // With --ignore-speed, 0 is passed in place of the pty's actual speed.
        auto reply = ctl_.handle(*r, opt_.ignoreSpeed ? 0 : lineSpeed(slave_), note);
        // The check follows handle(), so a silenced request still takes effect on the controller;
        // only the reply is withheld.
        if (opt_.silentAfter >= 0 && ctl_.requests > opt_.silentAfter) {
            reply.reset();
            note = "silent";
        }
        if (opt_.log)
            std::fprintf(stderr, "vkm-sim: %s -> %s%s%s\n", ctl_.requestLog.back().c_str(),
                         reply ? hex(reply->bytes).c_str() : "(none)",
                         note.empty() ? "" : "  ; ", note.c_str());
        if (!reply)
            continue;
        // Each byte's time adds the fault delay (for the first slowBytes only, or for all when -1)
        // plus the byte time. Example without pacing: delay 700 ms, slowBytes 2, four bytes give
        // +700, +1400, +1400, +1400 ms.
        auto t = Clock::now();
        if (t < lastOut_) t = lastOut_;
        for (size_t i = 0; i < reply->bytes.size(); ++i) {
            const bool slow = reply->slowBytes < 0 || i < static_cast<size_t>(reply->slowBytes);
            t += Ms(slow ? reply->perByteDelayMs : 0) + byteTime();
            outgoing_.push_back({t, reply->bytes[i]});
        }
        lastOut_ = t;
    }
}

// Writes every byte whose time has come, at most 600 per call; the rest go on a later loop pass.
void Simulator::flushOutput()
{
    const auto now = Clock::now();
    uint8_t buf[600];
    size_t n = 0;
    while (!outgoing_.empty() && outgoing_.front().at <= now && n < sizeof buf) {
        buf[n++] = outgoing_.front().b;
        outgoing_.pop_front();
    }
    if (n) {
        const ssize_t w = write(master_, buf, n);
        if (w < 0 && opt_.log)
            std::fprintf(stderr, "vkm-sim: reply lost: %s\n", std::strerror(errno));
    }
}

// The first word selects the handler. Every reply begins with "ok" or "error", and unknown words
// give an error naming them.
std::string Simulator::command(const std::string& line, bool& quit)
{
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    ControlArgs args{in, quit};
    using Handler = std::string (*)(Simulator&, ControlArgs&);
    // One entry per command of the control channel, as the README lists them.
    static const std::map<std::string, Handler> commands = {
        {"ping", [](Simulator&, ControlArgs&) -> std::string {
            return "ok";
        }},
        {"eeprom", [](Simulator& sim, ControlArgs&) -> std::string {
            return "ok " + plainHex(sim.ctl_.eeprom, kEepromSize);
        }},
        {"set-eeprom", [](Simulator& sim, ControlArgs& a) -> std::string {
            std::string rest;
            std::getline(a.in, rest);
            Bytes b;
            if (!parseHex(rest, b) || b.size() != kEepromSize)
                return "error expected 2048 bytes in hex";
            std::memcpy(sim.ctl_.eeprom, b.data(), kEepromSize);
            return "ok";
        }},
        {"read", [](Simulator& sim, ControlArgs& a) -> std::string { // read SPACE ADDR COUNT
            long space, addr, count;
            if (!a.number(space) || !a.number(addr) || !a.number(count) || count < 0 || count > 65536)
                return "error usage: read SPACE ADDR COUNT";
            Bytes b;
            for (long i = 0; i < count; ++i)
                b.push_back(sim.ctl_.readByte(static_cast<int>(space), static_cast<uint32_t>(addr + i)));
            return "ok " + plainHex(b.data(), b.size());
        }},
        {"write", [](Simulator& sim, ControlArgs& a) -> std::string { // write SPACE ADDR HEX
            long space, addr;
            std::string h;
            Bytes b;
            if (!a.number(space) || !a.number(addr) || !(a.in >> h) || !parseHex(h, b))
                return "error usage: write SPACE ADDR HEX";
            for (size_t i = 0; i < b.size(); ++i)
                sim.ctl_.writeByte(static_cast<int>(space), static_cast<uint32_t>(addr + i), b[i]);
            return "ok";
        }},
        {"live", [](Simulator& sim, ControlArgs& a) -> std::string { // live CODE PARAM|* WORD|auto
            long code, param = -1, word;
            std::string p, w;
            if (!a.number(code) || !(a.in >> p) || !(a.in >> w) || (p != "*" && !parseNumber(p, param)))
                return "error usage: live CODE PARAM|* WORD|auto";
            if (w == "auto") {
                sim.ctl_.liveOverride.erase({static_cast<int>(code), static_cast<int>(param)});
                return "ok";
            }
            if (!parseNumber(w, word) || word < 0 || word > 65535)
                return "error bad word";
            sim.ctl_.liveOverride[{static_cast<int>(code), static_cast<int>(param)}] = static_cast<uint16_t>(word);
            return "ok";
        }},
        {"live-noise", [](Simulator& sim, ControlArgs& a) -> std::string { // live-noise CODE PARAM|* AMPLITUDE
            long code, param = -1, amp;
            std::string p;
            if (!a.number(code) || !(a.in >> p) || (p != "*" && !parseNumber(p, param)) || !a.number(amp) || amp < 0)
                return "error usage: live-noise CODE PARAM|* AMPLITUDE";
            auto& w = sim.ctl_.liveWobble[{static_cast<int>(code), static_cast<int>(param)}];
            w.noise = amp;
            return "ok";
        }},
        {"live-drift", [](Simulator& sim, ControlArgs& a) -> std::string { // live-drift CODE PARAM|* PER_SECOND
            long code, param = -1;
            std::string p, d;
            char* end = nullptr;
            if (!a.number(code) || !(a.in >> p) || (p != "*" && !parseNumber(p, param)) || !(a.in >> d))
                return "error usage: live-drift CODE PARAM|* PER_SECOND";
            const double rate = std::strtod(d.c_str(), &end);
            if (*end)
                return "error usage: live-drift CODE PARAM|* PER_SECOND";
            auto& w = sim.ctl_.liveWobble[{static_cast<int>(code), static_cast<int>(param)}];
            w.drift = rate;
            w.since = sim.ctl_.now();
            return "ok";
        }},
        {"live-clear", [](Simulator& sim, ControlArgs&) -> std::string {
            sim.ctl_.liveOverride.clear();
            sim.ctl_.liveWobble.clear();
            return "ok";
        }},
        {"time", [](Simulator& sim, ControlArgs& a) -> std::string { // time SECONDS | time run
            std::string s;
            a.in >> s;
            if (s == "run") {
                sim.ctl_.frozenTime.reset();
                return "ok";
            }
            char* end = nullptr;
            const double t = std::strtod(s.c_str(), &end);
            if (s.empty() || *end)
                return "error usage: time SECONDS|run";
            sim.ctl_.frozenTime = t;
            return "ok";
        }},
        {"tare", [](Simulator& sim, ControlArgs& a) -> std::string {
            long v;
            if (!a.number(v) || v < 0 || v > 65535)
                return "error usage: tare WORD";
            sim.ctl_.tare = static_cast<uint16_t>(v);
            return "ok";
        }},
        {"panel", [](Simulator& sim, ControlArgs&) -> std::string {
            // Before any panel frame, lastPanel is empty and the reply is just "ok ".
            return "ok " + plainHex(sim.ctl_.lastPanel.data(), sim.ctl_.lastPanel.size());
        }},
        {"math", [](Simulator& sim, ControlArgs&) -> std::string {
            // Reply: on or off, then mathOffCount, then mathOnCount.
            return std::string("ok ") + (sim.ctl_.mathOn ? "on" : "off") + " " + std::to_string(sim.ctl_.mathOffCount) + " " +
                   std::to_string(sim.ctl_.mathOnCount);
        }},
        {"relays", [](Simulator& sim, ControlArgs&) -> std::string {
            return "ok " + std::to_string(sim.ctl_.relays1to8) + " " + std::to_string(sim.ctl_.relays9to16);
        }},
        {"dac", [](Simulator& sim, ControlArgs&) -> std::string {
            return "ok " + std::to_string(sim.ctl_.dac1) + " " + std::to_string(sim.ctl_.dac2);
        }},
        {"requests", [](Simulator& sim, ControlArgs&) -> std::string {
            return "ok " + std::to_string(sim.ctl_.requests);
        }},
        {"log", [](Simulator& sim, ControlArgs&) -> std::string {
            std::string s = "ok";
            for (size_t i = 0; i < sim.ctl_.requestLog.size(); ++i)
                s += (i ? ";" : " ") + sim.ctl_.requestLog[i];
            return s;
        }},
        {"reset-counters", [](Simulator& sim, ControlArgs&) -> std::string {
            sim.ctl_.requests = 0;
            sim.ctl_.requestLog.clear();
            sim.ctl_.mathOffCount = sim.ctl_.mathOnCount = 0;
            return "ok";
        }},
        {"fault", [](Simulator& sim, ControlArgs& a) -> std::string {
            std::string faultText, error;
            a.in >> faultText;
            auto f = parseFault(faultText, error);
            if (!f)
                return "error " + error;
            sim.ctl_.faults.push_back(*f);
            return "ok";
        }},
        {"faults-clear", [](Simulator& sim, ControlArgs&) -> std::string {
            sim.ctl_.faults.clear();
            sim.opt_.silentAfter = -1;
            return "ok";
        }},
        {"silent-after", [](Simulator& sim, ControlArgs& a) -> std::string {
            long n;
            if (!a.number(n))
                return "error usage: silent-after N";
            sim.opt_.silentAfter = sim.ctl_.requests + n;
            return "ok";
        }},
        {"seed", [](Simulator& sim, ControlArgs& a) -> std::string {
            long s;
            if (!a.number(s))
                return "error usage: seed S";
            sim.ctl_.seed(static_cast<uint32_t>(s));
            return "ok";
        }},
        {"speed", [](Simulator& sim, ControlArgs&) -> std::string {
            return "ok " + std::to_string(sim.ctl_.speed) + " " + std::to_string(lineSpeed(sim.slave_));
        }},
        {"set-speed", [](Simulator& sim, ControlArgs& a) -> std::string {
            long s;
            if (!a.number(s) || s <= 0)
                return "error usage: set-speed N";
            sim.ctl_.speed = s;
            return "ok";
        }},
        {"pace", [](Simulator& sim, ControlArgs& a) -> std::string {
            std::string s;
            a.in >> s;
            sim.opt_.pace = s == "on";
            return "ok";
        }},
        {"quit", [](Simulator&, ControlArgs& a) -> std::string {
            a.quit = true;
            return "ok";
        }},
    };
    const auto it = commands.find(cmd);
    if (it == commands.end())
        return "error unknown command '" + cmd + "'";
    return it->second(*this, args);
}

// Reads until EAGAIN or another error. End of file closes the client at once, discarding
// unanswered buffered lines. Each LF-ended line (an ending CR is dropped) gets one reply line. The
// reply is written in full, waiting up to 1 s at each EAGAIN; any other write error abandons it.
void Simulator::serveClient(Client& c, bool& quit)
{
    char buf[8192];
    for (;;) {
        const ssize_t n = read(c.fd, buf, sizeof buf);
        if (n == 0) {
            close(c.fd);
            c.fd = -1;
            return;
        }
        if (n < 0)
            break;
        c.in.append(buf, static_cast<size_t>(n));
    }
    size_t nl;
    while ((nl = c.in.find('\n')) != std::string::npos) {
        std::string line = c.in.substr(0, nl);
        c.in.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string reply = command(line, quit) + "\n";
        size_t off = 0;
        while (off < reply.size()) {
            const ssize_t w = write(c.fd, reply.data() + off, reply.size() - off);
            if (w < 0) {
                if (errno == EAGAIN) {
                    pollfd p {c.fd, POLLOUT, 0};
                    poll(&p, 1, 1000);
                    continue;
                }
                break;
            }
            off += static_cast<size_t>(w);
        }
    }
}

// Faults, controller settings and the EEPROM file are handled before the pty and the link exist,
// so bad input exits with 2 and leaves nothing behind. The pty path is printed on stdout once
// everything is open.
int Simulator::run()
{
    for (const std::string& s : opt_.faults) {
        std::string error;
        auto f = parseFault(s, error);
        if (!f) {
            std::fprintf(stderr, "vkm-sim: --fault %s: %s\n", s.c_str(), error.c_str());
            return 2;
        }
        ctl_.faults.push_back(*f);
    }
    ctl_.speed = opt_.speed;
    ctl_.keepSpeed = opt_.keepSpeed;
    ctl_.seed(opt_.seed);
    if (!opt_.eepromIn.empty()) {
        std::string error;
        if (!loadEeprom(ctl_, opt_.eepromIn, error)) {
            std::fprintf(stderr, "vkm-sim: %s\n", error.c_str());
            return 2;
        }
    }
    // The pipe exists before the handlers that write to it are installed.
    if (pipe2(g_sigPipe, O_NONBLOCK | O_CLOEXEC) != 0)
        return 1;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // A write to a client that has gone returns EPIPE instead of ending the process.
    signal(SIGPIPE, SIG_IGN);

    if (!openPty() || !openControl())
        return 1;
    std::printf("%s\n", ptyPath_.c_str());
    std::fflush(stdout);

    bool quit = false;
    // Silence needed before the parser is told the line is quiet: 30 ms plus three byte times,
    // about 33.4 ms when paced at 9600.
    const auto quietGap = Ms(30);
    while (!quit) {
        // Bytes whose (paced) arrival time has come enter the parser.
        const auto now = Clock::now();
        bool arrived = false;
        while (!incoming_.empty() && incoming_.front().at <= now) {
            parser_.add(incoming_.front().b);
            lastIn_ = incoming_.front().at;
            incoming_.pop_front();
            arrived = true;
        }
        // quiet=false: the parser emits only frames it is certain of.
        if (arrived)
            process(false);
        // All read bytes have arrived and the line has been silent long enough, so the parser
        // takes or drops what it holds.
        if (!parser_.empty() && incoming_.empty() && now - lastIn_ >= quietGap + 3 * byteTime())
            process(true);
        flushOutput();

        // Sleep until the next thing to do.
        Clock::time_point next = Clock::time_point::max();
        if (!incoming_.empty()) next = std::min(next, incoming_.front().at);
        if (!outgoing_.empty()) next = std::min(next, outgoing_.front().at);
        if (!parser_.empty() && incoming_.empty()) next = std::min(next, lastIn_ + quietGap + 3 * byteTime());
        // A paced byte takes 95 us at 115200 bit/s: sleep to the microsecond,
        // not to poll()'s whole milliseconds.
        timespec timeout {};
        timespec* wait = nullptr;
        if (next != Clock::time_point::max()) {
            // A deadline already past becomes a zero timeout instead of a negative one.
            const auto d = std::max<long long>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(next - Clock::now()).count());
            timeout.tv_sec = static_cast<time_t>(d / 1000000000);
            timeout.tv_nsec = static_cast<long>(d % 1000000000);
            wait = &timeout;
        }
        // Order matters for the checks below: master at 0, signal pipe at 1, listener at 2 when
        // present, then clients in clients_ order.
        std::vector<pollfd> fds;
        fds.push_back({master_, POLLIN, 0});
        fds.push_back({g_sigPipe[0], POLLIN, 0});
        if (listen_ >= 0)
            fds.push_back({listen_, POLLIN, 0});
        for (const Client& c : clients_)
            fds.push_back({c.fd, POLLIN, 0});
        const int n = ppoll(fds.data(), fds.size(), wait, nullptr);
        if (n < 0 && errno != EINTR)
            break;
        // Timeout or EINTR: loop again to act on the timers.
        if (n <= 0)
            continue;
        // Any event on the signal pipe ends the loop and leads to the cleanup below.
        if (fds[1].revents)
            break;
        if (fds[0].revents & POLLIN)
            readMaster();
        size_t i = 2;
        if (listen_ >= 0) {
            if (fds[i].revents & POLLIN) {
                const int c = accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (c >= 0)
                    clients_.push_back({c, {}});
            }
            ++i;
        }
        // count is the number of clients polled. A client accepted above was appended after them
        // and is first polled next pass, so fds[i+k] still matches clients_[k].
        const size_t count = fds.size() - i;
        for (size_t k = 0; k < count; ++k)
            if (fds[i + k].revents)
                serveClient(clients_[k], quit);
        // Closed clients are removed only after the loop, so the indices above stay aligned.
        std::erase_if(clients_, [](const Client& c) { return c.fd < 0; });
    }
    // Cleanup after quit or a signal. A failed EEPROM save gives exit status 1; the link and the
    // socket file are removed.
    int rc = 0;
    if (!opt_.eepromOut.empty() && !saveEeprom(ctl_, opt_.eepromOut))
        rc = 1;
    if (!opt_.link.empty())
        unlink(opt_.link.c_str());
    if (!opt_.control.empty())
        unlink(opt_.control.c_str());
    return rc;
}

} // namespace

// Options are taken in order, so a later one overrides an earlier one, while --fault accumulates.
// A missing value or a non-number exits with 2. --help and --version exit with 0 before anything
// is opened.
int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "vkm-sim: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            out = argv[++i];
        };
        auto number = [&](long& out) {
            std::string s;
            value(s);
            if (!parseNumber(s, out)) {
                std::fprintf(stderr, "vkm-sim: %s: '%s' is not a number\n", a.c_str(), s.c_str());
                std::exit(2);
            }
        };
        long v;
        std::string s;
        if (a == "--link") value(o.link);
        else if (a == "--eeprom") value(o.eepromIn);
        else if (a == "--save-eeprom") value(o.eepromOut);
        else if (a == "--control") value(o.control);
        else if (a == "--speed") { number(v); o.speed = v; }
        else if (a == "--pace") o.pace = true;
        else if (a == "--ignore-speed") o.ignoreSpeed = true;
        else if (a == "--keep-speed") o.keepSpeed = true;
        else if (a == "--log") o.log = true;
        else if (a == "--address") { number(v); o.address = static_cast<int>(v); }
        else if (a == "--fault") { value(s); o.faults.push_back(s); }
        else if (a == "--silent-after") { number(v); o.silentAfter = v; }
        else if (a == "--seed") { number(v); o.seed = static_cast<uint32_t>(v); }
        else if (a == "--help" || a == "-h") { usage(stdout); return 0; }
        else if (a == "--version") { std::printf("vkm-sim %s\n", vkm::kVersionText); return 0; }
        else {
            std::fprintf(stderr, "vkm-sim: unknown option %s\n", a.c_str());
            usage(stderr);
            return 2;
        }
    }
    return Simulator(std::move(o)).run();
}
